// Key-value access of Python objects from Objective-C: a key reads and
// writes an item of a dictionary, else an entry of the object's __dict__,
// else an attribute; a key naming a method of the receiver's class sends it.
#include "KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/ZNException.h>

#include <string>

namespace {

// "bad <what> in <selector> --- <message>"
[[noreturn]] void raiseInvalid(KelPyGILGuard &gil, const char *what, SEL selector,
                               const char *message) {
    NSString *reason =
        [NSString stringWithFormat:@"bad %s in %s --- %s", what, sel_getName(selector), message];
    PyErr_Clear();
    gil.release();
    [NSException raise:NSInvalidArgumentException format:@"%@", reason];
    __builtin_unreachable();
}

// The Python value of one side of the access (new reference); raises with
// "bad <what>" when it cannot be converted.
PyObject *pythonValue(KelPyGILGuard &gil, id object, const char *what, SEL selector) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, err.get());
    if (!value)
        raiseInvalid(gil, what, selector, err.c_str());
    return value;
}

// The selector that the key names on the receiver's class, or null.
SEL implementedSelector(id receiver, NSString *name) {
    if (![name length])
        return nullptr;
    SEL selector = sel_registerName([name UTF8String]);
    Class cls = object_getClass(receiver);
    return class_getInstanceMethod(cls, selector) ? selector : nullptr;
}

} // namespace

extern "C" PyObject *KelPy_PyGetKey(PyObject *object, PyObject *key) {
    PyObject *dict = object;
    if (PyDict_Check(object)) {
        Py_INCREF(dict);
    } else if (!(dict = PyObject_GetAttrString(object, "__dict__"))) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return nullptr;
        PyErr_Clear();
        return PyObject_GetAttr(object, key);
    }
    PyObject *value = PyObject_GetItem(dict, key);
    Py_DECREF(dict);
    if (!value && PyErr_ExceptionMatches(PyExc_KeyError)) {
        PyErr_Clear();
        PyErr_Format(PyExc_NameError, "object %R has no attribute %R", object, key);
    }
    return value;
}

extern "C" int KelPy_PySetKey(PyObject *object, PyObject *value, PyObject *key) {
    if (PyDict_Check(object))
        return PyDict_SetItem(object, key, value) == 0;
    PyObject *dict = PyObject_GetAttrString(object, "__dict__");
    if (!dict) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError))
            return 0;
        PyErr_Clear();
        return PyObject_SetAttr(object, key, value) == 0;
    }
    int failed = PyObject_SetItem(dict, key, value);
    Py_DECREF(dict);
    return failed == 0;
}

extern "C" id KelPy_objectForKey(id receiver, SEL selector, id key) {
    KelPyGILGuard gil;
    PyObject *object = pythonValue(gil, receiver, "python object", selector);
    ZNDStrHolder keyErr;
    PyObject *pyKey = KelPy_ValueFromId(key, keyErr.get());
    if (!pyKey) {
        Py_DECREF(object);
        raiseInvalid(gil, "key value", selector, keyErr.c_str());
    }
    PyObject *value = KelPy_PyGetKey(object, pyKey);
    Py_DECREF(object);
    Py_DECREF(pyKey);
    if (!value) {
        // A missing key reads as nil.
        PyErr_Clear();
        value = Py_NewRef(Py_None);
    }
    ZNDStrHolder err;
    id result = KelPy_IdFromValue(value, err.get());
    Py_DECREF(value);
    if (!result && err.length())
        raiseInvalid(gil, "attribute value", selector, err.c_str());
    return result;
}

extern "C" void KelPy_setObjectForKey(id receiver, SEL selector, id value, id key) {
    KelPyGILGuard gil;
    PyObject *object = pythonValue(gil, receiver, "python object", selector);
    ZNDStrHolder err;
    PyObject *pyKey = KelPy_ValueFromId(key, err.get());
    if (!pyKey) {
        Py_DECREF(object);
        raiseInvalid(gil, "key value", selector, err.c_str());
    }
    PyObject *pyValue = KelPy_ValueFromId(value, err.get());
    if (!pyValue) {
        Py_DECREF(object);
        Py_DECREF(pyKey);
        raiseInvalid(gil, "attribute value", selector, err.c_str());
    }
    int stored = KelPy_PySetKey(object, pyValue, pyKey);
    Py_DECREF(object);
    Py_DECREF(pyKey);
    Py_DECREF(pyValue);
    if (!stored)
        KelPyInterp_RaisePythonError(gil);
}

extern "C" id KelPy_ClassAllKeys(id receiver, SEL selector) {
    KelPyGILGuard gil;
    PyObject *object = pythonValue(gil, receiver, "python object", selector);
    PyObject *source = PyObject_GetAttrString(object, "__dict__");
    if (!source) {
        PyErr_Clear();
        source = PyObject_GetAttrString(object, "__members__");
    }
    Py_DECREF(object);
    if (!source)
        KelPyInterp_RaisePythonError(gil);
    PyObject *keys = PyMapping_Keys(source);
    Py_DECREF(source);
    if (!keys)
        KelPyInterp_RaisePythonError(gil);
    ZNDStrHolder err;
    id result = KelPy_DeepIdFromValue(keys, err.get());
    Py_DECREF(keys);
    if (!result)
        raiseInvalid(gil, "key values", selector, err.c_str());
    return result;
}

@implementation ZNPyObject (Keys)

- (id)objectForKey:(id)key {
    if ([key isKindOfClass:[NSString class]])
        if (SEL selector = implementedSelector(self, key))
            return [self performSelector:selector withObject:nil withObject:nil];
    return KelPy_objectForKey(self, _cmd, key);
}

- (void)setObject:(id)value forKey:(id)key {
    if ([key isKindOfClass:[NSString class]] && [key length]) {
        std::string name = [key UTF8String];
        name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
        if (SEL selector =
                implementedSelector(self, [NSString stringWithFormat:@"set%s", name.c_str()])) {
            [self performSelector:selector withObject:value withObject:nil];
            return;
        }
    }
    KelPy_setObjectForKey(self, _cmd, value, key);
}

- (NSArray *)_allKeys {
    return KelPy_ClassAllKeys(self, _cmd);
}

@end
