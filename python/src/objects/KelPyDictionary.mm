// NSDictionary wrappers as Python mappings: lookup, assignment and
// deletion by key, membership and iteration over the keys, and the
// dictionary methods.
#include "objects/KelPyFoundation.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#include <KelCore/ZNNil.h>

#include <vector>

namespace {

using namespace kelpyfoundation;

const char kNotMutable[] = "dictionary is not mutable";

id dictionarySelf(PyObject *wrapper) { return self(wrapper, ZNNSDictionaryClass); }

Py_ssize_t length(PyObject *wrapper) {
    id dictionary = dictionarySelf(wrapper);
    Py_ssize_t n = -1;
    if (dictionary == ZNID_FAILED ||
        !guard([&] { n = static_cast<Py_ssize_t>([(NSDictionary *)dictionary count]); }))
        return -1;
    return n;
}

// The lookup shared by d[k] and the methods: None for the shared nil
// object, the module's nil for a missing key.
PyObject *lookup(id dictionary, PyObject *key) {
    KelPyLocalPool pool;
    id k = toId(key, "");
    if (k == ZNID_FAILED)
        return nullptr;
    id value = nil;
    if (!guard([&] { value = [(NSDictionary *)dictionary objectForKey:k]; }))
        return nullptr;
    if (value == ZNNilObject)
        Py_RETURN_NONE;
    return toPython(value);
}

bool isModuleNil(PyObject *value) {
    return KelPyObject_Check(value) && KelPyObject_Id(value) == nil;
}

PyObject *subscript(PyObject *wrapper, PyObject *key) {
    id dictionary = dictionarySelf(wrapper);
    if (dictionary == ZNID_FAILED)
        return nullptr;
    PyObject *value = lookup(dictionary, key);
    if (value && isModuleNil(value)) {
        Py_DECREF(value);
        PyObject *text = PyObject_Str(key);
        if (text) {
            PyErr_SetObject(PyExc_KeyError, text);
            Py_DECREF(text);
        }
        return nullptr;
    }
    return value;
}

int assignSubscript(PyObject *wrapper, PyObject *key, PyObject *value) {
    id dictionary = dictionarySelf(wrapper);
    if (dictionary == ZNID_FAILED ||
        !isMutable(dictionary, ZNNSMutableDictionaryClass, kNotMutable))
        return -1;
    KelPyLocalPool pool;
    id k = toId(key, "");
    if (k == ZNID_FAILED)
        return -1;
    if (!k) {
        KelPy_RaiseError("NULL dictionary key");
        return -1;
    }
    if (!value)
        return guard([&] { [(NSMutableDictionary *)dictionary removeObjectForKey:k]; }) ? 0 : -1;
    id v = toId(value, "");
    if (v == ZNID_FAILED)
        return -1;
    return guard([&] {
        [(NSMutableDictionary *)dictionary setObject:(v ? v : ZNNilObject) forKey:k];
    })
               ? 0
               : -1;
}

// has_key's answer: 1, 0, or -1 with a Python error.
int hasKeyOf(PyObject *wrapper, PyObject *key) {
    id dictionary = dictionarySelf(wrapper);
    if (dictionary == ZNID_FAILED)
        return -1;
    PyObject *value = lookup(dictionary, key);
    if (!value)
        return -1;
    int found = value != Py_None && !isModuleNil(value);
    Py_DECREF(value);
    return found;
}

int contains(PyObject *wrapper, PyObject *key) { return hasKeyOf(wrapper, key); }

PyObject *hasKey(PyObject *wrapper, PyObject *args) {
    PyObject *key;
    if (!PyArg_ParseTuple(args, "O:has_key", &key))
        return nullptr;
    int found = hasKeyOf(wrapper, key);
    return found < 0 ? nullptr : PyBool_FromLong(found);
}

// An element of keys(), values() and items(): deep with AutoConvert, else
// ordinary; the shared nil object reads as None, as with d[k].
PyObject *element(id object) {
    if (object == ZNNilObject)
        Py_RETURN_NONE;
    if (!KelPyOpt_AutoConvert)
        return toPython(object);
    ZNDStrHolder err;
    PyObject *value = KelPy_DeepValueFromId(object, err.get());
    if (!value && !PyErr_Occurred())
        PyErr_SetString(KelPyError, err.length() ? err.c_str() : "conversion failed");
    return value;
}

// A list of the keys (which 0), values (1) or (key, value) pairs (2).
PyObject *listOf(PyObject *wrapper, int which) {
    id dictionary = dictionarySelf(wrapper);
    if (dictionary == ZNID_FAILED)
        return nullptr;
    KelPyLocalPool pool;
    std::vector<id> keys, values;
    if (!guard([&] {
            NSDictionary *d = (NSDictionary *)dictionary;
            NSEnumerator *e = [d keyEnumerator];
            while (id k = [e nextObject]) {
                keys.push_back(k);
                values.push_back([d objectForKey:k]);
            }
        }))
        return nullptr;
    PyObject *list = PyList_New(static_cast<Py_ssize_t>(keys.size()));
    for (size_t i = 0; list && i < keys.size(); i++) {
        PyObject *item = nullptr;
        if (which == 0) {
            item = element(keys[i]);
        } else if (which == 1) {
            item = element(values[i]);
        } else if (PyObject *k = element(keys[i])) {
            PyObject *v = element(values[i]);
            item = v ? PyTuple_Pack(2, k, v) : nullptr;
            Py_XDECREF(v);
            Py_DECREF(k);
        }
        if (!item)
            Py_CLEAR(list);
        else
            PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
    }
    return list;
}

PyObject *keys(PyObject *wrapper, PyObject *) { return listOf(wrapper, 0); }
PyObject *values(PyObject *wrapper, PyObject *) { return listOf(wrapper, 1); }
PyObject *items(PyObject *wrapper, PyObject *) { return listOf(wrapper, 2); }

PyObject *iterate(PyObject *wrapper) {
    PyObject *list = listOf(wrapper, 0);
    if (!list)
        return nullptr;
    PyObject *iterator = PyObject_GetIter(list);
    Py_DECREF(list);
    return iterator;
}

// How two dictionaries order: by count, then equality, then keys and values pairwise.
int compareDictionaries(id a, id b) {
    if (a == b)
        return 0;
    int result = -1;
    bool ok = guard([&] {
        NSDictionary *x = (NSDictionary *)a, *y = (NSDictionary *)b;
        NSUInteger n = [x count], m = [y count];
        if (n != m) {
            result = n < m ? -1 : 1;
            return;
        }
        if ([x isEqual:y]) {
            result = 0;
            return;
        }
        NSArray *keysA = [x allKeys], *keysB = [y allKeys];
        result = 0;
        for (NSUInteger i = 0; i < n && result == 0; i++)
            result = KelPyObject_CompareIds([keysA objectAtIndex:i], [keysB objectAtIndex:i]);
        for (NSUInteger i = 0; i < n && result == 0; i++)
            result = KelPyObject_CompareIds([x objectForKey:[keysA objectAtIndex:i]],
                                            [y objectForKey:[keysB objectAtIndex:i]]);
    });
    if (!ok)
        PyErr_Clear();
    return ok ? result : -1;
}

bool isPythonDict(PyObject *value) { return PyDict_Check(value); }

PyObject *richCompare(PyObject *a, PyObject *b, int op) {
    return kelpyfoundation::richCompare(a, b, op, &KelPyMapObject_Type, isPythonDict,
                                        ZNNSDictionaryClass, compareDictionaries);
}

PyDoc_STRVAR(kHasKeyDoc, "has_key($self, key, /)\n--\n\n"
                         "True when the dictionary holds key with a value other than the\n"
                         "null object.");
PyDoc_STRVAR(kKeysDoc, "keys($self, /)\n--\n\n"
                       "The dictionary's keys (allKeys).");
PyDoc_STRVAR(kValuesDoc, "values($self, /)\n--\n\n"
                         "The dictionary's values (allValues).");
PyDoc_STRVAR(kItemsDoc, "items($self, /)\n--\n\n"
                        "A list of (key, value) pairs.");

PyMethodDef kMethods[] = {
    {"has_key", hasKey, METH_VARARGS, kHasKeyDoc},
    {"keys", keys, METH_NOARGS, kKeysDoc},
    {"values", values, METH_NOARGS, kValuesDoc},
    {"items", items, METH_NOARGS, kItemsDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyMappingMethods kMapping = {length, subscript, assignSubscript};
PySequenceMethods kSequence = {nullptr, nullptr, nullptr,  nullptr, nullptr,
                               nullptr, nullptr, contains, nullptr, nullptr};

} // namespace

extern "C" void KelPyDictionary_FillSlots(PyTypeObject *type) {
    type->tp_as_mapping = &kMapping;
    type->tp_as_sequence = &kSequence;
    type->tp_iter = iterate;
    type->tp_methods = kelpyfoundation::methodTable(kMethods);
    type->tp_richcompare = richCompare;
}
