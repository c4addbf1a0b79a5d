// Value conversions, minimal form: the KelPy language table, ints,
// floats, str, None, and objects through their wrappers.
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <cstring>
#include <string>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

extern "C" {
ZNLang *KelPy_Lang = nullptr;
}

namespace {

void setOut(void *out, PyObject *value) { *static_cast<PyObject **>(out) = value; }

bool fail(ZNDStr *err, const char *text) {
    PyErr_Clear();
    ZNDStr_Append(err, text, -1);
    return true;
}

int fetchObject(ZNDStr *err, void *out, void *address, const char *, unsigned long) {
    PyObject *value = KelPy_ValueFromId(*static_cast<id *>(address), err);
    setOut(out, value);
    return value ? 0 : 1;
}

int storeObject(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    id object = KelPy_IdFromValue(static_cast<PyObject *>(value), err);
    if (object == ZNID_FAILED)
        return 1;
    id *slot = static_cast<id *>(address);
    if (flags & ZNCONV_OWNED) {
        [object retain];
        [*slot release];
    }
    *slot = object;
    return 0;
}

int fetchSelector(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    SEL sel = *static_cast<SEL *>(address);
    const char *name = sel ? sel_getName(sel) : nullptr;
    if (!name) {
        Py_INCREF(Py_None);
        setOut(out, Py_None);
        return 0;
    }
    PyObject *value = PyUnicode_FromString(name);
    setOut(out, value);
    return value ? 0 : 1;
}

int storeSelector(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    const char *name = PyUnicode_Check(v) ? PyUnicode_AsUTF8(v) : nullptr;
    if (!name)
        return fail(err, "cannot convert Python object to selector");
    if (*name == '+' || *name == '-')
        name++;
    *static_cast<SEL *>(address) = sel_registerName(name);
    return 0;
}

template <class T>
int fetchInteger(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    T v;
    memcpy(&v, address, sizeof v);
    PyObject *value = std::is_signed<T>::value
                          ? PyLong_FromLongLong(static_cast<long long>(v))
                          : PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(v));
    setOut(out, value);
    return value ? 0 : 1;
}

template <class T>
int storeInteger(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *index = PyNumber_Index(static_cast<PyObject *>(value));
    if (!index)
        return fail(err, "Python object is not an integer");
    T v;
    if (std::is_signed<T>::value) {
        long long n = PyLong_AsLongLong(index);
        v = static_cast<T>(n);
    } else {
        unsigned long long n = PyLong_AsUnsignedLongLongMask(index);
        v = static_cast<T>(n);
    }
    Py_DECREF(index);
    if (PyErr_Occurred())
        return fail(err, "Python object is not an integer");
    memcpy(address, &v, sizeof v);
    return 0;
}

template <class T> int fetchReal(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    T v;
    memcpy(&v, address, sizeof v);
    PyObject *value = PyFloat_FromDouble(static_cast<double>(v));
    setOut(out, value);
    return value ? 0 : 1;
}

template <class T>
int storeReal(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    double d = PyFloat_AsDouble(static_cast<PyObject *>(value));
    if (d == -1.0 && PyErr_Occurred())
        return fail(err, "Python object is not a number");
    T v = static_cast<T>(d);
    memcpy(address, &v, sizeof v);
    return 0;
}

int fetchCString(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    const char *text = *static_cast<const char **>(address);
    PyObject *value;
    if (text) {
        value =
            PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(strlen(text)), "surrogateescape");
    } else {
        Py_INCREF(Py_None);
        value = Py_None;
    }
    setOut(out, value);
    return value ? 0 : 1;
}

int storeCString(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    if (v == Py_None) {
        *static_cast<const char **>(address) = nullptr;
        return 0;
    }
    Py_ssize_t length = 0;
    const char *text = PyUnicode_Check(v) ? PyUnicode_AsUTF8AndSize(v, &length) : nullptr;
    if (!text)
        return fail(err, "Python object is not a string");
    char *copy = static_cast<char *>(ZNTemp_Bytes(static_cast<size_t>(length) + 1));
    memcpy(copy, text, static_cast<size_t>(length) + 1);
    *static_cast<const char **>(address) = copy;
    return 0;
}

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    Py_INCREF(Py_None);
    setOut(out, Py_None);
    return 0;
}

int storeVoid(ZNDStr *, void *, void *, const char *, unsigned long) { return 0; }

int fetchGeneric(ZNDStr *err, void *out, void *, const char *type, unsigned long flags) {
    setOut(out, nullptr);
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE) {
        Py_INCREF(Py_None);
        setOut(out, Py_None);
        return 0;
    }
    ZNDStr_VAppend(err, "cannot convert from type \"", type, "\"", nullptr);
    return 1;
}

int storeGeneric(ZNDStr *err, void *, void *, const char *type, unsigned long flags) {
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE)
        return 0;
    ZNDStr_VAppend(err, "cannot convert to type \"", type, "\"", nullptr);
    return 1;
}

int fetchBitField(ZNDStr *, void *, void *, const char *, unsigned long) {
    ZNAssertFailed(__FILE__, __LINE__);
    return 1;
}

int storeBitField(ZNDStr *, void *, void *, const char *, unsigned long) {
    ZNAssertFailed(__FILE__, __LINE__);
    return 1;
}

int fetchPointer(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    PyObject *value = PyLong_FromVoidPtr(*static_cast<void **>(address));
    setOut(out, value);
    return value ? 0 : 1;
}

int storePointer(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    if (v == Py_None) {
        *static_cast<void **>(address) = nullptr;
        return 0;
    }
    if (!PyLong_Check(v))
        return fail(err, "Python object is not a pointer");
    void *p = PyLong_AsVoidPtr(v);
    if (PyErr_Occurred())
        return fail(err, "Python object is not a pointer");
    *static_cast<void **>(address) = p;
    return 0;
}

void *seqNew(long count) { return PyTuple_New(count); }
void seqRelease(void *sequence) { Py_XDECREF(static_cast<PyObject *>(sequence)); }
void seqSetItem(void *sequence, long index, void *item) {
    PyObject *value = static_cast<PyObject *>(item);
    if (!value) {
        Py_INCREF(Py_None);
        value = Py_None;
    }
    PyTuple_SET_ITEM(static_cast<PyObject *>(sequence), index, value);
}
long seqLength(void *value) {
    PyObject *v = static_cast<PyObject *>(value);
    if (!PySequence_Check(v) || PyUnicode_Check(v))
        return -1;
    Py_ssize_t n = PySequence_Size(v);
    if (n < 0)
        PyErr_Clear();
    return n;
}
void *seqGetItem(void *value, long index, int nilAsNull) {
    PyObject *item = PySequence_GetItem(static_cast<PyObject *>(value), index);
    if (!item)
        PyErr_Clear();
    if (item == Py_None && nilAsNull) {
        Py_DECREF(item);
        return nullptr;
    }
    return item;
}
void seqReleaseItem(void *item) { Py_XDECREF(static_cast<PyObject *>(item)); }

#define SLOT(fetch, store)                                                                         \
    { fetch, store, nullptr }

ZNConverterTable sConverters = {
    SLOT(fetchObject, storeObject),
    SLOT(fetchObject, storeObject),
    SLOT(fetchSelector, storeSelector),
    SLOT(fetchInteger<signed char>, storeInteger<signed char>),
    SLOT(fetchInteger<unsigned char>, storeInteger<unsigned char>),
    SLOT(fetchInteger<int>, storeInteger<int>),
    SLOT(fetchInteger<unsigned int>, storeInteger<unsigned int>),
    SLOT(fetchInteger<short>, storeInteger<short>),
    SLOT(fetchInteger<unsigned short>, storeInteger<unsigned short>),
    SLOT(fetchInteger<long>, storeInteger<long>),
    SLOT(fetchInteger<unsigned long>, storeInteger<unsigned long>),
    SLOT(fetchInteger<long long>, storeInteger<long long>),
    SLOT(fetchInteger<unsigned long long>, storeInteger<unsigned long long>),
    SLOT(fetchReal<float>, storeReal<float>),
    SLOT(fetchReal<double>, storeReal<double>),
    SLOT(fetchCString, storeCString),
    SLOT(fetchCString, storeCString),
    SLOT(fetchVoid, storeVoid),
    SLOT(fetchGeneric, storeGeneric),
    SLOT(fetchBitField, storeBitField),
    SLOT(fetchPointer, storePointer),
    {nullptr, nullptr, nullptr},
    seqNew,
    seqRelease,
    seqSetItem,
    seqLength,
    seqGetItem,
    seqReleaseItem,
};

bool kindOf(id object, Class cls) {
    if (!object || !cls || class_isMetaClass(object_getClass(object)))
        return false;
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == cls)
            return true;
    return false;
}

PyObject *stringValue(NSString *string) {
    NSUInteger length = [string length];
    std::u16string units(length, u'\0');
    if (length)
        [string getCharacters:reinterpret_cast<unichar *>(&units[0]) range:NSMakeRange(0, length)];
    int order = 0;
    return PyUnicode_DecodeUTF16(reinterpret_cast<const char *>(units.data()),
                                 static_cast<Py_ssize_t>(length * 2), "surrogatepass", &order);
}

PyObject *numberValue(NSNumber *number) {
    const char *type = [number objCType];
    switch (type ? type[0] : 0) {
    case 'f':
    case 'd': return PyFloat_FromDouble([number doubleValue]);
    case 'C':
    case 'S':
    case 'I':
    case 'L':
    case 'Q': return PyLong_FromUnsignedLongLong([number unsignedLongLongValue]);
    default: return PyLong_FromLongLong([number longLongValue]);
    }
}

id stringObject(PyObject *value, ZNDStr *err) {
    Py_ssize_t size = 0;
    PyObject *utf16 = PyUnicode_AsEncodedString(value, "utf-16-le", "strict");
    if (!utf16) {
        fail(err, "Python object is not a string");
        return ZNID_FAILED;
    }
    size = PyBytes_GET_SIZE(utf16);
    id string =
        [NSString stringWithCharacters:reinterpret_cast<const unichar *>(PyBytes_AS_STRING(utf16))
                                length:static_cast<NSUInteger>(size / 2)];
    Py_DECREF(utf16);
    return string;
}

} // namespace

extern "C" void KelPy_CreateLanguageTable(void) {
    if (KelPy_Lang)
        return;
    KelPy_Lang = ZNLang_New("KelPy", &sConverters);
    KelPy_Lang->objectTable = KelPy_IdTable();
}

extern "C" void KelPy_RegisterConverters(void) {}

extern "C" PyObject *KelPy_ValueFromId(id object, ZNDStr *err) {
    if (object && object != ZNID_FAILED) {
        if (PyObject *value = KelPy_ProxyValue(object)) {
            Py_INCREF(value);
            return value;
        }
        if (KelPyOpt_Id2Py >= 2 && kindOf(object, ZNNSStringClass))
            return stringValue(object);
        if (KelPyOpt_Id2Py >= 2 && kindOf(object, ZNNSNumberClass))
            return numberValue(object);
    }
    return KelPy_WrapperForId(object, err);
}

extern "C" PyObject *KelPy_ValueFromIdOrError(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, &err);
    if (!value && !PyErr_Occurred())
        KelPy_RaiseErrorStr(&err);
    return value;
}

extern "C" PyObject *KelPy_ValueFromIdOrRaise(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, &err);
    if (!value)
        [NSException raise:ZNTypeConversionException format:@"%s", err.c_str()];
    return value;
}

extern "C" id KelPy_IdFromValue(PyObject *value, ZNDStr *err) {
    if (!value || value == Py_None)
        return nil;
    if (KelPyObject_Check(value))
        return KelPy_IdForObject(value, err);
    if (PyUnicode_Check(value))
        return stringObject(value, err);
    if (PyBool_Check(value))
        return [NSNumber numberWithBool:value == Py_True];
    if (PyLong_Check(value)) {
        int overflow = 0;
        long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
        if (!overflow && !PyErr_Occurred())
            return [NSNumber numberWithLongLong:n];
        PyErr_Clear();
        unsigned long long u = PyLong_AsUnsignedLongLong(value);
        if (PyErr_Occurred()) {
            fail(err, "Python object is not an integer");
            return ZNID_FAILED;
        }
        return [NSNumber numberWithUnsignedLongLong:u];
    }
    if (PyFloat_Check(value))
        return [NSNumber numberWithDouble:PyFloat_AS_DOUBLE(value)];
    if (PyBytes_Check(value))
        return [NSData dataWithBytes:PyBytes_AS_STRING(value)
                              length:static_cast<NSUInteger>(PyBytes_GET_SIZE(value))];
    return KelPy_IdOrProxyForObject(value, err);
}

extern "C" id KelPy_IdFromValueOrError(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(value, &err);
    if (object == ZNID_FAILED && !PyErr_Occurred())
        KelPy_RaiseErrorStr(&err);
    return object;
}

extern "C" id KelPy_IdFromValueOrRaise(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(value, &err);
    if (object == ZNID_FAILED)
        [NSException raise:ZNTypeConversionException format:@"%s", err.c_str()];
    return object;
}

extern "C" id KelPy_IdFromValueAuto(PyObject *value, ZNDStr *err) {
    return KelPyOpt_AutoConvert ? KelPy_DeepIdFromValue(value, err) : KelPy_IdFromValue(value, err);
}

extern "C" PyObject *KelPy_RawValueFromId(id object, ZNDStr *err) {
    return KelPy_WrapperForId(object, err);
}

extern "C" PyObject *KelPy_RawValueFromIdOrError(id object) {
    return KelPy_WrapperForIdOrError(object);
}

extern "C" PyObject *KelPy_PlainValueFromId(id object, ZNDStr *err, int) {
    return KelPy_ValueFromId(object, err);
}

extern "C" PyObject *KelPy_DeepValueFromId(id object, ZNDStr *err) {
    return KelPy_ValueFromId(object, err);
}

extern "C" PyObject *KelPy_ShallowValueFromId(id object, ZNDStr *err) {
    return KelPy_ValueFromId(object, err);
}

extern "C" PyObject *KelPy_ShallowValueFromIdOrError(id object) {
    return KelPy_ValueFromIdOrError(object);
}

extern "C" id KelPy_PlainIdFromValue(PyObject *value, ZNDStr *err, int) {
    return KelPy_IdFromValue(value, err);
}

extern "C" id KelPy_DeepIdFromValue(PyObject *value, ZNDStr *err) {
    return KelPy_IdFromValue(value, err);
}

extern "C" id KelPy_WrapFallback(PyObject *value, ZNDStr *err) {
    if (KelPyObject_Check(value))
        return KelPy_IdForObject(value, err);
    return KelPy_IdOrProxyForObject(value, err);
}

extern "C" void KelPy_RegisterBoundClass(Class, PyObject *) {}

extern "C" void KelPy_DumpConverters(void) {
    if (KelPy_Lang)
        ZNLang_DumpClassMaps(KelPy_Lang);
}
