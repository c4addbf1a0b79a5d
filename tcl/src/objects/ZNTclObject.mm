// ZNTclObject: one Tcl value held as an Objective-C object.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include "convert/KelTclConvert.h"
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelTcl/ZNTclObject.h>

static NSString *const kTclObjectSignature = @"^{?=i*i^{?}(ld^v{?=^v^v})^v}";

// The object selector sits in bits 24 and 25 of the value flags.
enum : unsigned int {
    kConvertMask = 0x3000000,
    kConvertPlain = 0,
    kConvertObjectOnly = 0x1000000,
    kConvertFlatten = 0x2000000,
};

// The calling thread's table, with what other threads freed taken out.
static ZNHashTable *Table(void) {
    KelTclThread *thread = KelTcl_Thread();
    KelTcl_DrainDeallocated(thread);
    return &thread->wrappers;
}

static ZN_NORETURN void RaiseConversion(ZNDStr *err) {
    ZNRaise(ZNTypeConversionException, err, @"%s", err->string);
}

// The object that a canonical value names, or ZNID_FAILED with the marker's text.
static id TwinObject(Tcl_Obj *value, ZNDStr *err) {
    Tcl_Obj *twin = KelTcl_Twin(value);
    if (!twin)
        return nil;
    id object = KelTclObject_CanonicalId(twin);
    const char *marker = KelTclObject_MarkerText(object);
    if (marker) {
        ZNDStr_Append(err, marker, -1);
        return ZNID_FAILED;
    }
    return object;
}

extern "C" id KelTcl_WrapperForTclValue(Tcl_Obj *value, ZNDStr *err) {
    if (!value)
        return nil;
    if (KelTcl_Twin(value))
        return TwinObject(value, err);
    ZNHashEntry *entry = ZNHash_FindEntry(Table(), value);
    if (entry) {
        ZNTclObject *wrapper = (ZNTclObject *)entry->value;
        if (![wrapper isKindOfClass:[ZNTclObject class]] || [wrapper tclObjectValue] != value)
            ZNAssertFailed(__FILE__, __LINE__);
        return wrapper;
    }
    ZNDStr_Append(err, "not an KelTcl object", -1);
    return ZNID_FAILED;
}

extern "C" id KelTcl_ObjectForTclValue(Tcl_Obj *value, ZNDStr *err) {
    if (!value)
        return nil;
    if (KelTcl_Twin(value))
        return TwinObject(value, err);
    ZNHashEntry *entry = ZNHash_FindEntry(Table(), value);
    if (entry)
        return (id)entry->value;
    id wrapper = [ZNTclObject _wrapTclObject:value];
    if (wrapper) {
        int isNew = 0;
        ZNHash_CreateEntry(Table(), value, &isNew)->value = wrapper;
    }
    return wrapper;
}

extern "C" void KelTcl_ForgetWrapper(id wrapper) {
    if (![wrapper isKindOfClass:[ZNTclObject class]]) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    Tcl_Obj *value = [(ZNTclObject *)wrapper tclObjectValue];
    ZNHashEntry *entry = ZNHash_FindEntry(Table(), value);
    if (entry && entry->value == wrapper)
        ZNHash_DeleteEntry(entry);
}

@implementation ZNTclObject

+ (void)initialize {
    if (self != [ZNTclObject class])
        return;
    [self addValueType:@"tclObject" signature:kTclObjectSignature];
    [self addValueType:@"string" signature:@"@"];
}

+ (id)valueWithTclObjectValue:(Tcl_Obj *)value {
    return [[[self alloc] initWithTclObjectValue:value] autorelease];
}

+ (id)valueWithStringValue:(NSString *)string {
    return [self valueWithTclObjectValue:KelTcl_NewStringObjFromString(string)];
}

+ (id)_wrapTclObject:(Tcl_Obj *)value {
    return [[[self alloc] _initWithTclObject:value] autorelease];
}

+ (id)wrapTclObject:(Tcl_Obj *)value {
    if (value && KelTcl_Twin(value))
        ZNAssertFailed(__FILE__, __LINE__);
    KelTclDStr err;
    id object = KelTcl_ObjectForTclValue(value, &err);
    if (object == ZNID_FAILED)
        RaiseConversion(&err);
    return object;
}

- (id)initWithTclObjectValue:(Tcl_Obj *)value {
    return [self _initWithTclObject:value];
}

- (id)_initWithTclObject:(Tcl_Obj *)value {
    if (!value) {
        ZNLogFunction("NULL Tcl object\n");
        [self autorelease];
        return nil;
    }
    if (!(self = [super init]))
        return nil;
    _tclObject = value;
    _owner = Tcl_GetCurrentThread();
    Tcl_IncrRefCount(value);
    return self;
}

- (id)initForObject:(id)object flags:(unsigned int)flags {
    if (!(self = [super init]))
        return nil;
    KelTclDStr err;
    Tcl_Obj *value = NULL;
    switch (flags & kConvertMask) {
    case kConvertPlain: value = KelTcl_NewObjFromId(object, &err); break;
    case kConvertObjectOnly: value = KelTclObject_New(object, &err); break;
    case kConvertFlatten: value = KelTcl_Flatten(object, &err); break;
    default: ZNDStr_Append(&err, "illegal conversion type", -1); break;
    }
    if (!value) {
        [self release];
        RaiseConversion(&err);
    }
    _tclObject = value;
    _owner = Tcl_GetCurrentThread();
    Tcl_IncrRefCount(value);
    return self;
}

- (id)objectValueWithFlags:(unsigned int)flags {
    KelTclDStr err;
    id object = ZNID_FAILED;
    switch (flags & kConvertMask) {
    case kConvertPlain: object = KelTcl_GetIdFromObj(_tclObject, &err); break;
    case kConvertObjectOnly: object = KelTcl_UnwrapId(_tclObject, &err); break;
    case kConvertFlatten: object = KelTcl_AutoConvertId(_tclObject, &err); break;
    default: ZNDStr_Append(&err, "illegal conversion type", -1); break;
    }
    if (object == ZNID_FAILED)
        RaiseConversion(&err);
    return object;
}

- (id)initForString:(NSString *)string {
    return [self initWithTclObjectValue:KelTcl_NewStringObjFromString(string)];
}

- (NSString *)representation {
    NSString *s = KelTcl_StringFromObj(_tclObject);
    return s ? s : @"";
}

- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    KelTclDStr err;
    Tcl_Obj *value = NULL;
    if (ZNCValue_Fetch(&err, KelTcl_Lang, &value, address, type, flags & 0x400ff)) {
        [self release];
        RaiseConversion(&err);
    }
    if (!value)
        ZNAssertFailed(__FILE__, __LINE__);
    return [self initWithTclObjectValue:value];
}

- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    KelTclDStr err;
    if (ZNCValue_Store(&err, KelTcl_Lang, _tclObject, address, type, (flags & 0xff) | 0x3000))
        RaiseConversion(&err);
}

- (BOOL)isValidValueType:(NSString *)name {
    if ([name isEqualToString:@"tclObject"] || [name isEqualToString:@"string"])
        return YES;
    return [super isValidValueType:name];
}

- (NSString *)preferredValueType {
    return @"tclObject";
}

- (Tcl_Obj *)tclObjectValue {
    return _tclObject;
}

- (int)refCount {
    return _tclObject ? _tclObject->refCount : 0;
}

- (NSString *)stringValue {
    return _tclObject ? [self representation] : nil;
}

- (NSString *)description {
    return [NSString
        stringWithFormat:@"<TclObject: %s>", _tclObject ? Tcl_GetString(_tclObject) : "NULL"];
}

- (void)_setTclObjectValue:(Tcl_Obj *)value {
    ZNAssertFailed(__FILE__, __LINE__);
    if (value)
        Tcl_IncrRefCount(value);
    if (_tclObject)
        Tcl_DecrRefCount(_tclObject);
    _tclObject = value;
    _owner = Tcl_GetCurrentThread();
}

- (void)dealloc {
    // Freed on another thread: the value's own thread forgets and releases it.
    if (_tclObject && _owner != Tcl_GetCurrentThread() &&
        KelTcl_PostWrapperGone(_owner, _tclObject, self))
        _tclObject = NULL;
    if (_tclObject) {
        KelTclDStr err;
        if (!KelTcl_Twin(_tclObject) && KelTcl_WrapperForTclValue(_tclObject, &err) == self) {
            if (_tclObject->refCount < 1)
                ZNAssertFailed(__FILE__, __LINE__);
            KelTcl_ForgetWrapper(self);
        }
        Tcl_DecrRefCount(_tclObject);
        _tclObject = NULL;
    }
    [super dealloc];
}

@end
