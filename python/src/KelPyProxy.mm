// ZNPyObject: a Python value handed to Objective-C, held with one Python
// reference for as long as the proxy lives; the identity registry gives
// one proxy per value while it lives.
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>
#import <KelCore/ZNValue.h>

@interface ZNPyObject : ZNInterpValue {
    PyObject *_value;
}
+ (id)_wrapPyObject:(PyObject *)value;
- (PyObject *)pyObject;
@end

@implementation ZNPyObject

+ (id)_wrapPyObject:(PyObject *)value {
    ZNPyObject *proxy = [[self alloc] init];
    if (!proxy)
        return nil;
    Py_INCREF(value);
    proxy->_value = value;
    KelPy_RegisterProxy(value, proxy);
    return [proxy autorelease];
}

- (PyObject *)pyObject {
    return _value;
}

- (void)dealloc {
    if (_value) {
        KelPy_ForgetProxy(self);
        // Any thread; after Python has been finalised the reference is dropped untouched.
        KelPy_DecRefFromObjC(_value);
        _value = nullptr;
    }
    [super dealloc];
}

- (NSString *)description {
    if (!_value || KelPy_PythonFinalized())
        return @"<Python object>";
    PyGILState_STATE state = PyGILState_Ensure();
    PyObject *error, *errorValue, *traceback;
    PyErr_Fetch(&error, &errorValue, &traceback);
    ZNDStrHolder text;
    if (KelPy_AppendStr(&text, _value, 0) < 0)
        ZNDStr_Append(&text, "<Python object>", -1);
    PyErr_Restore(error, errorValue, traceback);
    PyGILState_Release(state);
    return [NSString stringWithUTF8String:text.c_str()] ?: @"<Python object>";
}

@end

extern "C" Class KelPy_ProxyClass(void) { return [ZNPyObject class]; }

extern "C" id KelPy_NewProxy(PyObject *value) { return [ZNPyObject _wrapPyObject:value]; }

extern "C" PyObject *KelPy_ProxyValue(id object) {
    if (!object || object == ZNID_FAILED || class_isMetaClass(object_getClass(object)))
        return nullptr;
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == [ZNPyObject class])
            return [static_cast<ZNPyObject *>(object) pyObject];
    return nullptr;
}
