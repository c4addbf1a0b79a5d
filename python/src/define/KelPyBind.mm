// Python classes bound to Objective-C classes: class records, automatic
// subclasses, the binding with its native rows, the documentation-string
// declarations, and Python methods added to classes and single objects.
#include "define/KelPyBind.h"
#include "define/KelPyBindPrivate.h"
#include "dispatch/KelPyCallable.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "define/KelPyDefine.h"
#include "objects/KelPyForward.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>
#include <vector>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNObjC.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNVars.h>

namespace {

template <class F> IMP asImp(F function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

template <class F> F fromImp(IMP imp) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(imp));
}

const char *pythonName(PyObject *pythonClass) {
    return PyType_Check(pythonClass) ? reinterpret_cast<PyTypeObject *>(pythonClass)->tp_name : "?";
}

/* ---- Native rows: pairing of references and forwarding ---- */

int retainCount(id object) { return (int)NSExtraRefCount(object) + 1; }

id boundRetain(id self, SEL) {
    if (retainCount(self) == 1 && !KelPy_PythonFinalized()) {
        if (PyObject *paired = KelPy_LookupId(self)) {
            PyGILState_STATE state = PyGILState_Ensure();
            Py_INCREF(paired);
            PyGILState_Release(state);
        }
    }
    NSIncrementExtraRefCount(self);
    return self;
}

void boundRelease(id self, SEL) {
    if (NSDecrementExtraRefCountWasZero(self)) {
        [self dealloc];
        return;
    }
    if (retainCount(self) == 1)
        if (PyObject *paired = KelPy_LookupId(self))
            KelPy_DecRefFromObjC(paired);
}

// The class where a send for the super implementation of `imp` starts.
Class superStart(id self, SEL selector, IMP imp) {
    Class cls = object_getClass(self);
    while (cls && class_getMethodImplementation(cls, selector) == imp)
        cls = class_getSuperclass(cls);
    return cls;
}

// The superclass's implementation, or null where no superclass has one
// (the runtime's forwarding, which class_getMethodImplementation gives then,
// would send the same message again: Object lacks the forwarding methods).
IMP superImp(id self, SEL selector, IMP imp) {
    Class cls = superStart(self, selector, imp);
    Method method = cls ? class_getInstanceMethod(cls, selector) : nullptr;
    return method ? method_getImplementation(method) : nullptr;
}

// The receiver's Python object (new reference, GIL held), or it raises.
PyObject *pythonOf(KelPyGILGuard &gil, id self) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(self, err.get());
    if (!value) {
        PyErr_Clear();
        gil.release();
        [NSException raise:NSInvalidArgumentException
                    format:@"bad python object --- %s", err.c_str()];
    }
    return value;
}

BOOL boundRespondsToSelector(id self, SEL _cmd, SEL selector) {
    auto super =
        fromImp<BOOL (*)(id, SEL, SEL)>(superImp(self, _cmd, asImp(boundRespondsToSelector)));
    if (super && super(self, _cmd, selector))
        return YES;
    if (!selector || KelPy_PythonFinalized())
        return NO;
    KelPyGILGuard gil;
    PyObject *value = pythonOf(gil, self);
    PyObject *callable = KelPy_PythonMethodForSelector(value, selector, nullptr, nullptr);
    Py_DECREF(value);
    Py_XDECREF(callable);
    PyErr_Clear();
    return callable != nullptr;
}

id boundMethodSignature(id self, SEL _cmd, SEL selector) {
    auto super = fromImp<id (*)(id, SEL, SEL)>(superImp(self, _cmd, asImp(boundMethodSignature)));
    SEL responds = @selector(respondsToSelector:);
    auto superResponds =
        fromImp<BOOL (*)(id, SEL, SEL)>(superImp(self, responds, asImp(boundRespondsToSelector)));
    if (selector && (!superResponds || !superResponds(self, responds, selector)) &&
        !KelPy_PythonFinalized()) {
        KelPyGILGuard gil;
        PyObject *value = pythonOf(gil, self);
        int count = 0;
        PyObject *callable = KelPy_PythonMethodForSelector(value, selector, &count, nullptr);
        Py_DECREF(value);
        PyErr_Clear();
        if (callable) {
            Py_DECREF(callable);
            return KelPy_SignatureForCallable(callable, count);
        }
    }
    return super ? super(self, _cmd, selector) : nil;
}

void boundForwardInvocation(id self, SEL _cmd, NSInvocation *invocation) {
    if (!KelPy_PythonFinalized()) {
        KelPyGILGuard gil;
        PyObject *value = pythonOf(gil, self);
        int count = 0;
        PyObject *callable =
            KelPy_PythonMethodForSelector(value, [invocation selector], &count, nullptr);
        Py_DECREF(value);
        PyErr_Clear();
        if (callable) {
            KelPy_ForwardInvocation(gil, callable, invocation, count);
            return;
        }
    }
    auto super =
        fromImp<void (*)(id, SEL, id)>(superImp(self, _cmd, asImp(boundForwardInvocation)));
    if (super)
        super(self, _cmd, invocation);
}

struct NativeRow {
    const char *selector;
    const char *types;
    IMP imp;
};

const NativeRow kRows[] = {
    {"retain", "@@:", asImp(boundRetain)},
    {"release", "Vv@:", asImp(boundRelease)},
    {"_allKeys", "@@:", asImp(KelPy_AllKeys)},
    {"objectForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"setObject:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"valueForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"takeValue:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"znValueForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"znTakeValue:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"+_allKeys", "@@:", asImp(KelPy_ClassAllKeys)},
    {"+objectForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"+setObject:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"+valueForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"+setValue:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"+znValueForKey:", "@@:@", asImp(KelPy_ObjectForKeyImp)},
    {"+znSetValue:forKey:", "v@:@@", asImp(KelPy_SetObjectForKeyImp)},
    {"respondsToSelector:", "C@::", asImp(boundRespondsToSelector)},
    {"methodSignatureForSelector:", "@@::", asImp(boundMethodSignature)},
    {"forwardInvocation:", "v@:@", asImp(boundForwardInvocation)},
};

int installNativeRows(Class cls, ZNDStr *err) {
    ZNLang *objc = ZNLang_ObjC;
    ZNCategoryRecord *category = ZNCategory_New(cls, "Bind2Py", objc, objc);
    if (!category) {
        ZNDStr_Append(err, "cannot create category", -1);
        return 1;
    }
    for (const NativeRow &row : kRows) {
        const char *name = row.selector;
        int classSide = *name == '+';
        if (*name == '+' || *name == '-')
            name++;
        SEL selector = sel_registerName(name);
        // Inherited from a bound superclass already.
        if (class_getMethodImplementation(cls, selector) == row.imp &&
            class_getInstanceMethod(cls, selector))
            continue;
        const char *types = ZNSig_FromPrototype(row.types, err);
        if (!types || ZNCategory_AddMethod(category, selector, types, (void *)row.imp, "", nullptr,
                                           classSide, err)) {
            ZNCategory_Free(category);
            return 1;
        }
    }
    return ZNCategory_Install(category, err);
}

// One method into a category, or into the method the class declares.
int addMethod(Class cls, ZNCategoryRecord *category, PyObject *callable, const char *prototype,
              int flags, ZNDStr *err) {
    PyObject *function = KelPy_UnwrapCallable(callable, err);
    if (!function)
        return 1;
    ZNDStrHolder selector, names;
    const char *signature = nullptr;
    int rc = KelPy_MethodPrototype(function, -1, prototype, selector.get(), &signature, names.get(),
                                   err);
    if (rc == 1 || rc == 3) {
        Py_DECREF(function);
        return rc == 1;
    }
    const char *name = selector.c_str();
    bool classSide = *name == '+';
    if (*name == '+' || *name == '-')
        name++;
    if (ZNSel_CheckName(name) < 0) {
        ZNDStr_Appendf(err, "bad selector \"%s\"", name);
        Py_DECREF(function);
        return 1;
    }
    SEL sel = sel_registerName(name);
    if (rc == 4) {
        // A derived signature gives way to the types of the method it
        // overrides, which compiled callers use.
        Class side = classSide ? object_getClass(reinterpret_cast<id>(cls)) : cls;
        if (Method inherited = class_getInstanceMethod(side, sel))
            if (const char *types = ZNSig_FromPrototype(method_getTypeEncoding(inherited), nullptr))
                signature = types;
    }
    KelPyMethodHandle *handle = KelPy_NewMethodHandle(function);
    if (category) {
        if (ZNCategory_AddMethod(category, sel, signature, handle, names.c_str(), nullptr,
                                 classSide, err)) {
            KelPy_DropMethodHandle(handle);
            return 1;
        }
        return 0;
    }
    Class target = classSide ? object_getClass(reinterpret_cast<id>(cls)) : cls;
    // The record found stays while the lock is held: another thread may remove it.
    ZNMethodLockGuard guard;
    ZNMethodRecord *record = nullptr;
    Method method = ZNMethod_FindNth(target, sel, 0, &record);
    if (!method || !record || ZNMethod_RecordLang(record) != KelPy_Lang) {
        ZNDStr_Append(err, "method ", -1);
        ZNMethod_AppendName(err, target, sel);
        ZNDStr_Appendf(err, " is not declared%s", method && record ? " in KelPy" : "");
        KelPy_DropMethodHandle(handle);
        return 1;
    }
    if (record->handle) {
        ZNDStr_Append(err, "method ", -1);
        ZNMethod_AppendName(err, target, sel);
        ZNDStr_Append(err, " is already defined in KelPy", -1);
        KelPy_DropMethodHandle(handle);
        return 1;
    }
    if (flags == 1 && !ZNSig_CheckExisting(target, sel, signature, err)) {
        KelPy_DropMethodHandle(handle);
        return 1;
    }
    ZNMethod_SetHandle(record, handle);
    return 0;
}

// The callables of a class's own dictionary, last first.
int addClassDict(Class cls, ZNCategoryRecord *category, PyObject *pythonClass, ZNDStr *err,
                 bool forBinding) {
    PyObject *dict = reinterpret_cast<PyTypeObject *>(pythonClass)->tp_dict;
    PyObject *items = dict ? PyDict_Items(dict) : nullptr;
    if (!items) {
        KelPy_AppendPythonError(err);
        return 1;
    }
    for (Py_ssize_t k = PyList_GET_SIZE(items) - 1; k >= 0; k--) {
        PyObject *value = PyTuple_GET_ITEM(PyList_GET_ITEM(items, k), 1);
        if (forBinding && KelPy_IsMethodDescriptor(value))
            value = KelPy_DescriptorFunction(value);
        if (!PyCallable_Check(value) || PyType_Check(value))
            continue;
        if (addMethod(cls, category, value, nullptr, 0, err)) {
            if (forBinding) {
                PyObject *repr = PyObject_Repr(value);
                const char *text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
                ZNDStr_Appendf(err, " (cannot generate signature for Py callable %s)",
                               text ? text : "?");
                Py_XDECREF(repr);
                PyErr_Clear();
            }
            Py_DECREF(items);
            return 1;
        }
    }
    Py_DECREF(items);
    return 0;
}

// The text of a documentation group opened by `open` ('{' or '['), or null.
bool docGroup(PyObject *pythonClass, char open, std::string *out, bool *malformed) {
    *malformed = false;
    const char *doc = reinterpret_cast<PyTypeObject *>(pythonClass)->tp_doc;
    if (!doc)
        return false;
    char close = open == '{' ? '}' : ']';
    const char *p = ZNText_SkipSpace(doc);
    for (int group = 0; group < 2 && *p == '@'; group++) {
        char kind = p[1];
        if (kind != '{' && kind != '[')
            return false;
        const char *end = ZNText_SkipToClosing(p + 2, kind == '{' ? '}' : ']');
        if (!end) {
            *malformed = true;
            return false;
        }
        if (kind == open) {
            out->assign(p + 2, (size_t)(end - p - 2));
            return true;
        }
        p = ZNText_SkipSpace(end + 1);
        if (*p == ';')
            p = ZNText_SkipSpace(p + 1);
    }
    (void)close;
    return false;
}

} // namespace

extern "C" int KelPy_DocIvars(PyObject *pythonClass, Class cls, Class superclass, ZNDStr *err) {
    std::string text;
    bool malformed = false;
    if (!docGroup(pythonClass, '{', &text, &malformed)) {
        if (malformed) {
            ZNDStr_Append(err, "unbalanced instance variable group in documentation", -1);
            return 1;
        }
        return 4;
    }
    return ZNParse_IvarDecls(KelPy_Lang, cls, superclass, text.c_str(), err);
}

extern "C" PyObject *KelPy_DocVarNames(PyObject *pythonClass, ZNDStr *err) {
    std::string text;
    bool malformed = false;
    if (!docGroup(pythonClass, '[', &text, &malformed)) {
        if (malformed) {
            ZNDStr_Append(err, "unbalanced names group in documentation", -1);
            return nullptr;
        }
        return Py_NewRef(Py_None);
    }
    PyObject *list = KelPy_SplitWords(text.c_str(), 0, 0);
    if (!list)
        KelPy_AppendPythonError(err);
    return list;
}

extern "C" ZNClassInfo *KelPy_PythonClassInfo(PyObject *pythonClass, ZNDStr *err) {
    ZNLang *lang = KelPy_Lang;
    if (ZNClassInfo *known = ZNLang_ClassInfo(lang, 2, pythonClass))
        return known;
    if (!PyType_Check(pythonClass)) {
        ZNDStr_Append(err, "not a Python class", -1);
        return nullptr;
    }
    PyObject *bases = reinterpret_cast<PyTypeObject *>(pythonClass)->tp_bases;
    PyObject *boundBase = nullptr;
    Class boundClass = Nil;
    for (Py_ssize_t k = 0; bases && k < PyTuple_GET_SIZE(bases); k++) {
        PyObject *base = PyTuple_GET_ITEM(bases, k);
        if (base == reinterpret_cast<PyObject *>(&PyBaseObject_Type))
            continue;
        ZNClassInfo *info = KelPy_PythonClassInfo(base, err);
        if (!info)
            return nullptr;
        if (!info->object)
            continue;
        if (boundBase) {
            ZNDStr_Appendf(err,
                           "cannot bind Python class %s because superclasses %s and %s are both "
                           "bound (no multiple inheritance)",
                           pythonName(pythonClass), pythonName(boundBase), pythonName(base));
            return nullptr;
        }
        boundBase = base;
        boundClass = static_cast<Class>(info->object);
    }
    std::string label = std::string("<") + pythonName(pythonClass) + ">:0";
    if (!boundBase)
        return ZNLang_SetClassInfo(lang, 2, pythonClass, nullptr, label.c_str(), nullptr, nullptr,
                                   1);
    // A Python subclass of a bound class: an Objective-C subclass of its own.
    const char *name = reinterpret_cast<PyTypeObject *>(pythonClass)->tp_name;
    const char *dot = strrchr(name, '.');
    Class cls = ZNClass_Create(boundClass, dot ? dot + 1 : name, ZNOpt_ClassRedefineOk, err);
    if (!cls)
        return nullptr;
    if (KelPy_DocIvars(pythonClass, cls, boundClass, err) == 1) {
        ZNClass_Dispose(cls);
        return nullptr;
    }
    ZNClass_Register(cls);
    ZNLang_SetClassInfo(lang, 2, pythonClass, nullptr, "tmp", nullptr, nullptr, 1);
    if (!KelPy_BindClass(cls, pythonClass, nullptr, nullptr, err))
        return nullptr;
    return ZNLang_ClassInfo(lang, 2, pythonClass);
}

extern "C" bool KelPy_BindClass(Class cls, PyObject *pythonClass, PyObject *, PyObject *,
                                ZNDStr *err) {
    if (!cls || !pythonClass || !PyType_Check(pythonClass)) {
        ZNDStr_Append(err, "bad class binding arguments", -1);
        return false;
    }
    ZNClassInfo *info = KelPy_PythonClassInfo(pythonClass, err);
    if (!info)
        return false;
    if (info->object) {
        ZNDStr_Appendf(err, "Python class %s is already bound (no multiple inheritance)",
                       pythonName(pythonClass));
        return false;
    }
    for (Class walk = cls; walk; walk = class_getSuperclass(walk)) {
        PyObject *paired = KelPy_LookupId(reinterpret_cast<id>(walk));
        if (paired && PyType_Check(paired) && paired != pythonClass &&
            PyType_IsSubtype(reinterpret_cast<PyTypeObject *>(paired),
                             reinterpret_cast<PyTypeObject *>(pythonClass))) {
            ZNDStr_Appendf(err, "circular class hierarchy: %s is a Python subclass of %s",
                           pythonName(paired), pythonName(pythonClass));
            return false;
        }
    }
    if (KelPy_PreparePatches(pythonClass, err))
        return false;
    PyObject *names = KelPy_DocVarNames(pythonClass, err);
    if (!names)
        return false;
    if (names != Py_None) {
        NSMutableArray *array = [NSMutableArray array];
        for (Py_ssize_t k = 0; k < PySequence_Fast_GET_SIZE(names); k++) {
            const char *text = PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(names, k));
            if (!text) {
                KelPy_AppendPythonError(err);
                Py_DECREF(names);
                return false;
            }
            [array addObject:[NSString stringWithUTF8String:text]];
        }
        id failure = ZNGuard([&] {
            ZNCVar_Declare(cls, [NSArray arrayWithObject:@"__pyvars__"]);
            ZNCVar_SetLocal(cls, @"__pyvars__", array);
        });
        if (failure) {
            Py_DECREF(names);
            ZNDStr_Append(err, "cannot set the class variable __pyvars__", -1);
            return false;
        }
    }
    Py_DECREF(names);
    if (installNativeRows(cls, err))
        return false;
    ZNCategoryRecord *category = ZNCategory_New(cls, "Bind2Py", KelPy_Lang, KelPy_Lang);
    if (!category) {
        ZNDStr_Append(err, "cannot create category", -1);
        return false;
    }
    if (addClassDict(cls, category, pythonClass, err, true)) {
        ZNCategory_Free(category);
        return false;
    }
    if (ZNCategory_Install(category, err))
        return false;
    if (ZNOpt_Expert == 6) {
        PyObject *repr = PyObject_Repr(pythonClass);
        const char *text = repr ? PyUnicode_AsUTF8(repr) : nullptr;
        ZNLog("BINDING class %s to %s", class_getName(cls), text ? text : "?");
        Py_XDECREF(repr);
        PyErr_Clear();
    }
    KelPy_RegisterBoundClass(cls, pythonClass);
    KelPy_ApplyPatches(pythonClass, cls);
    return true;
}

extern "C" int KelPy_AddMethod(Class cls, ZNCategoryRecord *category, PyObject *callable,
                               const char *prototype, int flags, ZNDStr *err) {
    return addMethod(cls, category, callable, prototype, flags, err);
}

namespace {

// The object that methods are added to: an id, or a Python class's bound
// class; null with a Python error.
bool extendedObject(PyObject *target, id *out) {
    ZNDStrHolder err;
    id object = KelPy_IdForObject(target, err.get());
    if (object == ZNID_FAILED && PyType_Check(target)) {
        // A Python class: its bound class, made when it is a subclass of one.
        ZNDStr_SetLength(err.get(), 0);
        ZNClassInfo *info = KelPy_PythonClassInfo(target, err.get());
        if (!info) {
            KelPy_RaiseErrorStr(err.get());
            return false;
        }
        object = static_cast<id>(info->object);
        if (!object) {
            PyErr_Format(KelPyError, "Python class %s is not bound", pythonName(target));
            return false;
        }
    }
    if (object == ZNID_FAILED) {
        KelPy_RaiseErrorStr(err.get());
        return false;
    }
    if (!object) {
        KelPy_RaiseError("cannot extend nil");
        return false;
    }
    *out = object;
    return true;
}

// The class whose methods change: a class itself, or for an instance a
// hidden subclass of its own ("@Class@address"), made on first use; Nil
// with a Python error.
Class extendedClass(id object) {
    if (class_isMetaClass(object_getClass(object))) {
        Class cls = reinterpret_cast<Class>(object);
        if (class_isMetaClass(cls)) {
            PyErr_SetString(PyExc_TypeError, "cannot add category to meta-class");
            return Nil;
        }
        return cls;
    }
    Class own = object_getClass(object);
    Class real = class_getName(own)[0] == '@' ? class_getSuperclass(own) : own;
    if (own != real)
        return own;
    ZNDStrHolder hidden, message;
    ZNDStr_Appendf(hidden.get(), "@%s@%lx", class_getName(real), (unsigned long)object);
    Class made = ZNClass_Create(real, hidden.c_str(), 0, message.get());
    if (!made) {
        ZNDStrHolder text;
        ZNDStr_VAppend(text.get(), "cannot create instance category: ", message.c_str(), nullptr);
        KelPy_RaiseErrorStr(text.get());
        return Nil;
    }
    ZNClass_Register(made);
    object_setClass(object, made);
    return made;
}

// One item of a protocol list: a protocol's name or a protocol object; nil
// with the reason in `why`.
Protocol *listedProtocol(PyObject *item, ZNDStr *why) {
    if (PyUnicode_Check(item)) {
        const char *text = PyUnicode_AsUTF8(item);
        Protocol *protocol = text ? ZNProtocol_Lookup(Nil, text) : nil;
        if (!protocol)
            ZNDStr_Appendf(why, "no protocol \"%.50s\"", text ? text : "");
        return protocol;
    }
    id value = KelPy_IdForObject(item, why);
    if (value == ZNID_FAILED)
        return nil;
    if (!value)
        ZNDStr_Append(why, "nil protocol in protocol list", -1);
    else if (!ZNId_IsKindOf(value, ZNProtocolClass))
        ZNDStr_Append(why, "not a protocol object in protocol list", -1);
    else
        return static_cast<Protocol *>(value);
    return nil;
}

// A new category of the class with the protocols of the list (None or
// null: none); null with a Python error.
ZNCategoryRecord *newCategory(Class cls, const char *name, PyObject *protocols) {
    ZNCategoryRecord *category =
        ZNCategory_New(cls, name ? name : "PyCategory", KelPy_Lang, KelPy_Lang);
    if (!category) {
        KelPy_RaiseError("cannot create category");
        return nullptr;
    }
    Py_ssize_t n = protocols && protocols != Py_None ? PySequence_Size(protocols) : 0;
    if (n < 0) {
        PyErr_Clear();
        ZNCategory_Free(category);
        PyErr_SetString(PyExc_TypeError, "invalid protocol list");
        return nullptr;
    }
    for (Py_ssize_t k = 0; k < n; k++) {
        PyObject *item = PySequence_GetItem(protocols, k);
        ZNDStrHolder why;
        Protocol *protocol = item ? listedProtocol(item, why.get()) : nil;
        Py_XDECREF(item);
        PyErr_Clear();
        if (!protocol) {
            ZNCategory_Free(category);
            PyErr_Format(PyExc_TypeError, "invalid protocol object in protocol list --- %s",
                         why.c_str());
            return nullptr;
        }
        ZNCategory_AddProtocol(category, protocol, nullptr);
    }
    return category;
}

// Adds the methods of a class's dictionary, a {prototype: callable} dict or
// a list of callables, last first; 1 with the message in `err`.
int addMethodList(Class cls, ZNCategoryRecord *category, PyObject *methods, ZNDStr *err) {
    int failed = 0;
    if (PyType_Check(methods)) {
        failed = addClassDict(cls, category, methods, err, false);
    } else if (PyDict_Check(methods)) {
        PyObject *items = PyDict_Items(methods);
        for (Py_ssize_t k = items ? PyList_GET_SIZE(items) - 1 : -1; k >= 0 && !failed; k--) {
            PyObject *pair = PyList_GET_ITEM(items, k);
            PyObject *key = PyTuple_GET_ITEM(pair, 0);
            const char *prototype = PyUnicode_Check(key) ? PyUnicode_AsUTF8(key) : nullptr;
            if (!prototype) {
                PyErr_Clear();
                ZNDStr_Append(err, "method prototypes must be strings", -1);
                failed = 1;
                break;
            }
            failed = addMethod(cls, category, PyTuple_GET_ITEM(pair, 1), prototype, 1, err);
        }
        Py_XDECREF(items);
    } else if (PyList_Check(methods) || PyTuple_Check(methods)) {
        PyObject *fast = PySequence_Fast(methods, "bad method list");
        for (Py_ssize_t k = fast ? PySequence_Fast_GET_SIZE(fast) - 1 : -1; k >= 0 && !failed; k--)
            failed = addMethod(cls, category, PySequence_Fast_GET_ITEM(fast, k), nullptr, 0, err);
        Py_XDECREF(fast);
    } else {
        ZNDStr_Append(err, "bad method list", -1);
        failed = 1;
    }
    return failed;
}

} // namespace

extern "C" int KelPy_AddMethods(PyObject *target, const char *name, PyObject *methods,
                                PyObject *protocols, int asCategory) {
    KelPy_EnterThread();
    id object;
    if (!extendedObject(target, &object))
        return -1;
    Class cls = extendedClass(object);
    if (!cls)
        return -1;
    ZNCategoryRecord *category = nullptr;
    if (asCategory && !(category = newCategory(cls, name, protocols)))
        return -1;
    ZNDStrHolder err;
    int failed = addMethodList(cls, category, methods, err.get());
    if (!failed && category)
        failed = ZNCategory_Install(category, err.get());
    else if (category)
        ZNCategory_Free(category);
    if (failed) {
        if (!PyErr_Occurred())
            KelPy_RaiseErrorStr(err.get());
        return -1;
    }
    return 0;
}

extern "C" PyObject *KelPy_AddMethodsEntry(PyObject *self, PyObject *args, const char *entry) {
    PyObject *methods = nullptr, *protocols = nullptr;
    const char *name = "PyCategory";
    bool category = strcmp(entry, "category") == 0;
    // (methods), or (name, methods[, protocols]).
    if (PyTuple_GET_SIZE(args) == 1)
        methods = PyTuple_GET_ITEM(args, 0);
    else if (!PyArg_ParseTuple(args, "sO|O", &name, &methods, &protocols))
        return nullptr;
    if (protocols == Py_None)
        protocols = nullptr;
    if (protocols && !PySequence_Check(protocols)) {
        PyErr_SetString(PyExc_TypeError, "protocol list is not a list");
        return nullptr;
    }
    if (KelPy_AddMethods(self, name, methods, protocols, category ? 1 : 0) < 0)
        return nullptr;
    Py_RETURN_NONE;
}
