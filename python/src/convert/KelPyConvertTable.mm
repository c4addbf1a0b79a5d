// The KelPy language table: the converter table the core calls for every
// object, class, selector, pointer and sequence, and the C types under
// which Python's own objects are known.  Fetched values are new references.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyPrivate.h"
#include "cdata/KelPyCDatumPrivate.h"
#include "dispatch/KelPyCallable.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"
#include "cdata/KelPyCTypes.h"

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

#include <string.h>

using kelpyconv::typeLength;

extern "C" {
ZNLang *KelPy_Lang = nullptr;
}

namespace {

void setOut(void *out, PyObject *value) { *static_cast<PyObject **>(out) = value; }

/* ---- Objects and classes ---- */

int fetchObject(ZNDStr *err, void *out, void *address, const char *, unsigned long flags) {
    return ZNConvert_FetchObjectBy(
        err, out, *static_cast<id *>(address), flags,
        [](id object, ZNDStr *e) -> void * { return KelPy_RawValueFromId(object, e); },
        [](id object, ZNDStr *e) -> void * { return KelPy_DeepValueFromId(object, e); },
        [](id object, ZNDStr *e) -> void * { return KelPy_ValueFromId(object, e); });
}

int storeObject(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    PyObject *v = static_cast<PyObject *>(value);
    if (flags & ZNCONV_STORE_OBJECT_WRAPPED_ONLY) {
        ZNAssert(!(flags & ZNCONV_STORE_OBJECT_WRAPPED_ONLY)); // no raw object store
        ZNDStr_Append(err, "raw object conversion is not supported", -1);
        return 1;
    }
    // A send's interned str takes the NSString made for it last time.
    if ((flags & KELPY_CONV_SEND_ARGUMENT) && KelPyOpt_Py2Id >= 2 && v && PyUnicode_CheckExact(v)) {
        if (id string = KelPyText_ArgumentNSString(v, err))
            return ZNConvert_PutObject(err, string, address);
    }
    id object = (flags & ZNCONV_STORE_OBJECT_CONVERTED) ? KelPy_DeepIdFromValue(v, err)
                                                        : KelPy_IdFromValueAuto(v, err);
    return ZNConvert_PutObject(err, object, address);
}

/* ---- Selectors ---- */

int fetchSelector(ZNDStr *err, void *out, void *address, const char *, unsigned long) {
    SEL sel = *static_cast<SEL *>(address);
    const char *name = sel ? sel_getName(sel) : nullptr;
    PyObject *value = name ? PyUnicode_DecodeUTF8(name, (Py_ssize_t)strlen(name), "surrogateescape")
                           : Py_NewRef(Py_None);
    if (!value) {
        PyErr_Clear();
        ZNDStr_Append(err, "cannot get string contents", -1);
        return 1;
    }
    setOut(out, value);
    return 0;
}

int storeSelector(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    SEL *slot = static_cast<SEL *>(address);
    if (v == Py_None) {
        *slot = nullptr;
        return 0;
    }
    SEL sel = nullptr;
    if (v && KelPyMethod_SelectorOf(v, &sel)) {
        *slot = sel;
        return 0;
    }
    const char *name = v && PyUnicode_Check(v) ? PyUnicode_AsUTF8(v) : nullptr;
    if (!name) {
        PyErr_Clear();
        ZNDStr_Append(err, "cannot convert Python object to selector", -1);
        return 1;
    }
    if (*name == '+' || *name == '-')
        name++;
    *slot = sel_registerName(name);
    return 0;
}

/* ---- Void, unconvertible types, bit fields ---- */

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    setOut(out, Py_NewRef(Py_None));
    return 0;
}

/* ---- Pointers ---- */

// A C datum of the pointee at the address, a null address included.
int fetchPointer(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    PyObject *value =
        KelPyCDatum_NewAt(ZNType_SkipQualifiers(type), *static_cast<void **>(address));
    if (!value)
        KelPy_AppendPythonError(err);
    setOut(out, value);
    return value ? 0 : 1;
}

// Where a str or bytes pointee may be copied: text and untyped memory.
bool takesBytes(const char *pointee) {
    char c = *ZNType_SkipQualifiers(pointee);
    return c == 'v' || c == '?' || c == 'c' || c == 'C';
}

void *temporaryBlock(size_t bytes, unsigned long flags) {
    if (flags & ZNCONV_CYCLIC_POOL)
        return ZNTemp_Cyclic(bytes);
    if (flags & ZNCONV_AUTORELEASE)
        return ZNTemp_Bytes(bytes);
    return ZNTemp_Alloc(bytes);
}

// Whether a pointer of type `given` may go where `target` is wanted without
// a warning: as in C, any pointer goes for a pointer to void.
bool compatiblePointers(const char *target, const char *given) {
    const char *to = ZNType_SkipQualifiers(ZNType_SkipName(target));
    const char *from = ZNType_SkipQualifiers(ZNType_SkipName(given));
    if (*to == '^' && *from == '^')
        return ZNType_Compatible(to + 1, from + 1);
    return ZNType_Compatible(target, given);
}

int storePointer(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    PyObject *v = static_cast<PyObject *>(value);
    void **slot = static_cast<void **>(address);
    if (!v || v == Py_None) {
        *slot = nullptr;
        return 0;
    }
    const char *target = ZNType_SkipQualifiers(type);
    const char *valueType = nullptr;
    void *pointer = nullptr;
    int rc = KelPyCPointer_StoreAddress(v, &pointer, &valueType);
    if (rc == 2)
        rc = KelPyCDatum_StorePointer(v, &pointer, &valueType, err);
    if (rc == 1)
        return 1;
    if (rc == 0) {
        *slot = pointer;
        if (pointer && valueType && ZNOpt_Warn && !compatiblePointers(target, valueType))
            ZNLang_Warning(KelPy_Lang, "assigning pointer type \"%s\" to \"%.*s\"", valueType,
                           typeLength(type), type);
        return 0;
    }
    if (target[0] == '^' && takesBytes(target + 1)) {
        if (PyByteArray_Check(v)) {
            *slot = PyByteArray_AS_STRING(v);
            return 0;
        }
        // C may write through the pointer: immutable, shared storage goes
        // as a copy.
        const char *text = nullptr;
        Py_ssize_t length = 0;
        PyObject *keep = nullptr;
        if (PyBytes_Check(v)) {
            text = PyBytes_AS_STRING(v);
            length = PyBytes_GET_SIZE(v);
        } else if (PyUnicode_Check(v)) {
            text = PyUnicode_AsUTF8AndSize(v, &length);
            if (!text) {
                PyErr_Clear();
                keep = PyUnicode_AsEncodedString(v, "utf-8", "surrogateescape");
                if (!keep) {
                    PyErr_Clear();
                    ZNDStr_Append(err, "cannot get string contents", -1);
                    return 1;
                }
                text = PyBytes_AS_STRING(keep);
                length = PyBytes_GET_SIZE(keep);
            }
        }
        if (text) {
            char *copy = static_cast<char *>(temporaryBlock((size_t)length + 1, flags));
            memcpy(copy, text, (size_t)length);
            Py_XDECREF(keep);
            *slot = copy;
            return 0;
        }
    }
    return 4; // the core allocates the pointee and converts into it
}

/* ---- Sequences: tuples out, any sequence in ---- */

void *seqNew(long count) {
    PyObject *tuple = PyTuple_New(count);
    if (!tuple)
        PyErr_Clear();
    return tuple;
}
void seqRelease(void *sequence) { Py_XDECREF(static_cast<PyObject *>(sequence)); }
void seqSetItem(void *sequence, long index, void *item) {
    PyObject *tuple = static_cast<PyObject *>(sequence);
    PyObject *v = item ? static_cast<PyObject *>(item) : Py_NewRef(Py_None);
    if (!tuple || index < 0 || index >= PyTuple_GET_SIZE(tuple)) {
        ZNAssert(0);
        Py_DECREF(v);
        return;
    }
    PyTuple_SET_ITEM(tuple, index, v); // takes the reference
}
long seqLength(void *value) {
    PyObject *v = static_cast<PyObject *>(value);
    if (!v || !PySequence_Check(v))
        return -1;
    Py_ssize_t n = PySequence_Size(v);
    if (n < 0) {
        PyErr_Clear();
        return -1;
    }
    return (long)n;
}
void *seqGetItem(void *value, long index, int nilAsNull) {
    PyObject *item = PySequence_GetItem(static_cast<PyObject *>(value), (Py_ssize_t)index);
    if (!item) {
        PyErr_Clear();
        return nullptr;
    }
    if (nilAsNull && item == Py_None) {
        Py_DECREF(item);
        return nullptr;
    }
    return item;
}
void seqReleaseItem(void *item) { Py_XDECREF(static_cast<PyObject *>(item)); }

/* ---- Python's own objects as C types ---- */

int fetchObjectPointer(ZNDStr *, void *out, void *address, const char *, unsigned long flags) {
    ZNAssert(!(flags & ZNCONV_OWNED));
    PyObject *value = *static_cast<PyObject **>(address);
    setOut(out, Py_NewRef(value ? value : Py_None));
    return 0;
}

int storeObjectPointer(ZNDStr *, void *value, void *address, const char *, unsigned long flags) {
    PyObject **slot = static_cast<PyObject **>(address);
    PyObject *now = static_cast<PyObject *>(value);
    if (flags & ZNCONV_OWNED) {
        PyObject *old = *slot;
        Py_XINCREF(now);
        *slot = now;
        Py_XDECREF(old);
        return 0;
    }
    *slot = now;
    return 0;
}

} // namespace

#define SLOT(f, s)                                                                                 \
    { f, s }
extern "C" {
ZNConverterTable KelPy_Converters = {
    SLOT(fetchObject, storeObject),
    SLOT(fetchObject, storeObject),
    SLOT(fetchSelector, storeSelector),
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // c
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // C, B
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // i
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // I
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // s
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // S
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // l
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // L
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // q
    SLOT(kelpyconv::fetchInteger, kelpyconv::storeInteger), // Q
    SLOT(kelpyconv::fetchReal, kelpyconv::storeReal),
    SLOT(kelpyconv::fetchReal, kelpyconv::storeReal),
    SLOT(kelpyconv::fetchCString, kelpyconv::storeCString),
    SLOT(kelpyconv::fetchCString, kelpyconv::storeAtom),
    SLOT(fetchVoid, ZNConvert_StoreVoid),
    SLOT(ZNConvert_FetchGeneric, ZNConvert_StoreGeneric),
    SLOT(ZNConvert_FetchBits, ZNConvert_StoreBits),
    SLOT(fetchPointer, storePointer),
    {kelpyconv::fetchCharArray, kelpyconv::storeCharArray},
    seqNew,
    seqRelease,
    seqSetItem,
    seqLength,
    seqGetItem,
    seqReleaseItem,
};
}
#undef SLOT

namespace {
struct TypeRow {
    const char *encoding;
    const char *name;
    ZNStoreFunc store;
    ZNFetchFunc fetch;
};

// The object header of this Python (a reference count word and the type);
// the compiler's own encoding first, so that signatures naming the
// structure find it.
const TypeRow typeRows[] = {
    {"{_object=q^{_typeobject}}", "PyObject", nullptr, nullptr},
    {"^{_object=q^{_typeobject}}", "PyObjectPtr", storeObjectPointer, fetchObjectPointer},
    {"{?=q^{_typeobject}}", "PyObject", nullptr, nullptr},
    {"^{?=q^{_typeobject}}", "PyObjectPtr", storeObjectPointer, fetchObjectPointer},
};
} // namespace

extern "C" void KelPy_CreateLanguageTable(void) {
    if (KelPy_Lang)
        return;
    KelPy_Lang = ZNLang_New("KelPy", &KelPy_Converters);
    if (!KelPy_Lang)
        return; // refused, with the core's warning
    KelPy_Lang->hasObjectValue = KelPy_HasObjectValue;
    ZNLang_SetInvokeBracket(KelPy_Lang, KelPy_InvokeBegin, KelPy_InvokeEnd);
    // A thread waiting for the method registry gives the GIL up as well.
    ZNMethod_SetLockWait(KelPy_LockWaitBegin, KelPy_LockWaitEnd);
    for (const TypeRow &row : typeRows)
        ZNLang_RegisterType(KelPy_Lang, row.encoding, row.name, row.store, row.fetch);
}
