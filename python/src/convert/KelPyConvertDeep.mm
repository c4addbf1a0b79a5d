// Deep conversions: whole nested Foundation collections to plain Python
// values and back, bounded by a depth (a self-containing value fails
// instead of recursing for ever).
#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyGuard.h"
#include "interp/KelPyPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>

#include <string>
#include <utility>
#include <vector>

namespace {

void appendFailure(ZNDStr *err, id failure) {
    // What was raised may be a script's object: it is asked under the guard.
    std::string text = "exception";
    ZNGuard([&] {
        id shown = ZNId_IsKindOf(failure, [NSException class]) ? [(NSException *)failure reason]
                                                               : [failure description];
        if (const char *utf8 = [[shown description] UTF8String])
            text = utf8;
    });
    ZNDStr_Append(err, text.c_str(), -1);
}

// The message of the pending Python error, which is cleared.
void appendPythonError(ZNDStr *err) {
    PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    PyObject *text = value ? PyObject_Str(value) : nullptr;
    const char *utf8 = text ? PyUnicode_AsUTF8(text) : nullptr;
    ZNDStr_Append(err, utf8 ? utf8 : "Python error", -1);
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    PyErr_Clear();
}

// What an object that stands for another answers to _pythonObject.
id standIn(id object) {
    static SEL selector = sel_registerName("_pythonObject");
    if (!object || object_getClass(object) == Nil ||
        !class_respondsToSelector(object_getClass(object), selector))
        return object;
    id answer = nil;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        IMP imp = class_getMethodImplementation(object_getClass(object), selector);
        answer = imp ? reinterpret_cast<id (*)(id, SEL)>(imp)(object, selector) : nil;
    });
    return !failure && answer ? answer : object;
}

} // namespace

extern "C" PyObject *KelPy_PlainValueFromId(id object, ZNDStr *err, int depth) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "invalid object", -1);
        return nullptr;
    }
    if (depth == 0) {
        ZNDStr_Append(err, "recursive object structure", -1);
        return nullptr;
    }
    object = standIn(object);
    if (!object || object == ZNNilObject)
        return Py_NewRef(Py_None);
    if (ZNId_IsKindOf(object, ZNNSStringClass))
        return KelPyText_FromNSString(object, err);
    // A proxy for an object of another process says what it is.
    if (ZNId_ClaimsKindOf(object, ZNNSArrayClass))
        return KelPy_ArrayToPython(object, err, depth - 1);
    if (ZNId_ClaimsKindOf(object, ZNNSDictionaryClass))
        return KelPy_DictionaryToPython(object, err, depth - 1);
    if (ZNId_IsKindOf(object, ZNNSNumberClass))
        return KelPyNumber_FromNSNumber(object, err);
    return KelPy_ValueFromId(object, err);
}

extern "C" PyObject *KelPy_DeepValueFromId(id object, ZNDStr *err) {
    return KelPy_PlainValueFromId(object, err, ZNOpt_MaxRecursion);
}

extern "C" PyObject *KelPy_ShallowValueFromId(id object, ZNDStr *err) {
    return KelPy_PlainValueFromId(object, err, -1);
}

extern "C" PyObject *KelPy_ShallowValueFromIdOrError(id object) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ShallowValueFromId(object, err.get());
    if (!value)
        PyErr_SetString(KelPyError, err.length() ? err.c_str() : "conversion failed");
    return value;
}

namespace {
// An element by the depth's rule: plain at 0 or more, ordinary below.
PyObject *elementValue(id element, ZNDStr *err, int depth) {
    return depth >= 0 ? KelPy_PlainValueFromId(element, err, depth)
                      : KelPy_ValueFromId(element, err);
}
} // namespace

extern "C" PyObject *KelPy_ArrayToPython(id array, ZNDStr *err, int depth) {
    std::vector<id> elements;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        NSArray *a = (NSArray *)array;
        NSUInteger count = [a count];
        elements.reserve(count);
        for (NSUInteger i = 0; i < count; i++)
            elements.push_back([a objectAtIndex:i]);
    });
    if (failure) {
        appendFailure(err, failure);
        return nullptr;
    }
    Py_ssize_t n = (Py_ssize_t)elements.size();
    PyObject *result = depth >= 0 ? PyList_New(n) : PyTuple_New(n);
    if (!result) {
        appendPythonError(err);
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < n; i++) {
        PyObject *item = elementValue(elements[(size_t)i], err, depth);
        if (!item) {
            Py_DECREF(result);
            return nullptr;
        }
        if (depth >= 0)
            PyList_SET_ITEM(result, i, item);
        else
            PyTuple_SET_ITEM(result, i, item);
    }
    return result;
}

extern "C" PyObject *KelPy_DictionaryToPython(id dictionary, ZNDStr *err, int depth) {
    std::vector<std::pair<id, id>> pairs;
    KelPyGuard guarded;
    id failure = guarded.run([&] {
        NSDictionary *d = (NSDictionary *)dictionary;
        NSArray *keys = [d allKeys];
        NSUInteger count = [keys count];
        pairs.reserve(count);
        for (NSUInteger i = 0; i < count; i++) {
            id key = [keys objectAtIndex:i];
            pairs.emplace_back(key, [d objectForKey:key]);
        }
    });
    if (failure) {
        appendFailure(err, failure);
        return nullptr;
    }
    PyObject *result = PyDict_New();
    if (!result) {
        appendPythonError(err);
        return nullptr;
    }
    for (const auto &pair : pairs) {
        PyObject *key = elementValue(pair.first, err, depth);
        PyObject *value = key ? elementValue(pair.second, err, depth) : nullptr;
        int rc = value ? PyDict_SetItem(result, key, value) : -1;
        if (rc < 0 && value)
            appendPythonError(err); // an unhashable key
        Py_XDECREF(key);
        Py_XDECREF(value);
        if (rc < 0) {
            Py_DECREF(result);
            return nullptr;
        }
    }
    return result;
}

extern "C" id KelPy_PlainIdFromValue(PyObject *value, ZNDStr *err, int depth) {
    if (depth == 0) {
        ZNDStr_Append(err, "recursive Python object", -1);
        return ZNID_FAILED;
    }
    if (!value || value == Py_None)
        return nil;
    if (PyBool_Check(value))
        return [ZNNSNumberClass numberWithBool:value == Py_True];
    if (PyUnicode_Check(value))
        return KelPyText_ToNSString(value, err);
    if (PyTuple_Check(value) || PyList_Check(value))
        return KelPy_SequenceToArray(value, err, depth - 1);
    if (PyDict_Check(value))
        return KelPy_DictToDictionary(value, err, depth - 1);
    if (PyLong_Check(value))
        return KelPyNumber_FromInt(value, err);
    if (PyFloat_Check(value))
        return [ZNNSNumberClass numberWithDouble:PyFloat_AS_DOUBLE(value)];
    if (PyBytes_Check(value))
        return [KelPy_NSDataClass() dataWithBytes:PyBytes_AS_STRING(value)
                                           length:(NSUInteger)PyBytes_GET_SIZE(value)];
    return KelPy_IdFromValue(value, err);
}

extern "C" id KelPy_DeepIdFromValue(PyObject *value, ZNDStr *err) {
    return KelPy_PlainIdFromValue(value, err, ZNOpt_MaxRecursion);
}

namespace {
// An item by the depth's rule; nil becomes the shared nil object.
id elementId(PyObject *item, ZNDStr *err, int depth) {
    id object =
        depth >= 0 ? KelPy_PlainIdFromValue(item, err, depth) : KelPy_IdFromValue(item, err);
    return object ? object : ZNNilObject;
}
} // namespace

extern "C" id KelPy_SequenceToArray(PyObject *sequence, ZNDStr *err, int depth) {
    PyObject *fast = PySequence_Fast(sequence, "not a sequence");
    if (!fast) {
        appendPythonError(err);
        return ZNID_FAILED;
    }
    Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
    NSMutableArray *array = [ZNNSMutableArrayClass arrayWithCapacity:(NSUInteger)n];
    for (Py_ssize_t i = 0; i < n; i++) {
        id object = elementId(PySequence_Fast_GET_ITEM(fast, i), err, depth);
        // The array retains the element, whose -retain may be a script's.
        KelPyGuard guarded;
        id failure = object == ZNID_FAILED ? nil : guarded.run([&] { [array addObject:object]; });
        if (failure)
            appendFailure(err, failure);
        if (object == ZNID_FAILED || failure) {
            Py_DECREF(fast);
            return ZNID_FAILED;
        }
    }
    Py_DECREF(fast);
    return array;
}

extern "C" id KelPy_DictToDictionary(PyObject *dictionary, ZNDStr *err, int depth) {
    // A snapshot of the items, in the order of keys().
    PyObject *items = PyMapping_Items(dictionary);
    if (!items) {
        appendPythonError(err);
        return ZNID_FAILED;
    }
    NSMutableDictionary *result = [ZNNSMutableDictionaryClass dictionary];
    Py_ssize_t n = PyList_GET_SIZE(items);
    for (Py_ssize_t i = 0; i < n; i++) {
        PyObject *item = PyList_GET_ITEM(items, i);
        id key = elementId(PyTuple_GET_ITEM(item, 0), err, depth);
        id value =
            key == ZNID_FAILED ? ZNID_FAILED : elementId(PyTuple_GET_ITEM(item, 1), err, depth);
        KelPyGuard guarded;
        id failure =
            value == ZNID_FAILED ? nil : guarded.run([&] { [result setObject:value forKey:key]; });
        if (failure)
            appendFailure(err, failure);
        if (value == ZNID_FAILED || failure) {
            Py_DECREF(items);
            return ZNID_FAILED;
        }
    }
    Py_DECREF(items);
    return result;
}
