// The object wrappers: six Python types sharing one record, one wrapper
// per id (the registry sees to that), their creation, deallocation,
// printed forms, hashes and comparison.
#include "interp/KelPyGuard.h"
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>
#include <objc/message.h>

#include <cstring>
#include <string>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNClass.h>

extern "C" {
KELPY_TYPE_RECORD(KelPyObject_Type)
KELPY_TYPE_RECORD(KelPyClassObject_Type)
KELPY_TYPE_RECORD(KelPyMapObject_Type)
KELPY_TYPE_RECORD(KelPySeqObject_Type)
KELPY_TYPE_RECORD(KelPyStrObject_Type)
KELPY_TYPE_RECORD(KelPyNumObject_Type)
}

namespace {

intptr_t idWordOf(PyObject *wrapper) {
    return __atomic_load_n(&reinterpret_cast<KelPyObjectRecord *>(wrapper)->idWord,
                           __ATOMIC_RELAXED);
}

PyTypeObject *typeFor(id object) {
    if (!KelPyOpt_Overload) {
        static bool warned;
        if (!warned) {
            warned = true;
            ZNWarning("KelPy: You should really turn overload ON!");
        }
        return &KelPyObject_Type;
    }
    if (!object)
        return &KelPyObject_Type;
    // A proxy for an object of another process says what it is.
    if (ZNId_ClaimsKindOf(object, ZNNSDictionaryClass))
        return &KelPyMapObject_Type;
    if (ZNId_ClaimsKindOf(object, ZNNSArrayClass))
        return &KelPySeqObject_Type;
    if (ZNId_IsKindOf(object, ZNNSStringClass))
        return &KelPyStrObject_Type;
    if (ZNId_IsKindOf(object, ZNNSNumberClass))
        return &KelPyNumObject_Type;
    if (ZNId_IsClass(object))
        return &KelPyClassObject_Type;
    return &KelPyObject_Type;
}

// What a wrapper of an instance of a class needs, kept for the classes
// wrapped last: its type and whether it retains its id.  Only classes of
// the runtime's table are kept (a class pair disposed of before its
// registration may leave its address to another).  A proxy's type is no
// class's: it is what the object behind it says (wrapperType).  Used with
// the GIL held.
struct ClassTraits {
    Class cls;
    PyTypeObject *type; // null for a proxy
    bool retained;
    unsigned char overload;
};
ClassTraits sTraits[64];

const ClassTraits &traitsOf(id object) {
    Class cls = object_getClass(object);
    uintptr_t a = reinterpret_cast<uintptr_t>(cls);
    ClassTraits &t = sTraits[((a >> 4) ^ (a >> 10)) & 63];
    if (t.cls != cls || t.overload != KelPyOpt_Overload) {
        static Class distant = [NSDistantObject class];
        t.cls = KelPy_IsTableClass(cls) ? cls : Nil;
        t.type = ZNClass_InheritsFrom(cls, distant) ? nullptr : typeFor(object);
        t.retained = KelPy_IsRetainedInstance(object);
        t.overload = KelPyOpt_Overload;
    }
    return t;
}

PyTypeObject *wrapperType(id object, const ClassTraits &traits) {
    return traits.type ? traits.type : typeFor(object);
}

// Wrappers whose last reference went while their object lived on, held by
// others: each keeps its place in the id table, without a retain, so that
// the next result of the same object takes it again (a loop reading an
// array's element, say) in place of a new wrapper and a new entry.  The
// object's deallocation removes the entry and marks the wrapper as for
// any other; one parked for long goes for good.  Used with the GIL held.
constexpr int kParked = 16;
PyObject *sParked[kParked];
int sParkedNext;

void freeWrapper(PyObject *self) {
    KelPy_ForgetWrapper(self);
    Py_TYPE(self)->tp_free(self);
}

void park(PyObject *self) {
    PyObject *old = sParked[sParkedNext];
    sParked[sParkedNext] = self;
    sParkedNext = (sParkedNext + 1) % kParked;
    if (old)
        freeWrapper(old);
}

// Prints and clears the pending Python error as "type: value\nTB: traceback\n".
void printPendingError() {
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyErr_NormalizeException(&type, &value, &traceback);
    PySys_FormatStdout("%S: %S\nTB: %S\n", type ? type : Py_None, value ? value : Py_None,
                       traceback ? traceback : Py_None);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

const SEL sReleaseSel = sel_registerName("release");
const IMP sRootRelease = class_getMethodImplementation(objc_getClass("NSObject"), sReleaseSel);

void reportRaisedRelease(id raised) {
    ZNWarning("Exception in KelPyObject::dealloc during -release");
    KelPy_ErrorFromException(raised);
    printPendingError();
}

// The wrapper's release of its object, under a guard.  NSObject's own
// -release of an object others hold only counts down, and needs no clean
// guard (whose place in the pool costs as much as the release); it is
// guarded all the same, since another thread's release meanwhile may make
// this one the last.  A deallocation may run while an error is pending,
// and keeps it.
void releaseFor(id object, bool heldByOthers) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    bool pending = PyErr_Occurred() != nullptr;
    if (pending)
        PyErr_Fetch(&type, &value, &traceback);
    IMP imp = objc_msg_lookup(object, sReleaseSel);
    if (heldByOthers && imp == sRootRelease) {
        if (id raised = ZNGuard([&] { imp(object, sReleaseSel); }))
            reportRaisedRelease(raised);
    } else {
        KelPyGuard guarded;
        if (id raised = guarded.run([&] { imp(object, sReleaseSel); }))
            reportRaisedRelease(raised);
    }
    if (pending)
        PyErr_Restore(type, value, traceback);
    else if (PyErr_Occurred())
        PyErr_Clear();
}

void wrapperDealloc(PyObject *self) {
    KelPy_EnterThread();
    intptr_t word = idWordOf(self);
    if (!KelPyObject_BadReason(word) && word && traitsOf(reinterpret_cast<id>(word)).retained) {
        id object = reinterpret_cast<id>(word);
        // Held by others besides this wrapper: parked, its retain given up.
        bool parked = !KelPy_PythonFinalized() && NSExtraRefCount(object) > 0;
        if (parked)
            park(self);
        releaseFor(object, parked);
        if (parked)
            return;
    }
    freeWrapper(self);
}

PyObject *wrapperRepr(PyObject *self) {
    KelPy_EnterThread();
    ZNDStrHolder text;
    KelPyObject_Describe(reinterpret_cast<id>(idWordOf(self)), &text);
    return PyUnicode_DecodeUTF8(text.c_str(), text.length(), "replace");
}

// The UTF-16 characters of an NSString as a Python str; NULL with a Python error.
PyObject *stringValue(NSString *string) {
    std::u16string units;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        NSUInteger length = [string length];
        units.resize(length);
        if (length)
            [string getCharacters:reinterpret_cast<unichar *>(&units[0])
                            range:NSMakeRange(0, length)];
    });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    int order = 0; // native
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(units.data()),
                                 static_cast<Py_ssize_t>(units.size() * 2), "surrogatepass",
                                 &order);
}

PyObject *wrapperStr(PyObject *self) {
    KelPy_EnterThread();
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return nullptr;
    if (ZNId_IsClass(object)) {
        const char *name = class_getName(reinterpret_cast<Class>(object));
        return PyUnicode_FromString(name ? name : "Nil");
    }
    // A string's own characters, NULs and all.
    if (Py_TYPE(self) == &KelPyStrObject_Type)
        return stringValue(object);
    std::string text;
    bool null = false;
    KelPyLocalPool pool;
    id raised = ZNGuard([&] {
        const char *c = [[object description] UTF8String];
        if (c)
            text = c;
        else
            null = true;
    });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    if (null)
        return PyUnicode_FromString("nil");
    return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// The native value a number wrapper hashes as: an exact int for integer
// types, else a float.
PyObject *numberValue(NSNumber *number) {
    PyObject *result = nullptr;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        const char *type = [number objCType];
        switch (type ? type[0] : 0) {
        case 'f':
        case 'd':
        case 'D': result = PyFloat_FromDouble([number doubleValue]); break;
        case 'C':
        case 'S':
        case 'I':
        case 'L':
        case 'Q':
        case 'B': result = PyLong_FromUnsignedLongLong([number unsignedLongLongValue]); break;
        default: result = PyLong_FromLongLong([number longLongValue]);
        }
    });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return nullptr;
    }
    return result;
}

Py_hash_t wrapperHash(PyObject *self) {
    KelPy_EnterThread();
    id object = KelPy_IdForObjectOrError(self);
    if (object == ZNID_FAILED)
        return -1;
    if (!object)
        return 0;
    PyObject *native = nullptr;
    if (Py_TYPE(self) == &KelPyStrObject_Type)
        native = stringValue(object);
    else if (Py_TYPE(self) == &KelPyNumObject_Type)
        native = numberValue(object);
    if (native) {
        Py_hash_t hash = PyObject_Hash(native);
        Py_DECREF(native);
        return hash;
    }
    if (PyErr_Occurred())
        return -1;
    NSUInteger hash = 0;
    KelPyGuard guarded;
    id raised = guarded.run([&] { hash = [object hash]; });
    if (raised) {
        KelPy_ErrorFromException(raised);
        return -1;
    }
    Py_hash_t result = static_cast<Py_hash_t>(hash);
    return result == -1 ? -2 : result;
}

// Whether the object's class has a -compare: of its own: GNUstep's NSObject
// answers -compare: too (deprecated, with a warning each time), which
// would make every pair of objects compare through it.
bool comparable(id object) {
    static SEL compare = @selector(compare:);
    static IMP rootCompare = class_getMethodImplementation(ZNNSObjectClass, compare);
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls) || !class_respondsToSelector(cls, compare))
        return false;
    return class_getMethodImplementation(cls, compare) != rootCompare;
}

// -1, 0 or 1 as the compare slot orders two wrappers; never fails.
int compareWrappers(PyObject *a, PyObject *b) {
    if (a == b)
        return 0;
    id x = KelPy_IdForObject(a, nullptr);
    id y = KelPy_IdForObject(b, nullptr);
    if (x == ZNID_FAILED || y == ZNID_FAILED)
        return -1;
    return KelPyObject_CompareIds(x, y);
}

} // namespace

extern "C" int KelPyObject_CompareIds(id x, id y) {
    if (x == y)
        return 0;
    int result = -1;
    KelPyGuard guarded;
    id raised = guarded.run([&] {
        if (x && y && comparable(x) && comparable(y))
            result = static_cast<int>([static_cast<NSString *>(x) compare:y]);
        else
            result = reinterpret_cast<uintptr_t>(x) < reinterpret_cast<uintptr_t>(y) ? -1 : 1;
    });
    if (raised)
        return -1;
    return result == 0 ? 0 : result == -1 ? -1 : 1;
}

namespace {

PyObject *wrapperRichCompare(PyObject *a, PyObject *b, int op) {
    if (!KelPyObject_Check(a) || !KelPyObject_Check(b))
        Py_RETURN_NOTIMPLEMENTED;
    KelPy_EnterThread();
    int c = compareWrappers(a, b);
    Py_RETURN_RICHCOMPARE(c, 0, op);
}

struct TypeRow {
    PyTypeObject *type;
    const char *name;
    const char *doc;
};

PyDoc_STRVAR(kObjectDoc, "Generic Vantor-Python object\n\n"
                         "An Objective-C object.  An attribute is a message to it, an underscore\n"
                         "standing for each colon of the selector: o.setTitle_(t) sends setTitle:\n"
                         "with t; o.msg_send(\"setTitle:\", t) names the selector whole, and\n"
                         "msg_send_super / msg_send_ex start at a given class.  o[name] reads and\n"
                         "writes an instance variable (keys(), values(), items(), has_key()),\n"
                         "o.__iv__.name and o.__xv__.name too.  The wrapper holds a reference to\n"
                         "the object while it lives.");
PyDoc_STRVAR(kClassDoc, "Vantor-Python class object\n\n"
                        "An Objective-C class: its attributes are class messages, calling it\n"
                        "constructs an instance (c(args) uses the constructor registered for that\n"
                        "many arguments, c(init=\"+new\") names one), and its methods act on the\n"
                        "class.  help() of a class lists its methods.");
PyDoc_STRVAR(kMapDoc, "Vantor-Python map object\n\n"
                      "An NSDictionary that works as a Python mapping: len(d), d[k], k in d,\n"
                      "keys(), values(), items(); d[k] = v and del d[k] for a mutable one.\n"
                      "Other attributes are messages, as for any object.");
PyDoc_STRVAR(kSeqDoc, "Vantor-Python seq object\n\n"
                      "An NSArray that works as a Python sequence: len(a), a[i], slices of step\n"
                      "1, in, for, + and *; append, insert, remove, sort, reverse and item or\n"
                      "slice assignment change a mutable one.  pycount counts equal elements\n"
                      "(count() is the Objective-C message).  Other attributes are messages.");
PyDoc_STRVAR(kStrDoc, "Vantor-Python str object\n\n"
                      "An NSString kept as an object (o.name_.__RAW__(args) sends a message\n"
                      "and keeps its result so) that works as a sequence of UTF-16 units:\n"
                      "len(s), s[i], slices, in, +, * and str(s); append, insert, remove,\n"
                      "sort, reverse and assignment change a mutable one.  Other attributes\n"
                      "are messages.");
PyDoc_STRVAR(kNumDoc, "Vantor-Python number object\n\n"
                      "An NSNumber kept as an object (as __RAW__ keeps it): arithmetic, int(),\n"
                      "float(), bool() and comparison use its value.  Other attributes are\n"
                      "messages.");

const TypeRow kTypes[] = {
    {&KelPyObject_Type, "KelPyObject", kObjectDoc},
    {&KelPyClassObject_Type, "KelPyClassObject", kClassDoc},
    {&KelPyMapObject_Type, "KelPyMapObject", kMapDoc},
    {&KelPySeqObject_Type, "KelPySeqObject", kSeqDoc},
    {&KelPyStrObject_Type, "KelPyStrObject", kStrDoc},
    {&KelPyNumObject_Type, "KelPyNumObject", kNumDoc},
};

} // namespace

// Python's allocator hands out blocks of multiples of 16 bytes: the record
// fills its block, and one more word would cost a wrapper 16 bytes.
static_assert(sizeof(KelPyObjectRecord) == 32, "a wrapper fills a 32-byte block");

extern "C" int KelPyObject_ReadyTypes(void) {
    for (const TypeRow &row : kTypes) {
        PyTypeObject *t = row.type;
        if (t->tp_flags & Py_TPFLAGS_READY)
            continue;
        t->tp_name = row.name;
        t->tp_doc = row.doc;
        t->tp_basicsize = sizeof(KelPyObjectRecord);
        // Static and final: scripts cannot subclass the wrappers.
        t->tp_flags = Py_TPFLAGS_DEFAULT;
        t->tp_dealloc = wrapperDealloc;
        t->tp_repr = wrapperRepr;
        t->tp_str = wrapperStr;
        t->tp_hash = wrapperHash;
        t->tp_richcompare = wrapperRichCompare;
        KelPyObject_FillAttributeSlots(t);
        if (t == &KelPyClassObject_Type)
            KelPyClassObject_FillSlots(t);
        KelPyFoundation_FillSlots(t);
        if (PyType_Ready(t) < 0)
            return -1;
    }
    return 0;
}

extern "C" int KelPyObject_Check(PyObject *value) {
    // The six types, and only they, deallocate as wrappers (none is ready
    // before the first wrapper is made).
    return Py_TYPE(value)->tp_dealloc == wrapperDealloc;
}

extern "C" const char *KelPyObject_BadReason(intptr_t word) {
    if (word == KELPY_ILLEGAL_OBJECT)
        return "Illegal object";
    if (word == KELPY_DEALLOCED_OBJECT)
        return "Dealloc'ed object";
    if (word & 3)
        return "Illegal id";
    return nullptr;
}

extern "C" int KelPy_IsRetainedInstance(id object) {
    if (!object || KelPyObject_BadReason(reinterpret_cast<intptr_t>(object)))
        return 0;
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls) || cls == ZNNSAutoreleasePoolClass || cls == ZNProtocolClass)
        return 0;
    // Objects of other roots may count no references at all.
    static SEL retain = @selector(retain), release = @selector(release);
    return class_respondsToSelector(cls, retain) && class_respondsToSelector(cls, release);
}

namespace {
// The object whose retain for a wrapper runs on this thread.
thread_local id tRetaining;

// NSObject's own -retain, as compiled: it cannot raise, and needs no guard.
const SEL sRetainSel = sel_registerName("retain");
const IMP sRootRetain = class_getMethodImplementation(objc_getClass("NSObject"), sRetainSel);

// Any other -retain may be a script's: it runs under the guard, and its
// raise is the caller's error.  One written in Python would need a
// wrapper of its receiver, made by this retain again: refused at once
// instead of nesting until the stack runs out.
__attribute__((noinline)) bool guardedRetain(id object, ZNDStr *err) {
    if (tRetaining == object) {
        if (err)
            ZNDStr_Append(
                err, "a -retain written in Python cannot run: calling it retains its receiver", -1);
        return false;
    }
    id outer = tRetaining;
    tRetaining = object;
    KelPyGuard guarded;
    id raised = guarded.run([&] { [object retain]; });
    tRetaining = outer;
    if (raised && err)
        KelPy_AppendExceptionText(err, raised);
    return !raised;
}

// The wrapper's retain of its object; false with the reason in `err`.
inline bool retainFor(id object, ZNDStr *err) {
    IMP imp = objc_msg_lookup(object, sRetainSel);
    if (imp != sRootRetain)
        return guardedRetain(object, err);
    imp(object, sRetainSel);
    return true;
}
} // namespace

extern "C" PyObject *KelPyObject_New(id object, ZNDStr *err) {
    if (KelPyObject_BadReason(reinterpret_cast<intptr_t>(object))) {
        ZNAssertFailed(__FILE__, __LINE__);
        auto *record = PyObject_New(KelPyObjectRecord, &KelPyObject_Type);
        if (record) {
            record->idWord = reinterpret_cast<intptr_t>(object);
            record->idNext = nullptr;
        }
        return reinterpret_cast<PyObject *>(record);
    }
    const ClassTraits &traits =
        object ? traitsOf(object) : ClassTraits{Nil, &KelPyObject_Type, false, 0};
    if (traits.retained && !retainFor(object, err))
        return nullptr;
    auto *record = PyObject_New(KelPyObjectRecord, wrapperType(object, traits));
    if (!record) {
        if (traits.retained)
            [object release];
        return nullptr;
    }
    record->idWord = reinterpret_cast<intptr_t>(object);
    record->idNext = nullptr;
    return reinterpret_cast<PyObject *>(record);
}

extern "C" int KelPyObject_Unpark(PyObject *wrapper) {
    // Newest first: a loop's result was parked last.
    static_assert((kParked & (kParked - 1)) == 0, "a power of two");
    for (int k = 1; k <= kParked; k++) {
        PyObject *&slot = sParked[(sParkedNext - k) & (kParked - 1)];
        if (slot == wrapper) {
            slot = nullptr;
            return 1;
        }
    }
    return 0;
}

extern "C" int KelPyObject_Revive(PyObject *wrapper, id object, ZNDStr *err) {
    const ClassTraits &traits = traitsOf(object);
    // The same as a new wrapper: the type by the class, and a retain; a
    // retain that raises leaves it parked.
    if (traits.retained && !retainFor(object, err)) {
        park(wrapper);
        return 0;
    }
    Py_SET_TYPE(wrapper, wrapperType(object, traits));
    _Py_NewReference(wrapper);
    return 1;
}

extern "C" id KelPyObject_Id(PyObject *value) {
    if (KelPyObject_Check(value))
        return reinterpret_cast<id>(idWordOf(value));
    return KelPy_IdForObject(value, nullptr);
}

extern "C" void KelPyObject_SetId(PyObject *wrapper, intptr_t word) {
    __atomic_store_n(&reinterpret_cast<KelPyObjectRecord *>(wrapper)->idWord, word,
                     __ATOMIC_RELAXED);
}

extern "C" void KelPyObject_Describe(id object, ZNDStr *out) {
    if (!object) {
        ZNDStr_VAppend(out, KelPy_ModulePrefix("nil"), "nil", nullptr);
        return;
    }
    if (const char *reason = KelPyObject_BadReason(reinterpret_cast<intptr_t>(object))) {
        ZNDStr_VAppend(out, "<Bad KelPy object: ", reason, ">", nullptr);
        return;
    }
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls)) {
        Class self = reinterpret_cast<Class>(object);
        const char *name = class_getName(self);
        if (class_isMetaClass(self))
            ZNDStr_VAppend(out, "<MetaClass: ", name ? name : "?", ">", nullptr);
        else
            ZNDStr_VAppend(out, KelPy_ModulePrefix("Class"), "Class.", name ? name : "?", nullptr);
        return;
    }
    char address[32];
    snprintf(address, sizeof address, ": 0x%lx>", reinterpret_cast<unsigned long>(object));
    ZNDStr_VAppend(out, "<", ZNClass_ShownName(cls), address, nullptr);
}
