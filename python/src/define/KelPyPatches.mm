// What a bound Python class gets on the Python side: attributes it lacks
// answered by its Objective-C object, the mapping of instance variables,
// both sides in its repr, its object released when an instance goes, and
// its methods run in the method frame of their defining class.
#include "define/KelPyBindPrivate.h"
#include "dispatch/KelPyCallable.h"
#include "interp/KelPyGuard.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "define/KelPyDefine.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>

#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNMethodContext.h>
#include <KelCore/Bridge/ZNThread.h>

namespace {

/* ---- The method descriptor ---- */

struct BoundFunction {
    PyObject_HEAD PyObject *function;
    Class cls; // the bound class of the defining Python class
    vectorcallfunc vectorcall;
};

KELPY_TYPE_RECORD(sBoundFunctionType)

// The Objective-C object paired with a bound instance (made when missing), or ZNID_FAILED.
id pairedId(PyObject *instance) {
    ZNDStrHolder err;
    id object = KelPy_IdForObject(instance, err.get());
    if (object != ZNID_FAILED)
        return object;
    // A subclass of a bound class becomes a class of its own on first use.
    ZNDStr_SetLength(err.get(), 0);
    ZNClassInfo *info =
        KelPy_PythonClassInfo(reinterpret_cast<PyObject *>(Py_TYPE(instance)), err.get());
    if (!info) {
        KelPy_RaiseErrorStr(err.get());
        return ZNID_FAILED;
    }
    if (!info->object)
        return ZNID_FAILED;
    return KelPy_IdFromValue(instance, err.get());
}

PyObject *boundCall(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    auto *d = reinterpret_cast<BoundFunction *>(self);
    if (PyVectorcall_NARGS(nargsf) >= 1) {
        id object = pairedId(args[0]);
        if (object != ZNID_FAILED && object) {
            ZNMethodContext context(ZNThread_State(), object, d->cls, 0);
            return PyObject_Vectorcall(d->function, args, nargsf, kwnames);
        }
        PyErr_Clear();
    }
    return PyObject_Vectorcall(d->function, args, nargsf, kwnames);
}

/* ---- The method of an instance ---- */

// Python's own bound method of the descriptor, shown with the paired
// object: "[<bound method ...> --> <object>]".  Everything else is the
// method's.
struct InstanceMethod {
    PyObject_HEAD PyObject *method;
    vectorcallfunc vectorcall;
};

KELPY_TYPE_RECORD(sInstanceMethodType)

PyObject *innerOf(PyObject *self) { return reinterpret_cast<InstanceMethod *>(self)->method; }

PyObject *methodCall(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *kwnames) {
    return PyObject_Vectorcall(innerOf(self), args, nargsf, kwnames);
}

PyObject *methodRepr(PyObject *self) {
    PyObject *inner = innerOf(self);
    PyObject *text = PyObject_Repr(inner);
    if (!text)
        return nullptr;
    id object = KelPy_IdForObject(PyMethod_GET_SELF(inner), nullptr);
    if (object == ZNID_FAILED || !object) {
        PyErr_Clear();
        return text;
    }
    ZNDStrHolder out;
    const char *own = PyUnicode_AsUTF8(text);
    ZNDStr_Appendf(out.get(), "[%s --> ", own ? own : "?");
    KelPyObject_Describe(object, out.get());
    ZNDStr_Append(out.get(), "]", 1);
    Py_DECREF(text);
    return PyUnicode_FromString(out.c_str());
}

PyObject *methodAttr(PyObject *self, PyObject *name) {
    return PyObject_GetAttr(innerOf(self), name);
}

PyObject *methodCompare(PyObject *self, PyObject *other, int op) {
    if (!Py_IS_TYPE(other, &sInstanceMethodType))
        Py_RETURN_NOTIMPLEMENTED;
    return PyObject_RichCompare(innerOf(self), innerOf(other), op);
}

Py_hash_t methodHash(PyObject *self) { return PyObject_Hash(innerOf(self)); }

void methodDealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(reinterpret_cast<InstanceMethod *>(self)->method);
    PyObject_GC_Del(self);
}

int methodTraverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(innerOf(self));
    return 0;
}

PyDoc_STRVAR(kInstanceMethodDoc,
             "A method of an instance paired with an Objective-C object: Python's\n"
             "bound method, whose repr shows the paired object too.");

int readyMethodType() {
    if (sInstanceMethodType.tp_flags & Py_TPFLAGS_READY)
        return 0;
    sInstanceMethodType.tp_name = "KelPy.InstanceMethod";
    sInstanceMethodType.tp_doc = kInstanceMethodDoc;
    sInstanceMethodType.tp_basicsize = sizeof(InstanceMethod);
    sInstanceMethodType.tp_flags =
        Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL;
    sInstanceMethodType.tp_vectorcall_offset = offsetof(InstanceMethod, vectorcall);
    sInstanceMethodType.tp_call = PyVectorcall_Call;
    sInstanceMethodType.tp_dealloc = methodDealloc;
    sInstanceMethodType.tp_traverse = methodTraverse;
    sInstanceMethodType.tp_getattro = methodAttr;
    sInstanceMethodType.tp_repr = methodRepr;
    sInstanceMethodType.tp_richcompare = methodCompare;
    sInstanceMethodType.tp_hash = methodHash;
    return PyType_Ready(&sInstanceMethodType);
}

PyObject *boundGet(PyObject *self, PyObject *object, PyObject *) {
    if (!object || object == Py_None)
        return Py_NewRef(self);
    PyObject *inner = PyMethod_New(self, object);
    if (!inner)
        return nullptr;
    auto *m = PyObject_GC_New(InstanceMethod, &sInstanceMethodType);
    if (!m) {
        Py_DECREF(inner);
        return nullptr;
    }
    m->method = inner;
    m->vectorcall = methodCall;
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject *>(m);
}

void boundDealloc(PyObject *self) {
    PyObject_GC_UnTrack(self);
    Py_CLEAR(reinterpret_cast<BoundFunction *>(self)->function);
    PyObject_GC_Del(self);
}

int boundTraverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(reinterpret_cast<BoundFunction *>(self)->function);
    return 0;
}

PyObject *boundAttr(PyObject *self, PyObject *name) {
    PyObject *found = PyObject_GenericGetAttr(self, name);
    if (found || !PyErr_ExceptionMatches(PyExc_AttributeError))
        return found;
    PyErr_Clear();
    // __name__, __doc__, __qualname__, __module__, ...: the function's.
    return PyObject_GetAttr(reinterpret_cast<BoundFunction *>(self)->function, name);
}

PyObject *boundWrapped(PyObject *self, void *) {
    return Py_NewRef(reinterpret_cast<BoundFunction *>(self)->function);
}

PyObject *boundRepr(PyObject *self) {
    return PyObject_Repr(reinterpret_cast<BoundFunction *>(self)->function);
}

// The function's documentation string, which help() shows and which may
// declare the method's types.
PyObject *boundDoc(PyObject *self, void *) {
    return PyObject_GetAttrString(reinterpret_cast<BoundFunction *>(self)->function, "__doc__");
}

PyDoc_STRVAR(kBoundWrappedDoc, "The Python function that the method runs.");
PyDoc_STRVAR(kBoundDocDoc, "The function's documentation string.");
PyDoc_STRVAR(kBoundFunctionDoc,
             "A function of a Python class bound to an Objective-C class: calling it\n"
             "runs the function as a method of the paired object, so that KelPy.super\n"
             "and KelPy.ex work inside it.  __wrapped__ is the function.");

PyGetSetDef kBoundGetSet[] = {
    {"__wrapped__", boundWrapped, nullptr, kBoundWrappedDoc, nullptr},
    {"__doc__", boundDoc, nullptr, kBoundDocDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

int readyBoundType() {
    if (sBoundFunctionType.tp_flags & Py_TPFLAGS_READY)
        return 0;
    sBoundFunctionType.tp_name = "KelPy.BoundFunction";
    sBoundFunctionType.tp_doc = kBoundFunctionDoc;
    sBoundFunctionType.tp_basicsize = sizeof(BoundFunction);
    sBoundFunctionType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC |
                                  Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR;
    sBoundFunctionType.tp_vectorcall_offset = offsetof(BoundFunction, vectorcall);
    sBoundFunctionType.tp_call = PyVectorcall_Call;
    sBoundFunctionType.tp_descr_get = boundGet;
    sBoundFunctionType.tp_dealloc = boundDealloc;
    sBoundFunctionType.tp_traverse = boundTraverse;
    sBoundFunctionType.tp_getattro = boundAttr;
    sBoundFunctionType.tp_getset = kBoundGetSet;
    sBoundFunctionType.tp_repr = boundRepr;
    return PyType_Ready(&sBoundFunctionType);
}

PyObject *newBoundFunction(PyObject *function, Class cls) {
    auto *d = PyObject_GC_New(BoundFunction, &sBoundFunctionType);
    if (!d)
        return nullptr;
    d->function = Py_NewRef(function);
    d->cls = cls;
    d->vectorcall = boundCall;
    PyObject_GC_Track(d);
    return reinterpret_cast<PyObject *>(d);
}

/* ---- Instance slots of a bound class ---- */

const char *const kSavedGetAttr = "_KelPy__getattr__";
const char *const kSavedRepr = "_KelPy__repr__";

PyObject *instanceGetAttr(PyObject *self, PyObject *name) {
    PyObject *savedName = PyUnicode_InternFromString(kSavedGetAttr);
    PyObject *saved = savedName ? _PyType_Lookup(Py_TYPE(self), savedName) : nullptr;
    Py_XDECREF(savedName);
    if (saved) {
        PyObject *found = PyObject_CallFunctionObjArgs(saved, self, name, nullptr);
        if (found || !PyErr_ExceptionMatches(PyExc_AttributeError))
            return found;
        PyErr_Clear();
    }
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    if (!text) {
        PyErr_SetString(PyExc_TypeError, "not a string");
        return nullptr;
    }
    size_t length = strlen(text);
    // Python's special names never become messages.
    if (length > 5 && strncmp(text, "__", 2) == 0 && strcmp(text + length - 2, "__") == 0 &&
        strcmp(text, "__iv__") != 0 && strcmp(text, "__xv__") != 0) {
        PyErr_SetObject(PyExc_AttributeError, name);
        return nullptr;
    }
    id object = pairedId(self);
    if (object == ZNID_FAILED) {
        if (!PyErr_Occurred())
            PyErr_Format(PyExc_AttributeError, "'%.100s' object has no attribute '%.400s'",
                         Py_TYPE(self)->tp_name, text);
        return nullptr;
    }
    return KelPyObject_GetAttr(self, name);
}

// Python reads the attributes of a class with a __getattr__ through a hook
// that looks __getattribute__ and __getattr__ up again at every read.
// While they are object's own and ours, a read is the generic one and, for
// a name the instance lacks, ours: the same steps without the look-ups.
// Assigning either name on the class or a base gives the class Python's
// hook back.
PyObject *instanceGetAttro(PyObject *self, PyObject *name) {
    PyObject *found = _PyObject_GenericGetAttrWithDict(self, name, nullptr, 1);
    if (found || PyErr_Occurred())
        return found;
    return instanceGetAttr(self, name);
}

PyObject *instanceRepr(PyObject *self, PyObject *) {
    PyObject *savedName = PyUnicode_InternFromString(kSavedRepr);
    PyObject *saved = savedName ? _PyType_Lookup(Py_TYPE(self), savedName) : nullptr;
    Py_XDECREF(savedName);
    PyObject *text = saved ? PyObject_CallOneArg(saved, self) : PyBaseObject_Type.tp_repr(self);
    if (!text)
        return nullptr;
    id object = KelPy_IdForObject(self, nullptr);
    if (object == ZNID_FAILED || !object) {
        PyErr_Clear();
        return text;
    }
    ZNDStrHolder out;
    const char *own = PyUnicode_AsUTF8(text);
    ZNDStr_Appendf(out.get(), "{%s=", own ? own : "?");
    KelPyObject_Describe(object, out.get());
    ZNDStr_Append(out.get(), "}", 1);
    Py_DECREF(text);
    return PyUnicode_FromString(out.c_str());
}

// The instance-variable mapping of the paired object.
PyMappingMethods *wrapperMapping() { return KelPyObject_Type.tp_as_mapping; }

bool paired(PyObject *self) {
    id object = pairedId(self);
    if (object == ZNID_FAILED) {
        if (!PyErr_Occurred())
            KelPy_RaiseError("instance is not paired with an object");
        return false;
    }
    return true;
}

PyObject *instanceLen(PyObject *self, PyObject *) {
    if (!paired(self))
        return nullptr;
    Py_ssize_t n = wrapperMapping()->mp_length(self);
    return n < 0 ? nullptr : PyLong_FromSsize_t(n);
}

PyObject *instanceGetItem(PyObject *self, PyObject *key) {
    return paired(self) ? wrapperMapping()->mp_subscript(self, key) : nullptr;
}

PyObject *instanceSetItem(PyObject *self, PyObject *args) {
    PyObject *key, *value;
    if (!PyArg_ParseTuple(args, "OO:__setitem__", &key, &value) || !paired(self))
        return nullptr;
    if (wrapperMapping()->mp_ass_subscript(self, key, value) < 0)
        return nullptr;
    Py_RETURN_NONE;
}

// A Python subclass of a bound class is bound when it is defined, so that
// its methods run in their frame from the first call.
PyObject *subclassDefined(PyObject *cls, PyObject *args, PyObject *keywords) {
    if ((args && PyTuple_GET_SIZE(args)) || (keywords && PyDict_GET_SIZE(keywords))) {
        PyErr_SetString(PyExc_TypeError, "__init_subclass__() takes no arguments");
        return nullptr;
    }
    ZNDStrHolder err;
    // A failure is reported where the class is first used.
    if (!KelPy_PythonClassInfo(cls, err.get()))
        PyErr_Clear();
    Py_RETURN_NONE;
}

PyDoc_STRVAR(kGetAttrDoc, "__getattr__($self, name, /)\n--\n\n"
                          "A name the instance does not have is a message to its paired object\n"
                          "(the class's own __getattr__, if any, is asked first).");
PyDoc_STRVAR(kReprDoc, "__repr__($self, /)\n--\n\n"
                       "The instance's own repr and its object's: {<repr>=<object>}.");
PyDoc_STRVAR(kLenDoc, "__len__($self, /)\n--\n\n"
                      "The number of the paired object's instance variables.");
PyDoc_STRVAR(kGetItemDoc, "__getitem__($self, name, /)\n--\n\n"
                          "The paired object's instance variable called name.");
PyDoc_STRVAR(kSetItemDoc, "__setitem__($self, name, value, /)\n--\n\n"
                          "Sets the paired object's instance variable called name.");
PyDoc_STRVAR(kSubclassDoc, "__init_subclass__($type, /)\n--\n\n"
                           "Binds a Python subclass of a bound class when it is defined: it\n"
                           "becomes an Objective-C subclass.");
PyDoc_STRVAR(kGoneDoc, "Releases the object of an instance that Python has freed.");

PyMethodDef kGetAttr = {"__getattr__", instanceGetAttr, METH_O, kGetAttrDoc};
PyMethodDef kRepr = {"__repr__", instanceRepr, METH_NOARGS, kReprDoc};
PyMethodDef kLen = {"__len__", instanceLen, METH_NOARGS, kLenDoc};
PyMethodDef kGetItem = {"__getitem__", instanceGetItem, METH_O, kGetItemDoc};
PyMethodDef kSetItem = {"__setitem__", instanceSetItem, METH_VARARGS, kSetItemDoc};
PyMethodDef kSubclass = {
    "__init_subclass__",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(subclassDefined)),
    METH_VARARGS | METH_KEYWORDS | METH_CLASS, kSubclassDoc};

bool isOurs(PyObject *value, PyMethodDef *def) {
    return value && Py_IS_TYPE(value, &PyMethodDescr_Type) &&
           reinterpret_cast<PyMethodDescrObject *>(value)->d_method == def;
}

// Puts `def` on the class unless it (or a base) has its own or ours already.
void patchSlot(PyObject *type, PyMethodDef *def, const char *savedName, bool keepOwn) {
    PyObject *name = PyUnicode_InternFromString(def->ml_name);
    if (!name)
        return;
    PyObject *current = _PyType_Lookup(reinterpret_cast<PyTypeObject *>(type), name);
    bool inherited = current && current == _PyType_Lookup(&PyBaseObject_Type, name);
    if (isOurs(current, def) || (keepOwn && current && !inherited)) {
        Py_DECREF(name);
        return;
    }
    if (savedName && current && !(inherited && !strcmp(def->ml_name, "__getattr__")))
        PyObject_SetAttrString(type, savedName, current);
    PyObject *descriptor = PyDescr_NewMethod(reinterpret_cast<PyTypeObject *>(type), def);
    if (descriptor)
        PyObject_SetAttr(type, name, descriptor);
    Py_XDECREF(descriptor);
    Py_DECREF(name);
    PyErr_Clear();
}

// Gives `type` instanceGetAttro when its reads would come to the same.
void readAttributesDirectly(PyTypeObject *type) {
    PyObject *getAttribute = PyUnicode_InternFromString("__getattribute__");
    PyObject *getAttr = PyUnicode_InternFromString("__getattr__");
    PyObject *own = getAttribute ? _PyType_Lookup(type, getAttribute) : nullptr;
    bool generic = !own || (Py_IS_TYPE(own, &PyWrapperDescr_Type) &&
                            reinterpret_cast<PyWrapperDescrObject *>(own)->d_wrapped ==
                                reinterpret_cast<void *>(PyObject_GenericGetAttr));
    if (generic && getAttr && isOurs(_PyType_Lookup(type, getAttr), &kGetAttr)) {
        type->tp_getattro = instanceGetAttro;
        PyType_Modified(type);
    }
    Py_XDECREF(getAttribute);
    Py_XDECREF(getAttr);
    PyErr_Clear();
}

/* ---- Instances released with their objects ---- */

// address -> weak reference, whose callback unpairs and releases the object.
PyObject *sWatched;

PyObject *instanceGone(PyObject *key, PyObject *) {
    auto *address = static_cast<PyObject *>(PyLong_AsVoidPtr(key));
    id object = KelPy_Unbind(address);
    if (sWatched && PyDict_DelItem(sWatched, key) < 0)
        PyErr_Clear();
    if (object != ZNID_FAILED && object) {
        KelPyGuard guarded;
        id failure = guarded.run([&] { [object release]; });
        if (failure)
            KelPy_LogWarning("releasing the object of a freed instance raised");
    }
    Py_RETURN_NONE;
}

PyMethodDef kGone = {"_instance_gone", instanceGone, METH_O, kGoneDoc};

/* ---- The metaclass: the class side of a bound class ---- */

Class boundClassOf(PyObject *pythonClass) {
    ZNClassInfo *info = ZNLang_ClassInfo(KelPy_Lang, 2, pythonClass);
    return info ? static_cast<Class>(info->object) : Nil;
}

PyObject *metaGetAttr(PyObject *self, PyObject *name) {
    PyObject *found = PyType_Type.tp_getattro(self, name);
    if (found || !PyErr_ExceptionMatches(PyExc_AttributeError))
        return found;
    const char *text = PyUnicode_Check(name) ? PyUnicode_AsUTF8(name) : nullptr;
    Class cls = boundClassOf(self);
    if (!text || !cls || (text[0] == '_' && text[1] == '_'))
        return nullptr;
    PyErr_Clear();
    // A class-side message to the bound class.
    return KelPyMethod_NewNamed(self, Nil, name, 0);
}

PyObject *metaRepr(PyObject *self) {
    PyObject *text = PyType_Type.tp_repr(self);
    Class cls = text ? boundClassOf(self) : Nil;
    if (!cls)
        return text;
    ZNDStrHolder out;
    const char *own = PyUnicode_AsUTF8(text);
    ZNDStr_Appendf(out.get(), "{%s=", own ? own : "?");
    KelPyObject_Describe(reinterpret_cast<id>(cls), out.get());
    ZNDStr_Append(out.get(), "}", 1);
    Py_DECREF(text);
    return PyUnicode_FromString(out.c_str());
}

PyType_Slot kMetaSlots[] = {
    {Py_tp_getattro, reinterpret_cast<void *>(metaGetAttr)},
    {Py_tp_repr, reinterpret_cast<void *>(metaRepr)},
    {Py_tp_doc,
     const_cast<char *>("Metaclass of Python classes bound to Objective-C classes: class-side\n"
                        "messages by attribute (Counter.alloc() for a class Counter made with\n"
                        "metaclass=KelPy.BoundType and bound by subclass or class_bind), and\n"
                        "both sides in the repr.")},
    {0, nullptr},
};

} // namespace

extern "C" PyObject *KelPy_NewBoundType(void) {
    PyType_Spec spec = {"KelPy.BoundType", 0, 0, Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE,
                        kMetaSlots};
    PyObject *bases = PyTuple_Pack(1, reinterpret_cast<PyObject *>(&PyType_Type));
    PyObject *type = bases ? PyType_FromSpecWithBases(&spec, bases) : nullptr;
    Py_XDECREF(bases);
    return type;
}

extern "C" int KelPy_IsMethodDescriptor(PyObject *value) {
    return value && Py_IS_TYPE(value, &sBoundFunctionType);
}

extern "C" PyObject *KelPy_DescriptorFunction(PyObject *value) {
    return reinterpret_cast<BoundFunction *>(value)->function;
}

extern "C" int KelPy_PreparePatches(PyObject *pythonClass, ZNDStr *err) {
    auto *type = reinterpret_cast<PyTypeObject *>(pythonClass);
    if (!type->tp_weaklistoffset) {
        ZNDStr_Appendf(err,
                       "cannot bind Python class %s: its instances take no weak references "
                       "(give its __slots__ a __weakref__)",
                       type->tp_name);
        return 1;
    }
    if (!(type->tp_flags & Py_TPFLAGS_HEAPTYPE)) {
        ZNDStr_Appendf(err, "cannot bind the built-in type %s", type->tp_name);
        return 1;
    }
    if (readyBoundType() < 0 || readyMethodType() < 0) {
        PyErr_Clear();
        ZNDStr_Append(err, "cannot ready the method descriptor type", -1);
        return 1;
    }
    return 0;
}

extern "C" void KelPy_ApplyPatches(PyObject *pythonClass, Class cls) {
    auto *type = reinterpret_cast<PyTypeObject *>(pythonClass);
    PyObject *items = PyDict_Items(type->tp_dict);
    for (Py_ssize_t k = 0; items && k < PyList_GET_SIZE(items); k++) {
        PyObject *pair = PyList_GET_ITEM(items, k);
        PyObject *value = PyTuple_GET_ITEM(pair, 1);
        if (!PyFunction_Check(value))
            continue;
        if (PyObject *descriptor = newBoundFunction(value, cls)) {
            PyObject_SetAttr(pythonClass, PyTuple_GET_ITEM(pair, 0), descriptor);
            Py_DECREF(descriptor);
        }
    }
    Py_XDECREF(items);
    PyErr_Clear();
    patchSlot(pythonClass, &kGetAttr, kSavedGetAttr, false);
    patchSlot(pythonClass, &kRepr, kSavedRepr, false);
    // A class that maps on its own keeps its methods.
    patchSlot(pythonClass, &kLen, nullptr, true);
    patchSlot(pythonClass, &kGetItem, nullptr, true);
    patchSlot(pythonClass, &kSetItem, nullptr, true);
    PyObject *name = PyUnicode_InternFromString("__init_subclass__");
    PyObject *own = name ? _PyType_Lookup(type, name) : nullptr;
    bool stock = own && own == _PyType_Lookup(&PyBaseObject_Type, name);
    if (stock) {
        if (PyObject *method = PyDescr_NewClassMethod(type, &kSubclass)) {
            PyObject_SetAttr(pythonClass, name, method);
            Py_DECREF(method);
        }
    }
    Py_XDECREF(name);
    PyErr_Clear();
    readAttributesDirectly(type);
}

extern "C" void KelPy_WatchInstance(PyObject *instance) {
    if (!sWatched && !(sWatched = PyDict_New()))
        return;
    PyObject *key = PyLong_FromVoidPtr(instance);
    PyObject *callback = key ? PyCFunction_New(&kGone, key) : nullptr;
    PyObject *ref = callback ? PyWeakref_NewRef(instance, callback) : nullptr;
    if (ref)
        PyDict_SetItem(sWatched, key, ref);
    Py_XDECREF(ref);
    Py_XDECREF(callback);
    Py_XDECREF(key);
    PyErr_Clear();
}
