// The module's Info object: listings of classes, objects, protocols,
// types, C functions, globals and constants by glob pattern, referrers
// of an object, the methods and instance variables of a class, the
// declaration parts of a method, and facts about the system.
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"
#include "info/KelPyInfo.h"

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNRef.h>
#include <KelCore/ZNUnparse.h>

#include <cstring>

namespace {

KELPY_TYPE_RECORD(sInfoType)

// Name, Synopsis, Args, Return and Descr. lines of an entry.
#define DOC(name, synopsis, args, result, descr)                                                   \
    "Name:     " name "\nSynopsis: " synopsis "\nArgs:     " args "\nReturn:   " result            \
    "\nDescr.:   " descr "\n"
#define PATTERN_DOC(name, what, descr)                                                             \
    DOC(#name, "Info." #name "([pattern])", "pattern: glob-style pattern", "array of " what, descr)
#define METHOD_DOC(name, synopsis, result, descr)                                                  \
    DOC(name, synopsis, "class, selector: self-evident", result, descr)

// A tuple of the text's words: at blanks (separator 0), else at the separator.
PyObject *words(ZNDStr *text, char separator) {
    PyObject *list = KelPy_SplitWords(text->string, 1, separator);
    if (!list)
        return nullptr;
    PyObject *tuple = PyList_AsTuple(list);
    Py_DECREF(list);
    return tuple;
}

PyObject *string(ZNDStr *text) {
    return PyUnicode_DecodeUTF8(text->string ? text->string : "",
                                static_cast<Py_ssize_t>(text->length), "replace");
}

enum Listing { kClasses, kIds, kProtocols, kTypes, kFunctions, kGlobals, kConstants };

PyObject *listing(PyObject *args, Listing which, const char *format) {
    KelPy_EnterThread();
    const char *pattern = nullptr;
    if (!PyArg_ParseTuple(args, format, &pattern))
        return nullptr;
    ZNDStrHolder text;
    switch (which) {
    case kClasses: ZNList_Classes(pattern, &text); break;
    case kIds: ZNList_Objects(pattern, &text); break;
    case kProtocols: ZNList_Protocols2(pattern, &text); break;
    case kTypes: ZNList_Typedefs(pattern, &text); break;
    case kFunctions: ZNList_CFuns(1, pattern, &text); break;
    case kGlobals: ZNList_CFuns(2, pattern, &text); break;
    case kConstants: ZNList_CFuns(3, pattern, &text); break;
    }
    return words(&text, 0);
}

#define LISTING(fn, which)                                                                         \
    PyObject *fn(PyObject *, PyObject *args) { return listing(args, which, "|s:" #fn); }

LISTING(classes, kClasses)
LISTING(ids, kIds)
LISTING(protocols, kProtocols)
LISTING(types, kTypes)
LISTING(functions, kFunctions)
LISTING(globals, kGlobals)
LISTING(constants, kConstants)

PyObject *references(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    PyObject *value;
    const char *pattern = nullptr;
    if (!PyArg_ParseTuple(args, "O|s:references", &value, &pattern))
        return nullptr;
    id object = KelPy_IdForObjectOrError(value);
    if (object == ZNID_FAILED)
        return nullptr;
    ZNDStrHolder text;
    ZNRef_List(object, pattern, ZNREF_INTERPRETERS, &text);
    return words(&text, 0);
}

// The class a wrapper of a class or metaclass stands for; Nil with
// TypeError "1st arg must be a class".
Class classArg(PyObject *value) {
    id object = KelPyObject_Check(value) ? KelPyObject_Id(value) : ZNID_FAILED;
    if (object && object != ZNID_FAILED &&
        !KelPyObject_BadReason(reinterpret_cast<intptr_t>(object)) &&
        class_isMetaClass(object_getClass(object)))
        return reinterpret_cast<Class>(object);
    PyErr_SetString(PyExc_TypeError, "1st arg must be a class");
    return Nil;
}

PyObject *members(PyObject *args, PyObject *keywords, bool methods) {
    KelPy_EnterThread();
    static const char *kKeywords[] = {"", "", "all", "name", "decomp", "who", nullptr};
    static const char *const kFlagNames[] = {"all", "name", "decomp", "who"};
    static const int kBits[] = {ZNLIST_SUPERCLASSES, ZNLIST_NAMES, ZNLIST_DECOMPILE, ZNLIST_PAIRS};
    PyObject *target, *flagValues[4] = {nullptr, nullptr, nullptr, nullptr};
    const char *pattern = nullptr;
    if (!PyArg_ParseTupleAndKeywords(
            args, keywords, methods ? "O|s$OOOO:methods" : "O|s$OOOO:ivars",
            const_cast<char **>(kKeywords), &target, &pattern, &flagValues[0], &flagValues[1],
            &flagValues[2], &flagValues[3]))
        return nullptr;
    int flags = 0;
    for (int i = 0; i < 4; i++) {
        if (!flagValues[i])
            continue;
        if (!PyLong_Check(flagValues[i])) {
            PyErr_Format(PyExc_TypeError, "%s flag is not a boolean", kFlagNames[i]);
            return nullptr;
        }
        int set = PyObject_IsTrue(flagValues[i]);
        if (set < 0)
            return nullptr;
        if (set)
            flags |= kBits[i];
    }
    Class cls = classArg(target);
    if (!cls)
        return nullptr;
    ZNDStrHolder text;
    if (methods)
        ZNList_Methods(KelPy_Lang, cls, pattern, flags, &text);
    else
        ZNList_Ivars(KelPy_Lang, cls, pattern, flags, &text);
    if (flags & ZNLIST_DECOMPILE)
        return string(&text);
    // Names come separated by blanks, declarations by newlines, pairs by tabs.
    if (flags & ZNLIST_PAIRS)
        return words(&text, '\t');
    return words(&text, (flags & ZNLIST_NAMES) ? 0 : '\n');
}

PyObject *methods(PyObject *, PyObject *args, PyObject *keywords) {
    return members(args, keywords, true);
}
PyObject *ivars(PyObject *, PyObject *args, PyObject *keywords) {
    return members(args, keywords, false);
}

// argnames (item 0), argtypes (1), body (2) and language (3) of a method.
PyObject *describe(PyObject *args, int item, const char *format) {
    KelPy_EnterThread();
    PyObject *target;
    const char *name;
    if (!PyArg_ParseTuple(args, format, &target, &name))
        return nullptr;
    Class cls = classArg(target);
    if (!cls)
        return nullptr;
    SEL selector = ZNSel_Known(name);
    if (!selector) {
        PyErr_SetString(PyExc_ValueError, "illegal selector");
        return nullptr;
    }
    ZNDStrHolder text;
    if (ZNUnparse_ClassMethod(KelPy_Lang, cls, selector, 0, item, &text)) {
        KelPy_RaiseErrorStr(&text);
        return nullptr;
    }
    switch (item) {
    case 0: return words(&text, 0);
    case 1: return words(&text, '\t');
    default: return string(&text);
    }
}

PyObject *argnames(PyObject *, PyObject *args) { return describe(args, 0, "Os:argnames"); }
PyObject *argtypes(PyObject *, PyObject *args) { return describe(args, 1, "Os:argtypes"); }
PyObject *body(PyObject *, PyObject *args) { return describe(args, 2, "Os:body"); }
PyObject *language(PyObject *, PyObject *args) { return describe(args, 3, "Os:language"); }

PyObject *ivartype(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    PyObject *target;
    const char *name;
    if (!PyArg_ParseTuple(args, "Os:ivartype", &target, &name))
        return nullptr;
    Class cls = classArg(target);
    if (!cls)
        return nullptr;
    ZNDStrHolder text;
    if (ZNUnparse_ClassIvar(KelPy_Lang, cls, name, &text)) {
        KelPy_RaiseErrorStr(&text);
        return nullptr;
    }
    return string(&text);
}

PyMethodDef kMethods[] = {
    {"classes", classes, METH_VARARGS,
     PATTERN_DOC(classes, "class names",
                 "Returns an array of class names which match the pattern")},
    {"ids", ids, METH_VARARGS,
     PATTERN_DOC(ids, "id names", "Returns an array of id names which match the pattern")},
    {"protocols", protocols, METH_VARARGS,
     PATTERN_DOC(protocols, "protocol names",
                 "Returns an array of protocol names which match the pattern")},
    {"references", references, METH_VARARGS,
     DOC("references", "Info.references(obj,[pattern])",
         "obj: object refered to\npattern: glob-style pattern", "array of id names",
         "Returns an array of names which refer to obj")},
    {"types", types, METH_VARARGS,
     PATTERN_DOC(types, "type names", "Returns an array of id names which match the pattern")},
    {"functions", functions, METH_VARARGS,
     PATTERN_DOC(functions, "function names",
                 "Returns an array of function names which match the pattern")},
    {"globals", globals, METH_VARARGS,
     PATTERN_DOC(globals, "global variable names",
                 "Returns an array of global variable names which match the pattern")},
    {"constants", constants, METH_VARARGS,
     PATTERN_DOC(constants, "constant names",
                 "Returns an array of constants names which match the pattern")},
    {"methods", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(methods)),
     METH_VARARGS | METH_KEYWORDS,
     DOC("methods", "Info.methods(class[,pattern])", "pattern: glob-style pattern",
         "array of method names", "Returns an array of method names which match the pattern")},
    {"ivars", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(ivars)),
     METH_VARARGS | METH_KEYWORDS,
     DOC("ivars", "Info.ivars(class[,pattern])", "pattern: glob-style pattern",
         "array of ivar names", "Returns an array of ivar names which match the pattern")},
    {"argnames", argnames, METH_VARARGS,
     METHOD_DOC("argnames", "Info.argnames(class,selector)", "array of argument names",
                "Returns an array of argument names")},
    {"argtypes", argtypes, METH_VARARGS,
     METHOD_DOC("argtypes", "Info.argtypes(class,selector)", "array of argument type names",
                "Returns an array of argument type names")},
    {"body", body, METH_VARARGS,
     METHOD_DOC("body", "Info.body(class,selector)", "method body", "Returns method body")},
    // The Name and Synopsis lines of this entry carry "argnames".
    {"language", language, METH_VARARGS,
     METHOD_DOC("argnames", "Info.argnames(class,selector)", "language name",
                "Returns language name")},
    {"ivartype", ivartype, METH_VARARGS,
     DOC("ivartype", "Info.ivartype(class,ivarname)", "class, ivarname: self-evident",
         "instance variable type", "Returns ivar type name")},
    {nullptr, nullptr, 0, nullptr},
};

PyObject *methodNames() {
    PyObject *list = PyList_New(0);
    for (const PyMethodDef *m = kMethods; list && m->ml_name; m++) {
        PyObject *name = PyUnicode_FromString(m->ml_name);
        if (!name || PyList_Append(list, name) < 0)
            Py_CLEAR(list);
        Py_XDECREF(name);
    }
    return list;
}

PyObject *getAttr(PyObject *self, PyObject *name) {
    KelPy_EnterThread();
    PyObject *found = nullptr;
    const char *text = KelPy_NameAfterGenericAttr(self, name, &found);
    if (!text)
        return found;
    if (strcmp(text, "__methods__") == 0)
        return methodNames();
    const char *value = nullptr;
    if (strcmp(text, "arch") == 0)
        value = ZNKelSys_ArchName();
    else if (strcmp(text, "varnel") == 0)
        value = ZNKelSys_Varnel();
    else if (strcmp(text, "copyright") == 0)
        value = ZNKelSys_Copyright();
    else if (strcmp(text, "version") == 0)
        value = KelPy_VersionName();
    else if (strcmp(text, "os") == 0)
        value = ZNKelSys_OSName();
    else if (strcmp(text, "os_version") == 0)
        value = ZNKelSys_OSVersion(nullptr, nullptr);
    else {
        PyErr_Format(PyExc_AttributeError, "no attribute '%s'", text);
        return nullptr;
    }
    return PyUnicode_FromString(value ? value : "");
}

PyDoc_STRVAR(kInfoDoc, "KelPy Info\n\n"
                       "KelPy.Info answers questions about the running program: classes, ids,\n"
                       "protocols, types, functions, globals and constants list names matching\n"
                       "a glob pattern; references(obj) names what refers to an object;\n"
                       "methods, ivars, argnames, argtypes, body, language and ivartype\n"
                       "describe a class's methods and variables (help(KelPy.Info.methods)).\n"
                       "Attributes: version, arch, os, os_version, copyright, varnel.");

} // namespace

extern "C" PyObject *KelPyInfo_New(void) {
    if (!(sInfoType.tp_flags & Py_TPFLAGS_READY)) {
        sInfoType.tp_name = "KelPyInfo";
        sInfoType.tp_doc = kInfoDoc;
        sInfoType.tp_basicsize = sizeof(PyObject);
        sInfoType.tp_flags = Py_TPFLAGS_DEFAULT;
        sInfoType.tp_getattro = getAttr;
        sInfoType.tp_methods = kMethods;
        if (PyType_Ready(&sInfoType) < 0)
            return nullptr;
    }
    return PyObject_New(PyObject, &sInfoType);
}
