// Method objects: o.name is a bound message that remembers its target, the
// name and, for super and ex sends, the class and definition index; calling
// it picks the selector for the number of arguments and sends.
#include "cdata/KelPyCDatumPrivate.h"
#include "interp/KelPyPrivate.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"
#include "info/KelPyInfo.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/ZNType.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

enum {
    kRaw = 1,
    kWrapperTarget = 2, // the target is a wrapper (a revived object's is)
};

struct MethodObject {
    PyObject_HEAD vectorcallfunc vectorcall;
    PyObject *target; // owned, or null for a C function
    Class cls;
    const char *name;     // owned, or the text of nameObject
    PyObject *nameObject; // the attribute name as Python gave it (interned), or null
    SEL selector;         // for a known count, cached
    SEL loose;            // for an unknown count
    int index;
    char *signature;
    unsigned flags;
    // While kept for the next o.name of its wrapper (see keptSlot): the
    // wrapper's address and type (the wrapper itself is not held); and the
    // selector its last call chose, with that call's argument count and
    // receiver class.
    PyObject *keptTarget;
    PyTypeObject *keptType;
    Class keptClass;
    SEL keptSelector;
    Py_ssize_t keptCount;
};

MethodObject *asMethod(PyObject *self) { return reinterpret_cast<MethodObject *>(self); }

const char *classPrefix(Class cls) { return cls && class_isMetaClass(cls) ? "#" : ""; }

SEL knownSelector(MethodObject *m) { return m->selector ? m->selector : m->loose; }

// Selectors already chosen for an attribute name (compared by identity: the
// names of Python code are interned), a receiver class and a count, so that
// the method objects Python makes for each o.name(...) skip the mapping.
// Used with the GIL held.
struct SelectorCacheEntry {
    Class cls;
    PyObject *name; // owned
    Py_ssize_t count;
    SEL selector;
};
SelectorCacheEntry sSelectorCache[256];

SelectorCacheEntry &cacheSlot(Class cls, PyObject *name, Py_ssize_t count) {
    uintptr_t key = ((uintptr_t)cls >> 4) ^ ((uintptr_t)name >> 4) ^ (uintptr_t)count * 31;
    return sSelectorCache[(key ^ (key >> 8)) & 255];
}

SEL selectorForCount(PyObject *self, MethodObject *m, id receiver, Py_ssize_t count) {
    Class cls = receiver ? object_getClass(receiver) : Nil;
    if (m->nameObject && cls) {
        SelectorCacheEntry &entry = cacheSlot(cls, m->nameObject, count);
        if (entry.cls == cls && entry.name == m->nameObject && entry.count == count) {
            m->selector = entry.selector;
            return entry.selector;
        }
        SEL sel = KelPyMethod_Selector(self, (int)count);
        if (sel) {
            Py_INCREF(m->nameObject);
            Py_XSETREF(entry.name, m->nameObject);
            entry.cls = cls;
            entry.count = count;
            entry.selector = sel;
        }
        return sel;
    }
    return KelPyMethod_Selector(self, (int)count);
}

SEL selectorForCall(PyObject *self, MethodObject *m, id receiver, Py_ssize_t count) {
    if (m->selector)
        return m->selector;
    // What the kept object's last call chose, for the same count and class
    // (what the choice depends on).
    Class cls = receiver ? object_getClass(receiver) : Nil;
    if (m->keptSelector && m->keptCount == count && cls && cls == m->keptClass) {
        m->selector = m->keptSelector;
        return m->selector;
    }
    SEL sel = selectorForCount(self, m, receiver, count);
    m->keptSelector = sel;
    m->keptCount = count;
    m->keptClass = cls;
    return sel;
}

// The id of the target (nil when there is none), or ZNID_FAILED with the
// reason in `err`.
id targetId(MethodObject *m, ZNDStr *err) {
    if ((m->flags & kWrapperTarget) && m->target) {
        intptr_t word = __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(m->target)->idWord,
                                        __ATOMIC_RELAXED);
        if (!(word & 3)) // every bad word has a low bit set
            return reinterpret_cast<id>(word);
    }
    return m->target ? KelPy_IdForObject(m->target, err) : nil;
}

const char *signatureOf(MethodObject *m) {
    if (m->signature || (!m->target && !m->cls))
        return m->signature;
    SEL sel = KelPyMethod_Selector(reinterpret_cast<PyObject *>(m), -1);
    if (!sel) {
        PyErr_Clear();
        return nullptr;
    }
    ZNDStrHolder err;
    id object = targetId(m, err.get());
    if (object == ZNID_FAILED)
        return nullptr;
    Class cls = m->cls;
    if (object && cls && !ZNId_IsKindOf(object, cls))
        object = nil; // by class alone
    if (!object && !cls)
        return nullptr;
    ZNMethodDesc buffer;
    ZNMethodDesc *desc = ZNSend_FindMethod(object, &cls, sel, nullptr, &buffer, nullptr, err.get());
    if (desc && desc->types)
        m->signature = strdup(desc->types);
    return m->signature;
}

PyObject *newString(const char *text) { return PyUnicode_FromString(text ? text : ""); }

// The types of a signature without their offsets: return type first.
PyObject *typeTexts(const char *signature, bool argumentsOnly) {
    PyObject *list = PyList_New(0);
    if (!list)
        return nullptr;
    bool first = true;
    for (const char *p = signature; *p;) {
        const char *end = ZNType_Skip(p);
        if (end == p)
            break;
        if (!(first && argumentsOnly)) {
            PyObject *text = PyUnicode_FromStringAndSize(p, end - p);
            if (!text || PyList_Append(list, text) < 0) {
                Py_XDECREF(text);
                Py_DECREF(list);
                return nullptr;
            }
            Py_DECREF(text);
        }
        first = false;
        p = ZNType_SkipOffset(end);
    }
    return list;
}

// A C-function call object: the registry's function of the name.
PyObject *callCFunction(MethodObject *m, PyObject *const *args, Py_ssize_t n) {
    ZNDStrHolder err;
    ZNCFunEntry *entry = ZNCFun_LookupFunction(m->name, 1, err.get());
    if (!entry) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    if (!entry->address) {
        PyErr_Format(KelPyError, "function '%s' is NULL", m->name);
        return nullptr;
    }
    PyObject *tuple = PyTuple_New(n);
    if (!tuple)
        return nullptr;
    for (Py_ssize_t k = 0; k < n; k++)
        PyTuple_SET_ITEM(tuple, k, Py_NewRef(args[k]));
    id exception = nil;
    PyObject *result = KelPy_CallCFunction(entry, tuple, err.get(), &exception, m->flags & kRaw);
    Py_DECREF(tuple);
    return result ? result : KelPy_RaiseSendFailure(err.get(), exception);
}

PyObject *call(PyObject *self, PyObject *const *args, size_t nargsf, PyObject *keywords) {
    MethodObject *m = asMethod(self);
    KelPy_EnterThread();
    Py_ssize_t n = PyVectorcall_NARGS(nargsf);
    if (keywords && PyTuple_GET_SIZE(keywords)) {
        PyErr_SetString(PyExc_TypeError, "messages take no keyword arguments");
        return nullptr;
    }
    if (!m->target && !m->cls)
        return callCFunction(m, args, n);
    ZNDStrHolder err;
    id receiver = targetId(m, err.get());
    if (receiver == ZNID_FAILED) {
        ZNDStrHolder text;
        ZNDStr_VAppend(text.get(), "illegal target: ", err.c_str(), nullptr);
        KelPy_RaiseErrorStr(text.get());
        return nullptr;
    }
    SEL sel = selectorForCall(self, m, receiver, n);
    if (!sel)
        return nullptr;
    id exception = nil;
    PyObject *result = KelPy_SendItems(receiver, m->cls, sel, m->index, args, n, err.get(),
                                       &exception, m->flags & kRaw);
    return result ? result : KelPy_RaiseSendFailure(err.get(), exception);
}

PyObject *callTuple(PyObject *self, PyObject *args, PyObject *keywords) {
    if (keywords && PyDict_GET_SIZE(keywords)) {
        PyErr_SetString(PyExc_TypeError, "messages take no keyword arguments");
        return nullptr;
    }
    return call(self, &PyTuple_GET_ITEM(args, 0), (size_t)PyTuple_GET_SIZE(args), nullptr);
}

int traverse(PyObject *self, visitproc visit, void *arg) {
    Py_VISIT(asMethod(self)->target);
    return 0;
}

int clear(PyObject *self) {
    Py_CLEAR(asMethod(self)->target);
    return 0;
}

// Method objects live for one o.name(...) as a rule: a few freed ones are
// kept for the next, which saves their allocation and the collector's
// count of new objects.  Used with the GIL held.
constexpr int kFreeLimit = 16;
MethodObject *sFree[kFreeLimit];
int sFreeCount = 0;

void release(MethodObject *m) {
    if (sFreeCount < kFreeLimit) {
        sFree[sFreeCount++] = m;
        return;
    }
    PyObject_GC_Del(reinterpret_cast<PyObject *>(m));
}

// The method object of o.name on a wrapper, once Python let go of it, is
// kept by wrapper and name for the next o.name: that one takes it again
// with its name and, while its receiver is of the same class, the
// selector it chose, in place of a new object and a selector look-up.  A kept object holds its name, not its wrapper, so a wrapper
// found at its address may be another: one of another type (whose own
// methods differ), or of another object, takes nothing it kept.  Used with
// the GIL held.
constexpr int kKept = 64;
MethodObject *sKept[kKept];

MethodObject *&keptSlot(PyObject *target, PyObject *name) {
    uintptr_t key = ((uintptr_t)target >> 5) ^ ((uintptr_t)name >> 4) * 7;
    return sKept[(key ^ (key >> 6)) & (kKept - 1)];
}

// Whether the method object is the plain o.name of a wrapper.
bool keepable(MethodObject *m) {
    return m->target && m->nameObject && !m->cls && !m->index &&
           ((m->flags & kWrapperTarget) || KelPyObject_Check(m->target)) &&
           !KelPy_PythonFinalized();
}

void dealloc(PyObject *self) {
    MethodObject *m = asMethod(self);
    PyObject_GC_UnTrack(self);
    bool keep = keepable(m);
    if (keep) {
        m->keptTarget = m->target;
        m->keptType = Py_TYPE(m->target);
    }
    // What goes with the wrapper may free other method objects.
    Py_CLEAR(m->target);
    if (m->signature) {
        free(m->signature);
        m->signature = nullptr;
    }
    if (keep) {
        MethodObject *&slot = keptSlot(m->keptTarget, m->nameObject);
        MethodObject *old = slot;
        slot = m;
        if (old) {
            Py_CLEAR(old->nameObject);
            old->name = nullptr;
            release(old);
        }
        return;
    }
    if (!m->nameObject)
        free(const_cast<char *>(m->name));
    m->name = nullptr;
    Py_CLEAR(m->nameObject);
    release(m);
}

PyObject *repr(PyObject *self) {
    MethodObject *m = asMethod(self);
    std::string text;
    if (!m->target && !m->cls) {
        text = std::string(KelPy_ModulePrefix("CFun")) + "CFun." + m->name + "(...)";
        return PyUnicode_FromStringAndSize(text.data(), (Py_ssize_t)text.size());
    }
    if (m->target) {
        ZNDStrHolder printed;
        if (KelPy_AppendStr(printed.get(), m->target, 0) < 0)
            return nullptr;
        text = printed.c_str();
    }
    text += '.';
    const char *className = m->cls ? class_getName(m->cls) : "Nil";
    if (m->selector) {
        const char *sel = sel_getName(m->selector);
        if (!m->cls)
            text += std::string("msg_send('") + sel + "', ...)";
        else if (m->index == 0)
            text += std::string("msg_send_super(") + classPrefix(m->cls) + className + ",'" + sel +
                    "', ...)";
        else
            text += std::string("msg_send_ex(") + classPrefix(m->cls) + className + "," +
                    std::to_string(-m->index) + ",'" + sel + "', ...)";
    } else {
        if (m->cls) {
            text += std::string(classPrefix(m->cls)) + className + "::";
            if (m->index)
                text += std::to_string(-m->index) + "::";
        }
        text += m->name;
        text += "(...)";
    }
    return PyUnicode_FromStringAndSize(text.data(), (Py_ssize_t)text.size());
}

const char kMembers[] = "action argumentCount argumentTypes returnType signature target "
                        "targetClass types __doc__ __methods__ __name__ __self__";

bool is(const char *text, std::initializer_list<const char *> names) {
    for (const char *name : names)
        if (strcmp(text, name) == 0)
            return true;
    return false;
}

PyObject *getAttr(PyObject *self, PyObject *nameObject) {
    MethodObject *m = asMethod(self);
    const char *name = PyUnicode_AsUTF8(nameObject);
    if (!name)
        return nullptr;
    if (strcmp(name, "__RAW__") == 0) {
        m->flags |= kRaw;
        Py_INCREF(self);
        return self;
    }
    if (is(name, {"action", "name", "__name__", "_cmd", "SEL"})) {
        if (!m->target)
            return newString(m->name);
        SEL sel = KelPyMethod_Selector(self, -1);
        return sel ? newString(sel_getName(sel)) : nullptr;
    }
    if (is(name, {"target", "__self__"})) {
        PyObject *target = m->target ? m->target : Py_None;
        Py_INCREF(target);
        return target;
    }
    if (strcmp(name, "targetClass") == 0)
        return KelPy_ValueFromIdOrError((id)m->cls);
    if (is(name, {"types", "argumentTypes", "returnType", "signature"})) {
        const char *signature = signatureOf(m);
        if (!signature)
            Py_RETURN_NONE;
        if (strcmp(name, "signature") == 0)
            return newString(signature);
        if (strcmp(name, "types") == 0)
            return KelPy_MethodTypes(signature);
        PyObject *list = typeTexts(signature, strcmp(name, "argumentTypes") == 0);
        if (!list || strcmp(name, "argumentTypes") == 0)
            return list;
        PyObject *first = PyList_GET_SIZE(list) ? PyList_GET_ITEM(list, 0) : Py_None;
        Py_INCREF(first);
        Py_DECREF(list);
        return first;
    }
    if (is(name, {"argumentCount", "argc"})) {
        if (const char *signature = signatureOf(m))
            return PyLong_FromLong(ZNType_CountTypes(signature) - 1);
        SEL sel = knownSelector(m);
        if (!sel)
            Py_RETURN_NONE;
        return PyLong_FromLong(ZNSel_ArgCount(sel) + 2);
    }
    if (strcmp(name, "__doc__") == 0)
        return newString("KelPy method");
    if (strcmp(name, "__members__") == 0)
        return KelPy_SplitWords(kMembers, 0, ' ');
    if (strcmp(name, "__methods__") == 0)
        return PyList_New(0);
    if (strcmp(name, "__class__") == 0) {
        Py_INCREF(Py_TYPE(self));
        return reinterpret_cast<PyObject *>(Py_TYPE(self));
    }
    PyErr_SetObject(PyExc_AttributeError, nameObject);
    return nullptr;
}

int setAttr(PyObject *self, PyObject *nameObject, PyObject *value) {
    MethodObject *m = asMethod(self);
    const char *name = PyUnicode_AsUTF8(nameObject);
    if (!name)
        return -1;
    if (!is(name, {"argumentCount", "argc"}) || !value) {
        PyErr_SetObject(PyExc_AttributeError, nameObject);
        return -1;
    }
    PyObject *number = PyNumber_Long(value);
    if (!number)
        return -1;
    long count = PyLong_AsLong(number);
    Py_DECREF(number);
    if (count == -1 && PyErr_Occurred())
        return -1;
    if (!m->target || strchr(m->name, ':')) {
        KelPy_RaiseError("cannot set argument count");
        return -1;
    }
    if (count >= 0 && (count < 2 || count > 20)) {
        PyErr_SetString(PyExc_ValueError, "invalid argument count");
        return -1;
    }
    m->selector = m->loose = nullptr;
    free(m->signature);
    m->signature = nullptr;
    return KelPyMethod_Selector(self, count < 0 ? -1 : (int)count - 2) ? 0 : -1;
}

} // namespace

KELPY_TYPE_RECORD(KelPyMethod_Type)

namespace {

PyDoc_STRVAR(kMethodTypeDoc,
             "Vantor-Python method invocation\n\n"
             "A message to an object, as o.name or KelPy.Method(o, \"sel:\") gives it:\n"
             "calling it sends the message with the arguments; m.__RAW__(args) sends\n"
             "it and keeps an object result as its wrapper.  Attributes: action and\n"
             "__name__ (the selector), target and __self__, targetClass, signature,\n"
             "types, argumentTypes, argumentCount, returnType.");

} // namespace

extern "C" int KelPyMethod_Ready(void) {
    if (KelPyMethod_Type.tp_flags & Py_TPFLAGS_READY)
        return 0;
    PyTypeObject &t = KelPyMethod_Type;
    t.tp_name = "KelPyMethod";
    t.tp_doc = kMethodTypeDoc;
    t.tp_basicsize = sizeof(MethodObject);
    t.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL;
    t.tp_vectorcall_offset = offsetof(MethodObject, vectorcall);
    t.tp_call = callTuple;
    t.tp_dealloc = dealloc;
    t.tp_traverse = traverse;
    t.tp_clear = clear;
    t.tp_repr = repr;
    t.tp_getattro = getAttr;
    t.tp_setattro = setAttr;
    return PyType_Ready(&t);
}

namespace {

PyObject *newMethod(PyObject *target, Class cls, const char *name, PyObject *nameObject,
                    int index) {
    if (KelPyMethod_Ready() < 0)
        return nullptr;
    MethodObject *m;
    if (sFreeCount) {
        m = sFree[--sFreeCount];
        _Py_NewReference(reinterpret_cast<PyObject *>(m));
    } else if (!(m = PyObject_GC_New(MethodObject, &KelPyMethod_Type))) {
        return nullptr;
    }
    m->vectorcall = call;
    Py_XINCREF(target);
    m->target = target;
    m->cls = cls;
    Py_XINCREF(nameObject);
    m->nameObject = nameObject;
    m->name = nameObject ? name : strdup(name);
    m->selector = m->loose = nullptr;
    m->index = index;
    m->signature = nullptr;
    m->flags = 0;
    m->keptTarget = nullptr;
    m->keptSelector = nullptr;
    m->keptClass = Nil;
    m->keptCount = -1;
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject *>(m);
}

} // namespace

extern "C" PyObject *KelPyMethod_Revive(PyObject *target, PyObject *name) {
    MethodObject *&slot = keptSlot(target, name);
    MethodObject *m = slot;
    if (!m || m->keptTarget != target || m->nameObject != name || m->keptType != Py_TYPE(target))
        return nullptr;
    slot = nullptr;
    _Py_NewReference(reinterpret_cast<PyObject *>(m));
    m->target = Py_NewRef(target);
    m->selector = m->loose = nullptr;
    m->flags = kWrapperTarget;
    m->keptTarget = nullptr;
    PyObject_GC_Track(m);
    return reinterpret_cast<PyObject *>(m);
}

extern "C" PyObject *KelPyMethod_New(PyObject *target, Class cls, const char *name, int index) {
    ZNAssert(name);
    return newMethod(target, cls, name ? name : "", nullptr, index);
}

extern "C" PyObject *KelPyMethod_NewNamed(PyObject *target, Class cls, PyObject *name, int index) {
    const char *text = PyUnicode_AsUTF8(name);
    if (!text)
        return nullptr;
    // An interned name lives as long as the method object holds it.
    return newMethod(target, cls, text, PyUnicode_CHECK_INTERNED(name) ? name : nullptr, index);
}

extern "C" PyObject *KelPyMethod_NewNamedText(PyObject *target, Class cls, PyObject *name,
                                              const char *text, int index) {
    return newMethod(target, cls, text, PyUnicode_CHECK_INTERNED(name) ? name : nullptr, index);
}

extern "C" SEL KelPyMethod_Selector(PyObject *self, int argCount) {
    MethodObject *m = asMethod(self);
    if (!m->target)
        return nullptr;
    if (m->selector)
        return m->selector;
    SEL sel = KelPy_SelectorForName(m->target, m->name, argCount);
    if (sel && argCount >= 0)
        m->selector = sel;
    else if (sel)
        m->loose = sel;
    return sel;
}

extern "C" bool KelPyMethod_SelectorOf(PyObject *value, SEL *out) {
    if (Py_TYPE(value) != &KelPyMethod_Type)
        return false;
    *out = knownSelector(asMethod(value));
    if (!*out)
        *out = KelPyMethod_Selector(value, -1);
    if (!*out)
        PyErr_Clear();
    return *out != nullptr;
}

extern "C" PyObject *KelPyMethod_MakeCFunDatum(PyObject *self, int argCount) {
    MethodObject *m = asMethod(self);
    ZNDStrHolder err;
    id object = targetId(m, err.get());
    if (object == ZNID_FAILED || (!object && !m->cls)) {
        KelPy_RaiseError("cannot create CFun for method");
        return nullptr;
    }
    SEL sel = KelPyMethod_Selector(self, argCount);
    if (!sel)
        return nullptr;
    Class cls = m->cls;
    if (object && cls && !ZNId_IsKindOf(object, cls))
        object = nil; // by class alone
    ZNMethodDesc buffer;
    ZNMethodDesc *desc = ZNSend_FindMethod(object, &cls, sel, nullptr, &buffer, nullptr, err.get());
    if (!desc) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    if (!desc->imp || desc->synthesized) {
        KelPy_RaiseError("cannot resolve method implementation address");
        return nullptr;
    }
    ZNDStrHolder prototype;
    if (ZNSig_Prototype(object ? object_getClass(object) : cls, (Method)desc, prototype.get())) {
        KelPy_RaiseErrorStr(prototype.get());
        return nullptr;
    }
    return KelPyCDatum_NewFunction(prototype.c_str(), (void *)desc->imp);
}

extern "C" PyObject *KelPy_MethodFunction(PyObject *, PyObject *args) {
    KelPy_EnterThread();
    PyObject *target, *name, *classValue = nullptr;
    int index = 0;
    if (!PyArg_ParseTuple(args, "OO|Oi:Method", &target, &name, &classValue, &index))
        return nullptr;
    // A plain Python value converts to an object that may be autoreleased:
    // the wrapper made below keeps it.
    KelPyLocalPool pool;
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(target, err.get());
    if (object == ZNID_FAILED) {
        KelPy_RaiseErrorStr(err.get());
        return nullptr;
    }
    std::string text;
    if (PyUnicode_Check(name)) {
        const char *chars = PyUnicode_AsUTF8(name);
        if (!chars)
            return nullptr;
        text = chars;
    } else if (Py_TYPE(name) == &KelPyMethod_Type && asMethod(name)->target) {
        SEL sel = KelPyMethod_Selector(name, -1);
        if (!sel)
            return nullptr;
        text = sel_getName(sel);
    } else {
        PyErr_SetString(PyExc_TypeError, "invalid argument type for method name");
        return nullptr;
    }
    if (text.empty() || text.find('\0') != std::string::npos) {
        KelPy_RaiseError("empty selector name");
        return nullptr;
    }
    Class cls = Nil;
    if (classValue) {
        id classId = KelPy_IdForObject(classValue, nullptr);
        if (classId == ZNID_FAILED || !ZNId_IsClass(classId)) {
            PyErr_Clear();
            PyErr_SetString(PyExc_TypeError, "object is not an KelPy class");
            return nullptr;
        }
        object = KelPy_IdForObjectOrError(target);
        if (object == ZNID_FAILED)
            return nullptr;
        cls = reinterpret_cast<Class>(classId);
        // As msg_send_super: a class receiver's implementation lies in a
        // metaclass, and only the receiver's own chain may run on it.
        ZNDStrHolder complaint;
        if (ZNSend_CheckSuperTarget(object, &cls, ZNSUPER_WORDS_CLASS | ZNSUPER_META_START,
                                    complaint.get())) {
            KelPy_RaiseErrorStr(complaint.get());
            return nullptr;
        }
    }
    // The message object's target is what stands for the id in Python: a
    // value that only converts to an object (a str, a list) is sent to
    // through that object's wrapper.
    PyObject *holder = nullptr;
    if (KelPy_IdForObject(target, nullptr) == object) {
        holder = Py_NewRef(target);
    } else if (!(holder = KelPy_WrapperForIdOrError(object))) {
        return nullptr;
    }
    PyObject *method = KelPyMethod_New(holder, cls, text.c_str(), index);
    Py_DECREF(holder);
    return method;
}
