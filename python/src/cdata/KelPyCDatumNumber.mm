// The number protocol of C datums: pointer arithmetic, differences, the
// address as an int and the refused operations.
#include "cdata/KelPyCDatumPrivate.h"
#include "cdata/KelPyCTypes.h"

#include <utility>

namespace {

// The data datum's pointee, or false with `refusal` (a TypeError) when it is none.
bool dataOperand(PyObject *value, const char *refusal, const char **type, char **address,
                 long *size) {
    if (!KelPyCDatum_Check(value)) {
        PyErr_SetString(PyExc_TypeError, refusal);
        return false;
    }
    ZNCFunEntry *entry = KelPyCDatum_Entry(value);
    if (!entry)
        return false;
    if (entry->kind == ZNCFUN_FUNCTION) {
        PyErr_SetString(PyExc_TypeError, refusal);
        return false;
    }
    return KelPyCDatum_Pointee(value, type, address, size) == 0;
}

PyObject *moved(const char *type, char *address, PyObject *n, long size, int sign) {
    long long count = PyLong_AsLongLong(n);
    if (count == -1 && PyErr_Occurred())
        return nullptr;
    long long offset;
    if (__builtin_mul_overflow(count, (long long)size, &offset)) {
        PyErr_SetString(PyExc_OverflowError, "offset too large");
        return nullptr;
    }
    uintptr_t base = (uintptr_t)address;
    uintptr_t to = sign > 0 ? base + (uintptr_t)offset : base - (uintptr_t)offset;
    return KelPyCDatum_NewPointee(type, reinterpret_cast<void *>(to), 0);
}

PyObject *add(PyObject *a, PyObject *b) {
    if (!KelPyCDatum_Check(a))
        std::swap(a, b);
    const char *type;
    char *address;
    long size;
    if (!dataOperand(a, "bad operand type(s) for +", &type, &address, &size))
        return nullptr;
    if (!PyLong_Check(b)) {
        PyErr_SetString(PyExc_TypeError, "cannot add non-int to CPtr");
        return nullptr;
    }
    return moved(type, address, b, size, 1);
}

PyObject *subtract(PyObject *a, PyObject *b) {
    const char *type;
    char *address;
    long size;
    if (!dataOperand(a, "bad operand type(s) for -", &type, &address, &size))
        return nullptr;
    if (PyLong_Check(b))
        return moved(type, address, b, size, -1);
    if (KelPyCDatum_Check(b)) {
        const char *otherType;
        char *other;
        long otherSize;
        if (!dataOperand(b, "bad operand type(s) for -", &otherType, &other, &otherSize))
            return nullptr;
        return PyLong_FromLongLong(((long long)(address - other)) / (size ? size : 1));
    }
    PyErr_SetString(PyExc_TypeError, "cannot subtract non-int from CPtrDatum");
    return nullptr;
}

ZNCFunEntry *entryOf(PyObject *self) {
    if (!KelPyCDatum_Check(self)) {
        PyErr_SetString(PyExc_TypeError, "not a C datum");
        return nullptr;
    }
    return KelPyCDatum_Entry(self);
}

int nonzero(PyObject *self) {
    ZNCFunEntry *entry = entryOf(self);
    return entry ? entry->address != nullptr : -1;
}

PyObject *address(PyObject *self) {
    ZNCFunEntry *entry = entryOf(self);
    return entry ? PyLong_FromUnsignedLong((unsigned long)(uintptr_t)entry->address) : nullptr;
}

PyObject *toFloat(PyObject *) {
    PyErr_SetString(PyExc_TypeError, "cannot convert CDatum to float type");
    return nullptr;
}

PyObject *refuse(const char *operation) {
    PyErr_Format(PyExc_TypeError, "illegal CDatum operation: %s", operation);
    return nullptr;
}

#define REFUSE2(fn, text)                                                                          \
    PyObject *fn(PyObject *, PyObject *) { return refuse(text); }
#define REFUSE1(fn, text)                                                                          \
    PyObject *fn(PyObject *) { return refuse(text); }

REFUSE2(multiply, "mutiply")
REFUSE2(divide, "divide")
REFUSE2(remainder, "remainder")
REFUSE2(divmodOp, "divmod")
REFUSE2(lshift, "lshift")
REFUSE2(rshift, "rshift")
REFUSE2(andOp, "and")
REFUSE2(xorOp, "xor")
REFUSE2(orOp, "or")
REFUSE1(negative, "negative")
REFUSE1(positive, "positive")
REFUSE1(absolute, "absolute")
REFUSE1(invert, "invert")

PyObject *power(PyObject *, PyObject *, PyObject *) { return refuse("power"); }

} // namespace

void KelPyCDatum_FillNumberSlots(PyNumberMethods *number) {
    number->nb_add = add;
    number->nb_subtract = subtract;
    number->nb_multiply = multiply;
    number->nb_true_divide = divide;
    number->nb_floor_divide = divide;
    number->nb_remainder = remainder;
    number->nb_divmod = divmodOp;
    number->nb_power = power;
    number->nb_negative = negative;
    number->nb_positive = positive;
    number->nb_absolute = absolute;
    number->nb_invert = invert;
    number->nb_lshift = lshift;
    number->nb_rshift = rshift;
    number->nb_and = andOp;
    number->nb_xor = xorOp;
    number->nb_or = orOp;
    number->nb_bool = nonzero;
    number->nb_int = address;
    number->nb_index = address;
    number->nb_float = toFloat;
}
