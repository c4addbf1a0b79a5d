// ZNPyObject: a Python value handed to Objective-C, held with one Python
// reference for as long as the proxy lives; the identity registry gives
// one proxy per value while it lives.
#include "interp/KelPyInterpPrivate.h"
#include "objects/KelPyObjects.h"

#include <KelCore/ZNLog.h>

#import <Foundation/Foundation.h>
#import <KelCore/ZNValue.h>
#import <KelPy/ZNPyObject.h>

@implementation ZNPyObject

+ (void)initialize {
    if (self == [ZNPyObject class])
        [self addValueType:@"pyObject" signature:@"^{?=i^{_typeobject}}"];
}

+ (id)_wrapPyObject:(PyObject *)value {
    ZNPyObject *proxy = [[self alloc] init];
    if (!proxy)
        return nil;
    Py_INCREF(value);
    proxy->_pyObject = value;
    KelPy_RegisterProxy(value, proxy);
    return [proxy autorelease];
}

+ (id)valueWithPyObjectValue:(PyObject *)value {
    return [[[self alloc] initWithPyObjectValue:value] autorelease];
}

- (id)initWithPyObjectValue:(PyObject *)value {
    if (!value) {
        ZNLogFunction("NULL Python object\n");
        [self release];
        return nil;
    }
    if (!(self = [super init]))
        return nil;
    KelPyGILGuard gil;
    Py_INCREF(value);
    _pyObject = value;
    return self;
}

- (PyObject *)pyObject {
    return _pyObject;
}

- (PyObject *)pyObjectValue {
    return _pyObject;
}

- (void)dealloc {
    if (_pyObject) {
        KelPy_ForgetProxy(self);
        // Any thread; after Python has been finalised the reference is dropped untouched.
        KelPy_DecRefFromObjC(_pyObject);
        _pyObject = nullptr;
    }
    [super dealloc];
}

- (NSString *)description {
    if (!_pyObject || KelPy_PythonFinalized())
        return @"<PyObject: ?>";
    KelPyGILGuard gil;
    PyObject *error, *errorValue, *traceback;
    PyErr_Fetch(&error, &errorValue, &traceback);
    ZNDStrHolder text;
    ZNDStr_Append(&text, "<PyObject: ", -1);
    if (KelPy_AppendStr(&text, _pyObject, 0) < 0)
        ZNDStr_Append(&text, "?", -1);
    ZNDStr_Append(&text, ">", -1);
    PyErr_Restore(error, errorValue, traceback);
    return [NSString stringWithUTF8String:text.c_str()] ?: @"<PyObject: ?>";
}

@end

extern "C" Class KelPy_ProxyClass(void) { return [ZNPyObject class]; }

extern "C" id KelPy_NewProxy(PyObject *value) { return [ZNPyObject _wrapPyObject:value]; }

extern "C" PyObject *KelPy_ProxyValue(id object) {
    if (object == ZNID_FAILED || ZNId_IsClass(object) || !ZNId_IsKindOf(object, [ZNPyObject class]))
        return nullptr;
    return [static_cast<ZNPyObject *>(object) pyObject];
}
