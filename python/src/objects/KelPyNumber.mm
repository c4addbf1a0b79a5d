// NSNumber wrappers as Python numbers: each operand is made native and
// Python's own operation applies, so results are Python numbers.
#include "objects/KelPyFoundation.h"
#include "objects/KelPyObjects.h"

namespace {

using namespace kelpyfoundation;

// Applies `op` to the native operands; a failure to make one native is the slot's error.
template <class F> PyObject *binary(PyObject *a, PyObject *b, F &&op) {
    KelPy_EnterThread();
    PyObject *x = native(a);
    if (!x)
        return nullptr;
    PyObject *y = native(b);
    if (!y) {
        Py_DECREF(x);
        return nullptr;
    }
    PyObject *result = op(x, y);
    Py_DECREF(x);
    Py_DECREF(y);
    return result;
}

template <class F> PyObject *unary(PyObject *a, F &&op) {
    KelPy_EnterThread();
    PyObject *x = native(a);
    if (!x)
        return nullptr;
    PyObject *result = op(x);
    Py_DECREF(x);
    return result;
}

#define BINARY(name, call)                                                                         \
    PyObject *name(PyObject *a, PyObject *b) { return binary(a, b, call); }
#define UNARY(name, call)                                                                          \
    PyObject *name(PyObject *a) { return unary(a, call); }

BINARY(add, PyNumber_Add)
BINARY(subtract, PyNumber_Subtract)
BINARY(multiply, PyNumber_Multiply)
BINARY(remainder, PyNumber_Remainder)
BINARY(divmod, PyNumber_Divmod)
BINARY(lshift, PyNumber_Lshift)
BINARY(rshift, PyNumber_Rshift)
BINARY(bitAnd, PyNumber_And)
BINARY(bitXor, PyNumber_Xor)
BINARY(bitOr, PyNumber_Or)
BINARY(floorDivide, PyNumber_FloorDivide)
BINARY(trueDivide, PyNumber_TrueDivide)
UNARY(negative, PyNumber_Negative)
UNARY(positive, PyNumber_Positive)
UNARY(absolute, PyNumber_Absolute)
UNARY(invert, PyNumber_Invert)
UNARY(toInt, PyNumber_Long)
UNARY(toFloat, PyNumber_Float)

PyObject *power(PyObject *a, PyObject *b, PyObject *c) {
    KelPy_EnterThread();
    PyObject *z = native(c);
    if (!z)
        return nullptr;
    PyObject *result =
        binary(a, b, [z](PyObject *x, PyObject *y) { return PyNumber_Power(x, y, z); });
    Py_DECREF(z);
    return result;
}

// Only integral values index.
PyObject *toIndex(PyObject *a) {
    return unary(a, [](PyObject *x) -> PyObject * {
        if (PyLong_Check(x))
            return PyNumber_Index(x);
        PyErr_Format(PyExc_TypeError, "'%.200s' object cannot be interpreted as an integer",
                     Py_TYPE(x)->tp_name);
        return nullptr;
    });
}

int isTrue(PyObject *a) {
    id number = self(a, ZNNSNumberClass);
    if (number == ZNID_FAILED)
        return -1;
    BOOL value = NO;
    return guard([&] { value = [(NSNumber *)number boolValue]; }) ? value != NO : -1;
}

PyObject *richCompare(PyObject *a, PyObject *b, int op) {
    return binary(a, b, [op](PyObject *x, PyObject *y) { return PyObject_RichCompare(x, y, op); });
}

PyNumberMethods kNumber;

} // namespace

extern "C" void KelPyNumber_FillSlots(PyTypeObject *type) {
    PyNumberMethods &n = kNumber;
    n.nb_add = add;
    n.nb_subtract = subtract;
    n.nb_multiply = multiply;
    n.nb_remainder = remainder;
    n.nb_divmod = divmod;
    n.nb_power = power;
    n.nb_negative = negative;
    n.nb_positive = positive;
    n.nb_absolute = absolute;
    n.nb_bool = isTrue;
    n.nb_invert = invert;
    n.nb_lshift = lshift;
    n.nb_rshift = rshift;
    n.nb_and = bitAnd;
    n.nb_xor = bitXor;
    n.nb_or = bitOr;
    n.nb_int = toInt;
    n.nb_float = toFloat;
    n.nb_floor_divide = floorDivide;
    n.nb_true_divide = trueDivide;
    n.nb_index = toIndex;
    type->tp_as_number = &n;
    type->tp_richcompare = richCompare;
}
