// Key-value access to bound objects: keys, reads and writes answered by
// the paired Python object's attributes, or by the class's own accessors.
#include "define/KelPyBindPrivate.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>

#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNVars.h>

namespace {

[[noreturn]] void raiseBad(KelPyGILGuard &gil, const char *what, SEL selector, ZNDStr *err) {
    PyErr_Clear();
    NSString *reason = [NSString
        stringWithFormat:@"bad %s in %s --- %s", what, sel_getName(selector), ZNDStr_String(err)];
    gil.release();
    [NSException raise:NSInvalidArgumentException format:@"%@", reason];
    __builtin_unreachable();
}

PyObject *valueOf(KelPyGILGuard &gil, id object, const char *what, SEL selector) {
    ZNDStrHolder err;
    PyObject *value = KelPy_ValueFromId(object, err.get());
    if (!value)
        raiseBad(gil, what, selector, err.get());
    return value;
}

// An accessor the receiver's class implements: no arguments and an object
// result, so that performing it is sound.
SEL accessor(id self, const char *name, int arguments) {
    SEL selector = ZNSel_Known(name);
    if (!selector)
        return nullptr;
    Method method = class_getInstanceMethod(object_getClass(self), selector);
    if (!method || ZNSel_ArgCount(selector) != arguments)
        return nullptr;
    const char *types = method_getTypeEncoding(method);
    while (types && *types && strchr("rnNoORV", *types))
        types++;
    if (arguments == 0 && (!types || (*types != '@' && *types != '#')))
        return nullptr;
    if (arguments == 1) {
        char argument[16] = "";
        method_getArgumentType(method, 2, argument, sizeof argument);
        const char *type = argument;
        while (*type && strchr("rnNoORV", *type))
            type++;
        if (*type != '@')
            return nullptr;
    }
    return selector;
}

} // namespace

extern "C" PyObject *KelPy_PyGetKey(PyObject *object, PyObject *key) {
    if (PyDict_Check(object)) {
        PyObject *found = PyDict_GetItemWithError(object, key);
        if (found)
            return Py_NewRef(found);
        if (PyErr_Occurred())
            return nullptr;
    } else {
        PyObject *dict = PyObject_GetAttrString(object, "__dict__");
        if (!dict) {
            PyErr_Clear();
            return PyObject_GetAttr(object, key);
        }
        PyObject *found = PyDict_Check(dict) ? PyDict_GetItemWithError(dict, key) : nullptr;
        Py_XINCREF(found);
        Py_DECREF(dict);
        if (found || PyErr_Occurred())
            return found;
    }
    PyObject *ownRepr = PyObject_Repr(object);
    PyObject *keyRepr = PyObject_Repr(key);
    if (ownRepr && keyRepr)
        PyErr_Format(PyExc_NameError, "object %U has no attribute %U", ownRepr, keyRepr);
    Py_XDECREF(ownRepr);
    Py_XDECREF(keyRepr);
    return nullptr;
}

extern "C" bool KelPy_PySetKey(PyObject *object, PyObject *value, PyObject *key) {
    if (PyDict_Check(object))
        return PyDict_SetItem(object, key, value) == 0;
    PyObject *dict = PyObject_GetAttrString(object, "__dict__");
    if (!dict) {
        PyErr_Clear();
        return PyObject_SetAttr(object, key, value) == 0;
    }
    // Into the dictionary itself, past any __setattr__.
    bool ok = PyDict_Check(dict) ? PyDict_SetItem(dict, key, value) == 0
                                 : PyObject_SetAttr(object, key, value) == 0;
    Py_DECREF(dict);
    return ok;
}

extern "C" id KelPy_ClassAllKeys(id self, SEL _cmd) {
    KelPyGILGuard gil;
    KelPy_EnterThread();
    PyObject *value = valueOf(gil, self, "python object", _cmd);
    PyObject *dict = PyObject_GetAttrString(value, "__dict__");
    PyObject *keys = nullptr;
    if (dict) {
        keys = PyMapping_Keys(dict);
        Py_DECREF(dict);
    } else {
        PyErr_Clear();
        keys = PyObject_GetAttrString(value, "__members__");
    }
    Py_DECREF(value);
    if (!keys) {
        id exception = KelPy_ExceptionFromError();
        gil.release();
        [(NSException *)exception raise];
    }
    PyObject *list = PySequence_List(keys);
    Py_DECREF(keys);
    ZNDStrHolder err;
    // An NSArray of the keys, whatever the conversion options say.
    id array = list ? KelPy_DeepIdFromValue(list, err.get()) : nil;
    Py_XDECREF(list);
    if (!array)
        raiseBad(gil, "key values", _cmd, err.get());
    return array;
}

extern "C" id KelPy_AllKeys(id self, SEL _cmd) {
    NSMutableArray *answer = nil;
    id previous = nil;
    NSString *name = @"__pyvars__";
    for (Class cls = object_getClass(self); cls; cls = class_getSuperclass(cls)) {
        id names = ZNCVar_Dictionary(cls, name);
        if (!names || names == previous)
            continue;
        previous = names;
        if (!answer)
            answer = [NSMutableArray array];
        if (names != ZNNilObject && [names isKindOfClass:[NSArray class]])
            [answer addObjectsFromArray:names];
    }
    return answer ? answer : KelPy_ClassAllKeys(self, _cmd);
}

extern "C" id KelPy_objectForKey(id self, SEL _cmd, id key) {
    KelPyGILGuard gil;
    KelPy_EnterThread();
    PyObject *object = valueOf(gil, self, "python object", _cmd);
    ZNDStrHolder err;
    PyObject *pyKey = KelPy_ValueFromId(key, err.get());
    if (!pyKey) {
        Py_DECREF(object);
        raiseBad(gil, "key value", _cmd, err.get());
    }
    PyObject *value = KelPy_PyGetKey(object, pyKey);
    Py_DECREF(object);
    Py_DECREF(pyKey);
    if (!value) {
        // A missing attribute reads as nil.
        PyErr_Clear();
        value = Py_NewRef(Py_None);
    }
    id result = KelPy_IdFromValue(value, err.get());
    Py_DECREF(value);
    if (result == ZNID_FAILED)
        raiseBad(gil, "attribute value", _cmd, err.get());
    return result;
}

extern "C" void KelPy_setObjectForKey(id self, SEL _cmd, id value, id key) {
    KelPyGILGuard gil;
    KelPy_EnterThread();
    PyObject *object = valueOf(gil, self, "python object", _cmd);
    ZNDStrHolder err;
    PyObject *pyKey = KelPy_ValueFromId(key, err.get());
    if (!pyKey) {
        Py_DECREF(object);
        raiseBad(gil, "key value", _cmd, err.get());
    }
    PyObject *pyValue = KelPy_ValueFromId(value, err.get());
    if (!pyValue) {
        Py_DECREF(object);
        Py_DECREF(pyKey);
        raiseBad(gil, "attribute value", _cmd, err.get());
    }
    bool ok = KelPy_PySetKey(object, pyValue, pyKey);
    Py_DECREF(object);
    Py_DECREF(pyKey);
    Py_DECREF(pyValue);
    if (!ok) {
        id exception = KelPy_ExceptionFromError();
        gil.release();
        [(NSException *)exception raise];
    }
}

extern "C" id KelPy_ObjectForKeyImp(id self, SEL _cmd, id key) {
    if (ZNId_IsKindOf(key, [NSString class])) {
        if (SEL selector = accessor(self, [(NSString *)key UTF8String], 0))
            return [self performSelector:selector withObject:nil withObject:nil];
    }
    return KelPy_objectForKey(self, _cmd, key);
}

extern "C" void KelPy_SetObjectForKeyImp(id self, SEL _cmd, id value, id key) {
    if (ZNId_IsKindOf(key, [NSString class]) && [(NSString *)key length] > 0) {
        const char *text = [(NSString *)key UTF8String];
        std::string name = "set";
        name += static_cast<char>(toupper(static_cast<unsigned char>(text[0])));
        name += text + 1;
        name += ':';
        if (SEL selector = accessor(self, name.c_str(), 1)) {
            [self performSelector:selector withObject:value withObject:nil];
            return;
        }
    }
    KelPy_setObjectForKey(self, _cmd, value, key);
}
