// ZNPyObject: the value protocol (conversions to and from objects, text
// and C data), equality, printed forms and calls from scripts.  Every
// entry takes the GIL and gives it back before anything is raised.
#include "interp/KelPyInterpPrivate.h"
#include "objects/KelPyObjects.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {

enum : unsigned int {
    kKindMask = 0x3000000,
    kKindRaw = 0x1000000,
    kKindDeep = 0x2000000,
};

[[noreturn]] void raiseConversion(KelPyGILGuard &gil, ZNDStr *err) {
    NSString *reason = [NSString stringWithUTF8String:err->length ? err->string : "unknown error"];
    PyErr_Clear();
    gil.release();
    [NSException raise:ZNTypeConversionException format:@"%@", reason];
    __builtin_unreachable();
}

// The repr of the value (or "<unprintable>"), the pending error kept.
NSString *reprOf(PyObject *value) {
    PyObject *type, *error, *traceback;
    PyErr_Fetch(&type, &error, &traceback);
    ZNDStrHolder text;
    if (KelPy_AppendStr(&text, value, 0) < 0)
        ZNDStr_Append(&text, "<unprintable>", -1);
    PyErr_Restore(type, error, traceback);
    return [NSString stringWithUTF8String:text.c_str()] ?: @"<unprintable>";
}

// A tuple of the array's items, converted one level deep (new reference).
PyObject *argumentTuple(NSArray *arguments) {
    if (!arguments)
        return PyTuple_New(0);
    PyObject *list = KelPy_ShallowValueFromIdOrError(arguments);
    if (!list)
        return nullptr;
    PyObject *tuple = PySequence_Tuple(list);
    Py_DECREF(list);
    return tuple;
}

id callPython(ZNPyObject *receiver, NSString *attribute, NSArray *arguments,
              NSDictionary *keywords) {
    const char *name = attribute ? [attribute UTF8String] : nullptr;
    KelPyGILGuard gil;
    PyObject *callable = name ? PyObject_GetAttrString([receiver pyObjectValue], name)
                              : Py_NewRef([receiver pyObjectValue]);
    if (!callable)
        KelPyInterp_RaisePythonError(gil);
    PyObject *args = argumentTuple(arguments);
    PyObject *kwargs = keywords && args ? KelPy_ShallowValueFromIdOrError(keywords) : nullptr;
    PyObject *result = nullptr;
    if (args && (!keywords || kwargs))
        result = PyObject_Call(callable, args, kwargs);
    Py_XDECREF(kwargs);
    Py_XDECREF(args);
    Py_DECREF(callable);
    if (!result)
        KelPyInterp_RaisePythonError(gil);
    ZNDStrHolder err;
    id object = KelPy_IdFromValue(result, &err);
    Py_DECREF(result);
    if (object == ZNID_FAILED) {
        NSString *message = [NSString stringWithUTF8String:err.c_str()];
        PyErr_Clear();
        gil.release();
        [NSException raise:NSGenericException format:@"bad attribute return value --- %@", message];
    }
    return object;
}

} // namespace

@implementation ZNPyObject (Value)

+ (id)wrapPyObject:(PyObject *)value {
    KelPyGILGuard gil;
    if (value && KelPyObject_Check(value))
        ZNLogFunction("[ZNPyObject wrapPyObject:] given an object wrapper");
    ZNDStrHolder err;
    id object = value ? KelPy_IdOrProxyForObject(value, &err) : nil;
    if (object == ZNID_FAILED)
        raiseConversion(gil, &err);
    return object;
}

- (int)refCount {
    KelPyGILGuard gil;
    return _pyObject ? static_cast<int>(Py_REFCNT(_pyObject)) : 0;
}

- (void)_setPyObjectValue:(PyObject *)value {
    ZNLogFunction("[ZNPyObject _setPyObjectValue:] replaces the value's Python object");
    KelPyGILGuard gil;
    Py_XINCREF(value);
    Py_XDECREF(_pyObject);
    _pyObject = value;
}

- (NSString *)representation {
    if (!_pyObject || KelPy_PythonFinalized())
        return @"";
    KelPyGILGuard gil;
    return _pyObject == Py_None ? @"" : reprOf(_pyObject);
}

- (BOOL)isEqual:(id)other {
    if (other == self)
        return YES;
    if (ZNId_IsKindOf(other, [ZNPyObject class]) &&
        [(ZNPyObject *)other pyObjectValue] == _pyObject)
        return YES;
    return [super isEqual:other];
}

- (NSUInteger)hash {
    return reinterpret_cast<NSUInteger>(_pyObject) >> 4;
}

- (id)initForObject:(id)object flags:(unsigned int)flags {
    if (!(self = [super init]))
        return nil;
    KelPyGILGuard gil;
    ZNDStrHolder err;
    PyObject *value = nullptr;
    switch (flags & kKindMask) {
    case 0: value = KelPy_ValueFromId(object, &err); break;
    case kKindRaw: value = KelPy_RawValueFromId(object, &err); break;
    case kKindDeep: value = KelPy_DeepValueFromId(object, &err); break;
    default: ZNDStr_Append(&err, "illegal conversion type", -1); break;
    }
    if (!value) {
        if (!err.length() && PyErr_Occurred()) {
            PyObject *type, *error, *traceback;
            PyErr_Fetch(&type, &error, &traceback);
            KelPy_AppendStr(&err, error ? error : type, 1);
            Py_XDECREF(type);
            Py_XDECREF(error);
            Py_XDECREF(traceback);
        }
        gil.release();
        [self release];
        KelPyGILGuard again;
        raiseConversion(again, &err);
    }
    _pyObject = value;
    return self;
}

- (id)objectValueWithFlags:(unsigned int)flags {
    KelPyGILGuard gil;
    ZNDStrHolder err;
    id object = ZNID_FAILED;
    switch (flags & kKindMask) {
    case 0: object = KelPy_IdFromValue(_pyObject, &err); break;
    case kKindDeep: object = KelPy_DeepIdFromValue(_pyObject, &err); break;
    case kKindRaw: ZNDStr_Append(&err, "raw conversion to an object is not supported", -1); break;
    default: ZNDStr_Append(&err, "illegal conversion type", -1); break;
    }
    if (object == ZNID_FAILED)
        raiseConversion(gil, &err);
    return object;
}

- (id)initForString:(NSString *)string {
    ZNKelPyInterp *interp = [ZNKelPyInterp getDefaultInterp];
    const char *text = [string UTF8String];
    KelPyGILGuard gil;
    PyObject *value = [interp pyEvalCString:text
                                     single:YES
                                   filename:"<string>"
                                 inPyModule:nullptr
                                     locals:nullptr
                                 interactor:nil];
    if (!value) {
        [self release];
        KelPyInterp_RaisePending(gil, ZNInterpErrorException);
    }
    if (!(self = [super init])) {
        Py_DECREF(value);
        return nil;
    }
    _pyObject = value;
    return self;
}

- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    if (!(self = [super init]))
        return nil;
    KelPyGILGuard gil;
    ZNDStrHolder err;
    PyObject *value = nullptr;
    if (ZNCValue_Fetch(&err, KelPy_Lang, &value, address, type, flags & 0x400ff) != 0 || !value) {
        Py_XDECREF(value);
        gil.release();
        [self release];
        KelPyGILGuard again;
        raiseConversion(again, &err);
    }
    _pyObject = value;
    return self;
}

- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    KelPyGILGuard gil;
    ZNDStrHolder err;
    if (ZNCValue_Store(&err, KelPy_Lang, _pyObject, address, type, (flags & 0xff) | 0x3000) != 0)
        raiseConversion(gil, &err);
}

- (BOOL)isValidValueType:(NSString *)name {
    return [name isEqualToString:@"pyObject"] || [super isValidValueType:name];
}

- (NSString *)preferredValueType {
    return @"pyObject";
}

- (id)callWithArgs:(NSArray *)arguments andKeywords:(NSDictionary *)keywords {
    return callPython(self, nil, arguments, keywords);
}

- (id)callWithArgs:(NSArray *)arguments {
    return callPython(self, nil, arguments, nil);
}

- (id)invokeMethod:(NSString *)name
          withArgs:(NSArray *)arguments
       andKeywords:(NSDictionary *)keywords {
    return callPython(self, name, arguments, keywords);
}

- (id)invokeMethod:(NSString *)name withArgs:(NSArray *)arguments {
    return callPython(self, name, arguments, nil);
}

@end
