// Numbers between Python and C: the integer, bool and real slots of the
// converter table, and the NSNumber forms of Python numbers.  Integers
// take the letter's real width; only values that fit no 64-bit type fail.
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyGuard.h"

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNType.h>

#include <math.h>
#include <string.h>

namespace {
bool isUnsigned(char letter) { return ZNConvert_IsUnsigned(letter); }
} // namespace

namespace kelpyconv {

int typeLength(const char *type) { return ZNConvert_TypeLength(type); }

namespace {

void setOut(void *out, PyObject *value) { *static_cast<PyObject **>(out) = value; }

// The letter of a type: most types the core hands on are canonical already.
char letterOf(const char *type) {
    switch (*type) {
    case 'c':
    case 'C':
    case 'B':
    case 's':
    case 'S':
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
    case 'f':
    case 'd': return *type;
    default: return ZNConvert_Letter(type);
    }
}

// The code of a text's first character, for the char slots.
bool firstCharacter(PyObject *v, uint64_t *bits) {
    if (PyUnicode_Check(v) && PyUnicode_READY(v) == 0) {
        *bits = PyUnicode_GET_LENGTH(v) ? (uint64_t)PyUnicode_READ_CHAR(v, 0) : 0;
        return true;
    }
    if (PyBytes_Check(v)) {
        *bits = PyBytes_GET_SIZE(v) ? (uint64_t)(unsigned char)PyBytes_AS_STRING(v)[0] : 0;
        return true;
    }
    return false;
}

} // namespace

int fetchInteger(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    char letter = letterOf(type);
    int64_t bits = 0;
    PyObject *value;
    switch (ZNConvert_LoadInteger(address, letter, &bits)) {
    case ZNCONV_INT_SIGNED: value = PyLong_FromLongLong(bits); break;
    case ZNCONV_INT_UNSIGNED:
        value = letter == 'B' ? PyBool_FromLong(bits != 0)
                              : PyLong_FromUnsignedLongLong((uint64_t)bits);
        break;
    default: ZNAssert(0); return ZNConvert_FetchGeneric(err, out, address, type, 0);
    }
    if (!value) {
        PyErr_Clear();
        ZNDStr_Appendf(err, "out of memory");
        return 1;
    }
    setOut(out, value);
    return 0;
}

namespace {

// An int of one digit, most results and arguments, read in place: the
// general conversion is a call that works through the digits.
bool smallInt(PyObject *v, long long *out) {
#if PY_VERSION_HEX >= 0x030C0000
    if (!PyUnstable_Long_IsCompact(reinterpret_cast<PyLongObject *>(v)))
        return false;
    *out = (long long)PyUnstable_Long_CompactValue(reinterpret_cast<PyLongObject *>(v));
    return true;
#else
    Py_ssize_t size = Py_SIZE(v);
    if (size < -1 || size > 1)
        return false;
    *out = (long long)size * (long long)reinterpret_cast<PyLongObject *>(v)->ob_digit[0];
    return true;
#endif
}

} // namespace

int storeInteger(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    PyObject *v = static_cast<PyObject *>(value);
    char letter = letterOf(type);
    int width = ZNConvert_IntegerWidth(letter);
    if (!width) {
        ZNAssert(0);
        return ZNConvert_StoreGeneric(err, value, address, type, 0);
    }
    uint64_t w = 0;
    bool isChar = letter == 'c' || letter == 'C';
    bool ok;
    int overflow = 1;
    long long exact = 0;
    if (v && PyLong_CheckExact(v)) {
        if (smallInt(v, &exact))
            overflow = 0;
        else
            exact = PyLong_AsLongLongAndOverflow(v, &overflow);
    }
    if (!overflow) {
        ok = true; // an int that fits a long long, the usual argument
        w = (uint64_t)exact;
    } else if (!v) {
        ok = false;
    } else if (!PyLong_Check(v) && isChar && firstCharacter(v, &w))
        ok = true;
    else
        ok = KelPyNumber_Word(v, &w);
    if (!ok) {
        ZNDStr_Append(err,
                      isChar ? "Python object is not a string or integer"
                             : "Python object is not an integer",
                      -1);
        return 1;
    }
    if (letter == 'B')
        w = w != 0;
    // A 64-bit slot takes the word whole, promoted or not.
    if (width == 8)
        memcpy(address, &w, sizeof w);
    else
        ZNConvert_StoreInteger(address, letter, w, flags);
    return 0;
}

int fetchReal(ZNDStr *err, void *out, void *address, const char *type, unsigned long) {
    double d = letterOf(type) == 'f' ? (double)*static_cast<float *>(address)
                                     : *static_cast<double *>(address);
    PyObject *value = PyFloat_FromDouble(d);
    if (!value) {
        PyErr_Clear();
        ZNDStr_Appendf(err, "out of memory");
        return 1;
    }
    setOut(out, value);
    return 0;
}

int storeReal(ZNDStr *err, void *value, void *address, const char *type, unsigned long) {
    PyObject *v = static_cast<PyObject *>(value);
    double d = 0;
    if (v && PyFloat_Check(v)) {
        d = PyFloat_AS_DOUBLE(v);
    } else if (v && PyLong_Check(v)) {
        d = PyLong_AsDouble(v);
        if (d == -1.0 && PyErr_Occurred()) {
            PyErr_Clear();
            ZNDStr_Append(err, "Python object is not a number", -1);
            return 1;
        }
    } else {
        ZNDStr_Append(err, "Python object is not a number", -1);
        return 1;
    }
    if (letterOf(type) == 'f')
        *static_cast<float *>(address) = (float)d;
    else
        *static_cast<double *>(address) = d;
    return 0;
}

} // namespace kelpyconv

extern "C" bool KelPyNumber_Word(PyObject *value, uint64_t *bits) {
    PyObject *number = nullptr;
    if (PyLong_Check(value)) {
        number = Py_NewRef(value);
    } else if (PyIndex_Check(value)) {
        number = PyNumber_Index(value);
    } else {
        PyNumberMethods *nm = Py_TYPE(value)->tp_as_number;
        if (nm && nm->nb_int)
            number = nm->nb_int(value);
    }
    if (!number || !PyLong_Check(number)) {
        Py_XDECREF(number);
        PyErr_Clear();
        return false;
    }
    int overflow = 0;
    long long s = PyLong_AsLongLongAndOverflow(number, &overflow);
    bool ok = true;
    if (overflow == 0) {
        *bits = (uint64_t)s;
    } else if (overflow > 0) {
        unsigned long long u = PyLong_AsUnsignedLongLong(number);
        if (u == (unsigned long long)-1 && PyErr_Occurred())
            ok = false;
        else
            *bits = u;
    } else {
        ok = false;
    }
    Py_DECREF(number);
    if (!ok)
        PyErr_Clear();
    return ok;
}

extern "C" id KelPyNumber_FromInt(PyObject *value, ZNDStr *err) {
    int overflow = 0;
    long long s = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && !(s == -1 && PyErr_Occurred()))
        return [ZNNSNumberClass numberWithLongLong:s];
    if (overflow > 0) {
        unsigned long long u = PyLong_AsUnsignedLongLong(value);
        if (!(u == (unsigned long long)-1 && PyErr_Occurred()))
            return [ZNNSNumberClass numberWithUnsignedLongLong:u];
    }
    PyErr_Clear();
    ZNDStr_Append(err, "Python object is not an integer", -1);
    return ZNID_FAILED;
}

namespace {
Class boolNumberClass() {
    static Class cls = objc_lookUpClass("NSBoolNumber");
    return cls;
}

bool isIntegerType(char letter) { return strchr("cCsSiIlLqQB", letter) != nullptr; }
} // namespace

extern "C" PyObject *KelPyNumber_FromNSNumber(id number, ZNDStr *err) {
    NSNumber *n = (NSNumber *)number;
    PyObject *result = nullptr;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        if (boolNumberClass() && ZNId_IsKindOf(n, boolNumberClass())) {
            result = PyBool_FromLong([n boolValue]);
            return;
        }
        const char *type = [n objCType];
        char letter = type ? *ZNType_SkipQualifiers(type) : 0;
        if (isIntegerType(letter)) {
            result = isUnsigned(letter) ? PyLong_FromUnsignedLongLong([n unsignedLongLongValue])
                                        : PyLong_FromLongLong([n longLongValue]);
            return;
        }
        double d = [n doubleValue];
        // A whole value within long's range reads as an int (2.0 gives 2).
        if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && d == trunc(d))
            result = PyLong_FromLongLong((long long)d);
        else
            result = PyFloat_FromDouble(d);
    });
    if (failure) {
        Py_CLEAR(result);
        ZNDStr_Appendf(err, "%s", [[failure description] UTF8String] ?: "exception");
        return nullptr;
    }
    if (!result) {
        PyErr_Clear();
        ZNDStr_Appendf(err, "out of memory");
    }
    return result;
}
