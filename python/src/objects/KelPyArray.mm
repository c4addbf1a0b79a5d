// NSArray wrappers as Python sequences: items, slices, concatenation,
// repetition, assignment and the list methods, over the array's elements.
#include "objects/KelPyFoundation.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#include <vector>

namespace {

using namespace kelpyfoundation;

id arraySelf(PyObject *wrapper) { return self(wrapper, ZNNSArrayClass); }

bool count(id array, Py_ssize_t *out) {
    return guard([&] { *out = static_cast<Py_ssize_t>([(NSArray *)array count]); });
}

Py_ssize_t length(PyObject *wrapper) {
    id array = arraySelf(wrapper);
    Py_ssize_t n = -1;
    if (array == ZNID_FAILED || !count(array, &n))
        return -1;
    return n;
}

PyObject *itemAt(id array, Py_ssize_t i) {
    Py_ssize_t n;
    if (!count(array, &n))
        return nullptr;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "array index out of range");
        return nullptr;
    }
    id element = nil;
    if (!guard([&] { element = [(NSArray *)array objectAtIndex:static_cast<NSUInteger>(i)]; }))
        return nullptr;
    return toPython(element);
}

PyObject *item(PyObject *wrapper, Py_ssize_t i) {
    id array = arraySelf(wrapper);
    return array == ZNID_FAILED ? nullptr : itemAt(array, i);
}

PyObject *sliceOf(id array, Py_ssize_t lo, Py_ssize_t hi, Py_ssize_t n) {
    if (lo == 0 && hi == n)
        return toPython(array);
    id result = nil;
    if (!guard([&] {
            NSMutableArray *copy =
                [NSMutableArray arrayWithCapacity:static_cast<NSUInteger>(hi - lo)];
            for (Py_ssize_t i = lo; i < hi; i++)
                [copy addObject:[(NSArray *)array objectAtIndex:static_cast<NSUInteger>(i)]];
            result = copy;
        }))
        return nullptr;
    return toPython(result);
}

// The deep conversion of a Python value; ZNID_FAILED with "concat error: ".
id deepId(PyObject *value) {
    ZNDStrHolder err;
    id object = KelPy_DeepIdFromValue(value, err.get());
    if (object == ZNID_FAILED) {
        PyErr_Clear();
        ZNDStrHolder text;
        ZNDStr_VAppend(&text, "concat error: ", err.length() ? err.c_str() : "conversion failed",
                       nullptr);
        KelPy_RaiseErrorStr(&text);
    }
    return object;
}

PyObject *concat(PyObject *wrapper, PyObject *value) {
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED)
        return nullptr;
    if (!PySequence_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "cannot concat non-sequence");
        return nullptr;
    }
    KelPyLocalPool pool;
    // A Python sequence joins as its elements, whatever AutoConvert says.
    id other = KelPyObject_Check(value) ? toId(value, "concat error: ") : deepId(value);
    if (other == ZNID_FAILED)
        return nullptr;
    if (!ZNId_ClaimsKindOf(other, ZNNSArrayClass)) {
        PyErr_SetString(PyExc_TypeError, "cannot concat non-sequence");
        return nullptr;
    }
    id result = nil;
    if (!guard([&] {
            NSMutableArray *joined = [NSMutableArray array];
            [joined addObjectsFromArray:array];
            [joined addObjectsFromArray:other];
            result = joined;
        }))
        return nullptr;
    return toPython(result);
}

PyObject *repeat(PyObject *wrapper, Py_ssize_t times) {
    id array = arraySelf(wrapper);
    Py_ssize_t n;
    if (array == ZNID_FAILED || !count(array, &n) || !repeatFits(n, times))
        return nullptr;
    KelPyLocalPool pool;
    id result = nil;
    if (!guard([&] {
            NSMutableArray *repeated = [NSMutableArray array];
            for (Py_ssize_t i = 0; i < times; i++)
                [repeated addObjectsFromArray:array];
            result = repeated;
        }))
        return nullptr;
    return toPython(result);
}

int setItemAt(id array, Py_ssize_t i, PyObject *value) {
    if (!isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return -1;
    Py_ssize_t n;
    if (!count(array, &n))
        return -1;
    if (i < 0 || i >= n) {
        PyErr_SetString(PyExc_IndexError, "array index out of range");
        return -1;
    }
    NSUInteger at = static_cast<NSUInteger>(i);
    if (!value)
        return guard([&] { [(NSMutableArray *)array removeObjectAtIndex:at]; }) ? 0 : -1;
    KelPyLocalPool pool;
    id object = toId(value, "set item error: ");
    if (object == ZNID_FAILED)
        return -1;
    return guard([&] { [(NSMutableArray *)array replaceObjectAtIndex:at withObject:object]; }) ? 0
                                                                                               : -1;
}

int setItem(PyObject *wrapper, Py_ssize_t i, PyObject *value) {
    id array = arraySelf(wrapper);
    return array == ZNID_FAILED ? -1 : setItemAt(array, i, value);
}

int setSlice(id array, Py_ssize_t lo, Py_ssize_t hi, PyObject *value) {
    if (!isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return -1;
    if (value && !PySequence_Check(value)) {
        PyErr_SetString(PyExc_TypeError, "cannot assign non-sequence");
        return -1;
    }
    // The items first: a value that fails to convert leaves the array as it was.
    PyObject *items = value ? PySequence_Fast(value, "cannot assign non-sequence") : nullptr;
    if (value && !items)
        return -1;
    KelPyLocalPool pool;
    std::vector<id> objects;
    Py_ssize_t n = items ? PySequence_Fast_GET_SIZE(items) : 0;
    for (Py_ssize_t k = 0; k < n; k++) {
        id object = toId(PySequence_Fast_GET_ITEM(items, k), "");
        if (object == ZNID_FAILED) {
            Py_DECREF(items);
            return -1;
        }
        objects.push_back(object);
    }
    Py_XDECREF(items);
    return guard([&] {
        NSMutableArray *a = (NSMutableArray *)array;
        for (Py_ssize_t i = hi - 1; i >= lo; i--)
            [a removeObjectAtIndex:static_cast<NSUInteger>(i)];
        NSUInteger at = static_cast<NSUInteger>(lo);
        for (id object : objects)
            [a insertObject:object atIndex:at++];
    })
               ? 0
               : -1;
}

PyObject *subscript(PyObject *wrapper, PyObject *key) {
    id array = arraySelf(wrapper);
    Py_ssize_t n, index, lo, hi;
    if (array == ZNID_FAILED || !count(array, &n))
        return nullptr;
    switch (parseKey(key, n, &index, &lo, &hi)) {
    case kIndex: return itemAt(array, index);
    case kSlice: return sliceOf(array, lo, hi, n);
    default: return nullptr;
    }
}

int assignSubscript(PyObject *wrapper, PyObject *key, PyObject *value) {
    id array = arraySelf(wrapper);
    Py_ssize_t n, index, lo, hi;
    if (array == ZNID_FAILED)
        return -1;
    if (!isMutable(array, ZNNSMutableArrayClass, "array is not mutable") || !count(array, &n))
        return -1;
    switch (parseKey(key, n, &index, &lo, &hi)) {
    case kIndex: return setItemAt(array, index, value);
    case kSlice: return setSlice(array, lo, hi, value);
    default: return -1;
    }
}

// The position of the first element equal to the value, -1 when none, -2 on failure.
Py_ssize_t find(id array, PyObject *value, const char *prefix) {
    KelPyLocalPool pool;
    id object = toId(value, prefix);
    if (object == ZNID_FAILED)
        return -2;
    Py_ssize_t found = -1;
    if (!guard([&] {
            NSArray *a = (NSArray *)array;
            NSUInteger n = [a count];
            for (NSUInteger i = 0; i < n && found < 0; i++)
                if ([object isEqual:[a objectAtIndex:i]])
                    found = static_cast<Py_ssize_t>(i);
        }))
        return -2;
    return found;
}

PyObject *append(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:append", &value))
        return nullptr;
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED || !isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return nullptr;
    KelPyLocalPool pool;
    id object = toId(value, "append error: ");
    if (object == ZNID_FAILED || !guard([&] { [(NSMutableArray *)array addObject:object]; }))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *pycount(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:pycount", &value))
        return nullptr;
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED)
        return nullptr;
    KelPyLocalPool pool;
    id object = toId(value, "count error: ");
    long found = 0;
    if (object == ZNID_FAILED || !guard([&] {
            NSEnumerator *elements = [(NSArray *)array objectEnumerator];
            while (id element = [elements nextObject])
                if ([object isEqual:element])
                    found++;
        }))
        return nullptr;
    return PyLong_FromLong(found);
}

PyObject *index(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:index", &value))
        return nullptr;
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED)
        return nullptr;
    Py_ssize_t found = find(array, value, "index error: ");
    if (found == -1)
        PyErr_SetString(PyExc_ValueError, "not in list");
    return found < 0 ? nullptr : PyLong_FromSsize_t(found);
}

PyObject *insert(PyObject *wrapper, PyObject *args) {
    Py_ssize_t i;
    PyObject *value;
    if (!PyArg_ParseTuple(args, "nO:insert", &i, &value))
        return nullptr;
    id array = arraySelf(wrapper);
    Py_ssize_t n;
    if (array == ZNID_FAILED || !isMutable(array, ZNNSMutableArrayClass, "array is not mutable") ||
        !count(array, &n))
        return nullptr;
    KelPyLocalPool pool;
    id object = toId(value, "insert error: ");
    if (object == ZNID_FAILED)
        return nullptr;
    NSUInteger at = static_cast<NSUInteger>(i < 0 ? 0 : i > n ? n : i);
    if (!guard([&] { [(NSMutableArray *)array insertObject:object atIndex:at]; }))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *remove(PyObject *wrapper, PyObject *args) {
    PyObject *value;
    if (!PyArg_ParseTuple(args, "O:remove", &value))
        return nullptr;
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED || !isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return nullptr;
    Py_ssize_t found = find(array, value, "index error: ");
    if (found == -1)
        PyErr_SetString(PyExc_ValueError, "not in list");
    if (found < 0 || !guard([&] {
            [(NSMutableArray *)array removeObjectAtIndex:static_cast<NSUInteger>(found)];
        }))
        return nullptr;
    Py_RETURN_NONE;
}

PyObject *reverse(PyObject *wrapper, PyObject *) {
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED || !isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return nullptr;
    if (!guard([&] {
            NSMutableArray *a = (NSMutableArray *)array;
            NSUInteger n = [a count];
            for (NSUInteger i = 0; i < n / 2; i++)
                [a exchangeObjectAtIndex:i withObjectAtIndex:n - 1 - i];
        }))
        return nullptr;
    Py_RETURN_NONE;
}

// Python's comparison of two values: -1 when a < b, 0 when equal, else 1;
// a pair that cannot be compared counts -1 (the error is dropped).
int pythonOrder(PyObject *a, PyObject *b) {
    int less = PyObject_RichCompareBool(a, b, Py_LT);
    if (less < 0) {
        PyErr_Clear();
        return -1;
    }
    if (less)
        return -1;
    int equal = PyObject_RichCompareBool(a, b, Py_EQ);
    if (equal < 0) {
        PyErr_Clear();
        return -1;
    }
    return equal ? 0 : 1;
}

// A stable merge sort that stays within its bounds whatever the comparison answers.
void mergeSort(std::vector<PyObject *> &v, std::vector<size_t> &order) {
    size_t n = order.size();
    std::vector<size_t> scratch(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                scratch[k++] = pythonOrder(v[order[j]], v[order[i]]) < 0 ? order[j++] : order[i++];
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
}

PyObject *sort(PyObject *wrapper, PyObject *) {
    id array = arraySelf(wrapper);
    if (array == ZNID_FAILED || !isMutable(array, ZNNSMutableArrayClass, "array is not mutable"))
        return nullptr;
    NSArray *elements = nil;
    if (!guard([&] { elements = [[NSArray alloc] initWithArray:array]; }))
        return nullptr;
    NSUInteger n = [elements count];
    std::vector<PyObject *> values;
    for (NSUInteger i = 0; i < n; i++) {
        PyObject *value = toPython([elements objectAtIndex:i]);
        if (!value) {
            // An element without a Python value compares -1 with any other.
            PyErr_Clear();
            value = Py_NewRef(Py_None);
        }
        values.push_back(value);
    }
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; i++)
        order[i] = i;
    mergeSort(values, order);
    for (PyObject *value : values)
        Py_DECREF(value);
    bool ok = guard([&] {
        NSMutableArray *a = (NSMutableArray *)array;
        // A comparison that changed the array leaves it as it made it.
        if ([a count] != n)
            return;
        for (NSUInteger i = 0; i < n; i++)
            [a replaceObjectAtIndex:i withObject:[elements objectAtIndex:order[i]]];
    });
    [elements release];
    if (!ok)
        return nullptr;
    Py_RETURN_NONE;
}

// How two arrays order: by count, then equality, then element by element.
int compareArrays(id a, id b) {
    if (a == b)
        return 0;
    int result = -1;
    bool ok = guard([&] {
        NSUInteger n = [(NSArray *)a count], m = [(NSArray *)b count];
        if (n != m) {
            result = n < m ? -1 : 1;
            return;
        }
        if ([a isEqual:b]) {
            result = 0;
            return;
        }
        result = 0;
        for (NSUInteger i = 0; i < n && result == 0; i++)
            result = KelPyObject_CompareIds([(NSArray *)a objectAtIndex:i],
                                            [(NSArray *)b objectAtIndex:i]);
    });
    if (!ok)
        PyErr_Clear();
    return ok ? result : -1;
}

bool isPythonSequence(PyObject *value) {
    return PySequence_Check(value) && !PyUnicode_Check(value) && !PyBytes_Check(value);
}

PyObject *richCompare(PyObject *a, PyObject *b, int op) {
    return kelpyfoundation::richCompare(a, b, op, &KelPySeqObject_Type, isPythonSequence,
                                        ZNNSArrayClass, compareArrays);
}

PyDoc_STRVAR(kAppendDoc, "append($self, x, /)\n--\n\n"
                         "Adds x at the end (addObject:); the array must be mutable.");
PyDoc_STRVAR(kPycountDoc, "pycount($self, x, /)\n--\n\n"
                          "How many elements are equal to x (isEqual:).  count() is the\n"
                          "Objective-C message.");
PyDoc_STRVAR(kIndexDoc, "index($self, x, /)\n--\n\n"
                        "The position of the first element equal to x; ValueError when none is.");
PyDoc_STRVAR(kInsertDoc,
             "insert($self, i, x, /)\n--\n\n"
             "Inserts x before position i (clamped to the array); mutable arrays only.");
PyDoc_STRVAR(kSortDoc, "sort($self, /)\n--\n\n"
                       "Sorts a mutable array in place by the elements' Python order (stable).");
PyDoc_STRVAR(kRemoveDoc, "remove($self, x, /)\n--\n\n"
                         "Removes the first element equal to x; ValueError when none is.");
PyDoc_STRVAR(kReverseDoc, "reverse($self, /)\n--\n\n"
                          "Reverses a mutable array in place.");

PyMethodDef kMethods[] = {
    {"append", append, METH_VARARGS, kAppendDoc},   {"pycount", pycount, METH_VARARGS, kPycountDoc},
    {"index", index, METH_VARARGS, kIndexDoc},      {"insert", insert, METH_VARARGS, kInsertDoc},
    {"sort", sort, METH_NOARGS, kSortDoc},          {"remove", remove, METH_VARARGS, kRemoveDoc},
    {"reverse", reverse, METH_NOARGS, kReverseDoc}, {nullptr, nullptr, 0, nullptr},
};

PySequenceMethods kSequence = {length,  concat,  repeat,  item,    nullptr,
                               setItem, nullptr, nullptr, nullptr, nullptr};
PyMappingMethods kMapping = {length, subscript, assignSubscript};

} // namespace

extern "C" void KelPyArray_FillSlots(PyTypeObject *type) {
    type->tp_as_sequence = &kSequence;
    type->tp_as_mapping = &kMapping;
    type->tp_methods = kelpyfoundation::methodTable(kMethods);
    type->tp_richcompare = richCompare;
}
