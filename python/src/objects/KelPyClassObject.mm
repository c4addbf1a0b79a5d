// The class wrapper's own behaviour: constructing instances by calling it,
// and the class-level operations of its method table (constructors,
// subclasses, categories, binding, renaming, forgetting methods).
#include "define/KelPyBind.h"
#include "interp/KelPyGuard.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "define/KelPyDefine.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNUnparse.h>

#include <cctype>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

const char kConstructorsDoc[] = "Name:     constructors\n"
                                "Synopsis: c.constructors(sel, ...)\n"
                                "Args:     sel: selector to be used as a constructor\n"
                                "Return:   List of constructors\n"
                                "Descr.:   self must be an KelPy class object\n";

const char kCategoryName[] = "PyCategory";

// The wrapper's class (a class or a metaclass), or Nil with the KelPy error.
Class classOf(PyObject *self) {
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return Nil;
    if (!object || !class_isMetaClass(object_getClass(object))) {
        KelPy_RaiseError("not a class");
        return Nil;
    }
    return reinterpret_cast<Class>(object);
}

bool isMeta(Class cls) { return class_isMetaClass(cls); }

PyObject *typeError(const char *text) {
    PyErr_SetString(PyExc_TypeError, text);
    return nullptr;
}

template <class F> bool guarded(F &&work) {
    KelPyGuard guard;
    id raised = guard.run(work);
    if (!raised)
        return true;
    KelPy_ErrorFromException(raised);
    return false;
}

unsigned long retainCountOf(id object) {
    unsigned long count = 0;
    ZNGuard([&] { count = [object retainCount]; });
    return count;
}

// Gives back the reference that alloc (or a class method new...) returned,
// once the result's wrapper holds its own.  An init that released its
// receiver is repaired first.
void fixOwnership(id instance, SEL sel, PyObject *result, bool allocated) {
    id object = KelPy_IdForObject(result, nullptr);
    if (!object || object == ZNID_FAILED || class_isMetaClass(object_getClass(object)) ||
        !KelPy_IsRetainedInstance(object))
        return;
    const char *className = allocated ? class_getName(object_getClass(instance)) : "";
    if (allocated && object == instance && retainCountOf(object) == 1) {
        KelPy_LogWarning("-[%s %s] returned a released receiver (non-nil) (implementation it is "
                         "buggy)!!",
                         className, sel_getName(sel));
        ZNGuard([&] { [object retain]; });
    }
    if (retainCountOf(object) <= 1) {
        // Only the wrapper holds it: releasing would leave the wrapper dangling.
        std::string before = KelPy_DebugDescriptionOfId(instance);
        KelPy_LogWarning("retain count problem in -[%s %s]", before.c_str(), sel_getName(sel));
        KelPy_LogWarning("  ... --> %s\n", KelPy_DebugDescription(result));
        return;
    }
    KelPyGuard guard;
    id raised = guard.run([&] { [object release]; });
    if (raised)
        ZNWarning("KelPy: -release of a new object raised");
}

// Whether the method's name says it returns a reference its caller owns
// (the new, alloc, copy and mutableCopy families).
bool returnsOwned(SEL sel) {
    const char *name = sel_getName(sel);
    for (const char *family : {"new", "alloc", "copy", "mutableCopy"}) {
        size_t n = strlen(family);
        if (strncmp(name, family, n) == 0 && !islower(static_cast<unsigned char>(name[n])))
            return true;
    }
    return false;
}

// The constructor named by the keyword init, or null with the error.
SEL keywordConstructor(PyObject *keywords, BOOL *isClassMethod) {
    PyObject *init = PyDict_GetItemString(keywords, "init"); // borrowed
    if (!init) {
        KelPy_RaiseError("illegal constructor");
        return nullptr;
    }
    if (!PyUnicode_Check(init)) {
        typeError("init argument is not a string");
        return nullptr;
    }
    const char *text = PyUnicode_AsUTF8(init);
    if (!text)
        return nullptr;
    *isClassMethod = text[0] == '+';
    if (text[0] == '+' || text[0] == '-')
        text++;
    if (!*text) {
        KelPy_RaiseError("illegal constructor");
        return nullptr;
    }
    return sel_registerName(text);
}

PyObject *construct(Class cls, PyObject *args, PyObject *keywords) {
    if (isMeta(cls)) {
        KelPy_RaiseError("constructor cannot be invoked for meta-class");
        return nullptr;
    }
    Py_ssize_t n = PyTuple_GET_SIZE(args);
    const char *className = class_getName(cls);
    BOOL isClassMethod = NO;
    SEL sel = nullptr;
    if (keywords && PyDict_GET_SIZE(keywords)) {
        sel = keywordConstructor(keywords, &isClassMethod);
        if (!sel)
            return nullptr;
    } else {
        if (n <= INT_MAX)
            sel = ZNConMap_Find(className, static_cast<int>(n), &isClassMethod);
        if (!sel) {
            PyErr_Format(KelPyError, "no constructor with %zd argument(s) for class %s", n,
                         className);
            return nullptr;
        }
    }
    id pool = nil;
    id receiver = cls;
    if (isClassMethod) {
        pool = [NSAutoreleasePool new];
    } else {
        id instance = nil;
        if (!guarded([&] { instance = [cls alloc]; }))
            return nullptr;
        if (!instance) {
            PyErr_Format(KelPyError, "alloc message to %s returned nil", className);
            return nullptr;
        }
        BOOL responds = NO;
        if (!guarded([&] { responds = [instance respondsToSelector:sel]; })) {
            ZNGuard([&] { [instance release]; });
            return nullptr;
        }
        if (!responds) {
            PyErr_Format(KelPyError, "instances of %s do not respond to -%s", className,
                         sel_getName(sel));
            ZNGuard([&] { [instance release]; });
            return nullptr;
        }
        receiver = instance;
    }
    // An instance whose init releases it stays valid until the result has
    // its wrapper, so that the fault can be repaired instead of crashing.
    if (!isClassMethod)
        ZNGuard([&] { [receiver retain]; });
    ZNDStrHolder err;
    id exception = nil;
    PyObject *result = KelPy_SendMessage(receiver, Nil, sel, 0, args, 0, err.get(), &exception, 1);
    if (!isClassMethod)
        ZNGuard([&] { [receiver release]; });
    if (!result)
        KelPy_RaiseSendFailure(err.get(), exception);
    else if (!isClassMethod)
        fixOwnership(receiver, sel, result, true);
    else if (returnsOwned(sel))
        fixOwnership(receiver, sel, result, false);
    if (pool) {
        id raised = ZNGuard([&] { [pool release]; });
        if (raised)
            ZNWarning("KelPy: releasing a constructor's pool raised");
    }
    return result;
}

PyObject *call(PyObject *self, PyObject *args, PyObject *keywords) {
    KelPy_EnterThread();
    Class cls = classOf(self);
    return cls ? construct(cls, args, keywords) : nullptr;
}

PyObject *constructors(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    Class cls = classOf(self);
    if (!cls)
        return nullptr;
    if (isMeta(cls))
        return typeError("constructor(s) cannot be specified for meta-classes");
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(args); i++) {
        PyObject *item = PyTuple_GET_ITEM(args, i);
        const char *text = PyUnicode_Check(item) ? PyUnicode_AsUTF8(item) : nullptr;
        if (!text) {
            PyErr_Clear();
            return typeError("argument is not a string");
        }
        BOOL isClassMethod = text[0] != '-';
        if (text[0] == '+' || text[0] == '-')
            text++;
        if (!*text)
            return typeError("argument is not a selector name");
        if (!guarded(
                [&] { ZNConMap_Add(class_getName(cls), sel_registerName(text), isClassMethod); }))
            return nullptr;
    }
    return KelPy_ConstructorNames(cls);
}

PyObject *subclass(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *base;
    const char *ivars = nullptr;
    if (!PyArg_ParseTuple(args, "O|s:subclass", &base, &ivars))
        return nullptr;
    Class cls = classOf(self);
    if (!cls)
        return nullptr;
    PyObject *pythonClass = PyType_Check(base) ? base : nullptr;
    std::string name;
    if (PyUnicode_Check(base)) {
        const char *text = PyUnicode_AsUTF8(base);
        if (!text)
            return nullptr;
        name = text;
    } else if (pythonClass) {
        name = reinterpret_cast<PyTypeObject *>(base)->tp_name;
        size_t dot = name.rfind('.');
        if (dot != std::string::npos)
            name.erase(0, dot + 1);
    } else {
        return typeError("1st arg must be a class name or a Python class object");
    }
    if (isMeta(cls))
        return typeError("cannot subclass meta-class");
    if (name.find('\0') != std::string::npos)
        return typeError("class name holds a NUL");
    ZNDStrHolder err;
    Class created = Nil;
    if (!guarded(
            [&] { created = ZNClass_Create(cls, name.c_str(), ZNOpt_ClassRedefineOk, err.get()); }))
        return nullptr;
    if (!created) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    int failed = 0;
    if (!guarded([&] {
            if (ivars)
                failed = ZNParse_IvarDecls(KelPy_Lang, created, cls, ivars, err.get());
            else if (pythonClass)
                failed = KelPy_DocIvars(pythonClass, created, cls, err.get()) == 1;
            if (!failed)
                failed = ZNLang_RunClassHooks(KelPy_Lang, err.get(), created);
        }))
        failed = -1;
    if (failed) {
        ZNClass_Dispose(created);
        if (failed > 0)
            KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    ZNClass_Register(created);
    if (pythonClass && !KelPy_BindClass(created, pythonClass, nullptr, nullptr, err.get())) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    return KelPy_ValueFromIdOrError(reinterpret_cast<id>(created));
}

PyObject *category(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    if (!classOf(self))
        return nullptr;
    const char *name = kCategoryName;
    PyObject *methods;
    PyObject *protocols = nullptr;
    if (PyTuple_GET_SIZE(args) == 1) {
        methods = PyTuple_GET_ITEM(args, 0);
    } else if (!PyArg_ParseTuple(args, "sO|O:category", &name, &methods, &protocols)) {
        return nullptr;
    }
    if (protocols == Py_None)
        protocols = nullptr;
    if (protocols && !PySequence_Check(protocols))
        return typeError("protocol list is not a list");
    if (KelPy_AddMethods(self, name, methods, protocols, 1) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *bind(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *methods;
    if (!PyArg_ParseTuple(args, "O:bind", &methods) || !classOf(self))
        return nullptr;
    if (KelPy_AddMethods(self, "", methods, nullptr, 0) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// None or "*" stand for all (null); anything else must be a sequence.
bool listArgument(PyObject **value, const char *message) {
    if (!*value || *value == Py_None ||
        (PyUnicode_Check(*value) && PyUnicode_CompareWithASCIIString(*value, "*") == 0)) {
        *value = nullptr;
        return true;
    }
    if (PySequence_Check(*value))
        return true;
    typeError(message);
    return false;
}

PyObject *classBind(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *pythonClass;
    PyObject *ivars = nullptr;
    PyObject *methods = nullptr;
    if (!PyArg_ParseTuple(args, "O|OO:class_bind", &pythonClass, &ivars, &methods))
        return nullptr;
    Class cls = classOf(self);
    if (!cls)
        return nullptr;
    if (isMeta(cls))
        return typeError("cannot bind meta-class");
    if (!PyType_Check(pythonClass))
        return typeError("class_bind(class[,ivars,methods]): class arg must be a Python class");
    if (!listArgument(&ivars, "class_bind(class[,ivars,methods]): ivars must be a list") ||
        !listArgument(&methods, "class_bind(class[,ivars,methods]): methods must be a list"))
        return nullptr;
    ZNDStrHolder err;
    if (!KelPy_BindClass(cls, pythonClass, ivars, methods, err.get())) {
        if (!PyErr_Occurred())
            KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *rename(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    const char *newName;
    if (!PyArg_ParseTuple(args, "s:rename", &newName))
        return nullptr;
    Class cls = classOf(self);
    if (!cls)
        return nullptr;
    if (isMeta(cls))
        return typeError("cannot rename meta-class");
    ZNDStrHolder err;
    int failed = 0;
    if (!guarded([&] { failed = ZNClass_Rename(cls, newName, err.get()); }))
        return nullptr;
    if (failed) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

PyObject *forget(PyObject *self, PyObject *args) {
    KelPy_EnterThread();
    PyObject *list = nullptr;
    if (!PyArg_ParseTuple(args, "|O:forget", &list))
        return nullptr;
    Class cls = classOf(self);
    if (!cls)
        return nullptr;
    std::vector<const char *> names;
    PyObject *items = nullptr;
    if (list) {
        if (!PySequence_Check(list) || PyUnicode_Check(list))
            return typeError("selector list is not a list");
        items = PySequence_Fast(list, "selector list is not a list");
        if (!items)
            return nullptr;
        for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(items); i++) {
            PyObject *item = PySequence_Fast_GET_ITEM(items, i);
            const char *text = PyUnicode_Check(item) ? PyUnicode_AsUTF8(item) : nullptr;
            if (!text) {
                Py_DECREF(items);
                PyErr_Clear();
                return typeError("selector name is not a string");
            }
            names.push_back(text);
        }
        if (names.size() > INT_MAX) {
            Py_DECREF(items);
            return typeError("too many selectors");
        }
    }
    int count = static_cast<int>(names.size());
    names.push_back(nullptr);
    ZNDStrHolder err;
    int failed = 0;
    bool ok = guarded([&] {
        failed = ZNMethod_Forget(KelPy_Lang, reinterpret_cast<id>(cls), count,
                                 list ? names.data() : nullptr, err.get());
    });
    Py_XDECREF(items);
    if (!ok)
        return nullptr;
    if (failed) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

// A class statement asks its bases for __mro_entries__: an Objective-C
// class is no Python base, and the message names what is.
PyObject *mroEntries(PyObject *self, PyObject *) {
    ZNDStrHolder shown;
    if (KelPy_AppendStr(shown.get(), self, 0) < 0)
        ZNDStr_Append(shown.get(), "an Objective-C class", -1);
    PyErr_Format(PyExc_TypeError,
                 "%s is an Objective-C class, not a Python base class: define the Python class "
                 "on its own (metaclass=KelPy.BoundType gives it class-side messages) and make "
                 "the Objective-C subclass with %s.subclass(PythonClass)",
                 shown.c_str(), shown.c_str());
    return nullptr;
}

// Appends the declarations of one side's own methods, indented.
void appendMethods(ZNDStr *out, const char *title, Class side) {
    ZNDStrHolder list;
    if (ZNGuard([&] { ZNList_Methods(KelPy_Lang, side, "*", 0, list.get()); }))
        return;
    if (!list.length())
        return;
    ZNDStr_VAppend(out, "\n", title, ":\n", (char *)nullptr);
    for (const char *line = list.c_str(); *line;) {
        const char *end = strchr(line, '\n');
        size_t length = end ? (size_t)(end - line) : strlen(line);
        ZNDStr_Append(out, "    ", 4);
        ZNDStr_Append(out, line, (int)length);
        ZNDStr_Append(out, "\n", 1);
        line += length + (end ? 1 : 0);
    }
}

// help() and __doc__ of a class wrapper: the class, its superclasses and
// its own methods, since the wrapper's type says nothing of them.
PyObject *classDoc(PyObject *self, void *) {
    KelPy_EnterThread();
    id object = KelPy_IdForObject(self, nullptr);
    if (!object || object == ZNID_FAILED || !class_isMetaClass(object_getClass(object)))
        return PyUnicode_FromString(KelPyClassObject_Type.tp_doc);
    Class cls = reinterpret_cast<Class>(object);
    KelPyLocalPool pool;
    ZNDStrHolder text;
    ZNDStr_VAppend(text.get(), "Objective-C ", isMeta(cls) ? "metaclass " : "class ",
                   class_getName(cls), (char *)nullptr);
    const char *separator = " (superclasses: ";
    for (Class c = class_getSuperclass(cls); c; c = class_getSuperclass(c)) {
        ZNDStr_VAppend(text.get(), separator, class_getName(c), (char *)nullptr);
        separator = ", ";
    }
    ZNDStr_Append(text.get(), class_getSuperclass(cls) ? ")\n" : "\n", -1);
    ZNDStr_Append(text.get(),
                  "\nAttributes are messages: an underscore stands for each colon of the\n"
                  "selector (o.setObject_forKey_(v, k) sends setObject:forKey:).  Calling\n"
                  "the class constructs an instance; constructors, subclass, category,\n"
                  "extend, class_bind, bind, rename and forget act on the class.  Below\n"
                  "are the class's own methods; its superclasses list the inherited ones.\n",
                  -1);
    if (!isMeta(cls))
        appendMethods(text.get(), "Class methods", object_getClass(object));
    appendMethods(text.get(), isMeta(cls) ? "Methods" : "Instance methods", cls);
    return PyUnicode_FromStringAndSize(text.c_str(), text.length());
}

PyDoc_STRVAR(kDocDoc, "The class, its superclasses and its own methods (what help() shows).");
PyDoc_STRVAR(kSubclassDoc,
             "subclass($self, base, ivars=None, /)\n--\n\n"
             "Makes, registers and returns an Objective-C subclass of this class.\n"
             "base is the new class's name, or a Python class: then the subclass takes\n"
             "its name and the instance variables that a { ... } group of its\n"
             "documentation string declares, and is bound to it (see class_bind).\n"
             "ivars, declarations such as \"int count; id name;\", adds instance\n"
             "variables.");
#define CATEGORY_TEXT                                                                              \
    "category(methods) or category(name, methods, protocols=None)\n\n"                             \
    "Adds methods to the class as a category (named PyCategory unless name\n"                      \
    "is given) that adopts the protocols (names or protocol objects).\n"                           \
    "methods is a list of functions, whose documentation strings may declare\n"                    \
    "their types (\"-(int)add:(int)a;\") and whose names give the selectors\n"                     \
    "(add_ is add:); a dictionary of prototype strings and callables; or a\n"                      \
    "Python class, whose functions are taken.  extend and category are the\n"                      \
    "same method."
PyDoc_STRVAR(kCategoryDoc, "category($self, /, *args)\n--\n\n" CATEGORY_TEXT);
PyDoc_STRVAR(kExtendDoc, "extend($self, /, *args)\n--\n\n" CATEGORY_TEXT);
PyDoc_STRVAR(kClassBindDoc,
             "class_bind($self, pythonClass, ivars=None, methods=None, /)\n--\n\n"
             "Binds the Python class to this class: each object of the class is\n"
             "paired with one instance of pythonClass, Objective-C messages run its\n"
             "methods, key-value coding reads its attributes, and Python subclasses\n"
             "of it become Objective-C subclasses.  ivars and methods may be None,\n"
             "\"*\" or lists; the whole Python class is bound.");
PyDoc_STRVAR(kBindDoc, "bind($self, methods, /)\n--\n\n"
                       "Gives the class's declared methods (from cdefine, say) their\n"
                       "implementations in Python, without a category; methods takes the forms\n"
                       "that category takes.");
PyDoc_STRVAR(kRenameDoc,
             "rename($self, name, /)\n--\n\n"
             "Renames a class that a script defined; compiled classes keep their names.");
PyDoc_STRVAR(kForgetDoc, "forget($self, selectors=None, /)\n--\n\n"
                         "Removes the script methods of the class: those of the selectors listed\n"
                         "(strings), or all of them.  Compiled methods stay.");
PyDoc_STRVAR(kMroEntriesDoc,
             "__mro_entries__($self, bases, /)\n--\n\n"
             "Refuses a class statement that names this class as a base: an\n"
             "Objective-C class is no Python base class; define the Python class on\n"
             "its own and call subclass or class_bind.");

PyGetSetDef sGetSets[] = {
    {"__doc__", classDoc, nullptr, kDocDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const PyMethodDef kClassMethods[] = {
    {"constructors", constructors, METH_VARARGS, kConstructorsDoc},
    {"subclass", subclass, METH_VARARGS, kSubclassDoc},
    {"category", category, METH_VARARGS, kCategoryDoc},
    {"extend", category, METH_VARARGS, kExtendDoc},
    {"class_bind", classBind, METH_VARARGS, kClassBindDoc},
    {"bind", bind, METH_VARARGS, kBindDoc},
    {"rename", rename, METH_VARARGS, kRenameDoc},
    {"forget", forget, METH_VARARGS, kForgetDoc},
    {"__mro_entries__", mroEntries, METH_O, kMroEntriesDoc},
};

// The class table, then the wrappers' common entries it does not hide;
// filled once, lives as long as the type.
PyMethodDef sMethods[64];

} // namespace

extern "C" void KelPyClassObject_FillSlots(PyTypeObject *type) {
    size_t n = 0;
    for (const PyMethodDef &m : kClassMethods)
        sMethods[n++] = m;
    for (const PyMethodDef *m = type->tp_methods; m && m->ml_name; m++) {
        bool hidden = false;
        for (const PyMethodDef &own : kClassMethods)
            hidden = hidden || strcmp(own.ml_name, m->ml_name) == 0;
        if (!hidden && n + 1 < sizeof sMethods / sizeof sMethods[0])
            sMethods[n++] = *m;
    }
    sMethods[n] = PyMethodDef{nullptr, nullptr, 0, nullptr};
    type->tp_methods = sMethods;
    type->tp_getset = sGetSets;
    type->tp_call = call;
}
