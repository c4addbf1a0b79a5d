// ZNObjCObject: the interpreter value of the ObjC language, one wrapped object.
#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNObjC.h>

#include "values/ZNValuePrivate.h"

#include <errno.h>
#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// What is sent to the WebScript interpreter class and its interpreter.
@protocol ZNObjCWebScriptMessages
+ (id)getDefaultInterp;
- (id)evalString:(NSString *)source;
@end

// What objects with a representation of their own answer.
@protocol ZNObjCRepresentation
- (NSString *)objcRepresentation;
@end

namespace {

// Set while a text is evaluated by WebScript; no lock (one thread at a time).
bool evaluatingWebScript = false;

class WebScriptEvaluation {
  public:
    WebScriptEvaluation() { evaluatingWebScript = true; }
    ~WebScriptEvaluation() { evaluatingWebScript = false; } // also when an exception unwinds
};

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool restIsBlank(const char *p) {
    while (isBlank(*p))
        p++;
    return *p == '\0';
}

bool wholeInteger(const char *text, long *out) {
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || !restIsBlank(end))
        return false;
    *out = v;
    return true;
}

bool wholeHex(const char *text, unsigned long *out) {
    char *end;
    errno = 0;
    unsigned long v = strtoul(text, &end, 16);
    if (end == text + 2 || errno == ERANGE || !restIsBlank(end))
        return false;
    *out = v;
    return true;
}

// Decimal floating point only, as a scanner reads it (no nan, inf or hex).
bool wholeReal(const char *text, double *out) {
    const char *p = text;
    while (isBlank(*p))
        p++;
    if (*p == '+' || *p == '-')
        p++;
    if (!((*p >= '0' && *p <= '9') || (*p == '.' && p[1] >= '0' && p[1] <= '9')))
        return false;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return false;
    char *end;
    double v = strtod(text, &end);
    if (end == text || !restIsBlank(end))
        return false;
    *out = v;
    return true;
}

bool isKind(id object, Class cls) {
    return object && !class_isMetaClass(object_getClass(object)) && ZNId_IsKindOf(object, cls);
}

// The property-list reading of `text`, or an exception.
id propertyListOf(NSString *text) {
    id result = nil;
    id raised = ZNGuard([&] { result = [text propertyList]; });
    if (raised)
        [NSException
             raise:ZNTypeConversionException
            format:@"cannot read \"%@\": %@", text,
                   [raised respondsToSelector:@selector(reason)] ? [raised reason] : raised];
    return result;
}

id objectForText(NSString *text) {
    const char *s = [text UTF8String];
    if (!s)
        return text;
    if (strcmp(s, "nil") == 0)
        return nil;
    if (s[0] == '"')
        return propertyListOf(text);
    if (s[0] == '@' && (s[1] == '"' || s[1] == '(' || s[1] == '{' || s[1] == '<'))
        return propertyListOf([text substringFromIndex:1]);
    if (Class cls = objc_lookUpClass(s))
        return (id)cls;
    if (strcasecmp(s, "yes") == 0 || strcasecmp(s, "no") == 0)
        return [NSNumber numberWithBool:strcasecmp(s, "yes") == 0];
    long integer;
    if (wholeInteger(s, &integer))
        return [NSNumber numberWithLong:integer];
    unsigned long hex;
    if (s[0] == '0' && s[1] == 'x' && wholeHex(s, &hex))
        return hex > (unsigned long)LONG_MAX ? [NSNumber numberWithUnsignedLong:hex]
                                             : [NSNumber numberWithLong:(long)hex];
    double real;
    if (wholeReal(s, &real))
        return [NSNumber numberWithDouble:real];
    if (s[0] == '[' && !evaluatingWebScript) {
        Class webScript = objc_lookUpClass("ZNKelWebScriptInterp");
        if (webScript) {
            WebScriptEvaluation guard;
            id interp = [(Class<ZNObjCWebScriptMessages>)webScript getDefaultInterp];
            return [(id<ZNObjCWebScriptMessages>)interp evalString:text];
        }
    }
    return text;
}

} // namespace

@implementation ZNObjCObject

+ (void)initialize {
    if (self != [ZNObjCObject class])
        return;
    [self addValueType:@"objCObject" signature:@"@"];
    [self addValueType:@"string" signature:@"@"];
}

+ (id)lookup:(NSString *)identifier {
    return ZNId_Parse([identifier UTF8String]);
}

+ (id)valueWithObjCObjectValue:(id)object {
    return [[[self alloc] initWithObjCObjectValue:object] autorelease];
}

+ (id)valueWithStringValue:(NSString *)string {
    return [[[self alloc] initWithObjCObjectValue:string] autorelease];
}

- (id)initWithObjCObjectValue:(id)object {
    [object retain];
    [_object release];
    _object = object;
    return self;
}

- (id)initForObject:(id)object flags:(unsigned int)flags {
    if ((flags & ZNOBJC_KIND_MASK) == ZNOBJC_KIND_ILLEGAL) {
        ZNWarning("illegal conversion type");
        object = nil;
    }
    return [self initWithObjCObjectValue:object];
}

- (id)objectValueWithFlags:(unsigned int)flags {
    if ((flags & ZNOBJC_KIND_MASK) == ZNOBJC_KIND_ILLEGAL)
        ZNRaise(ZNTypeConversionException, nullptr, @"illegal conversion type");
    return _object;
}

- (id)initForString:(NSString *)text {
    if (!isKind(text, [NSString class]))
        return [self initWithObjCObjectValue:text];
    id object = nil;
    id raised = ZNGuard([&] { object = objectForText(text); });
    if (raised) {
        [self release];
        ZNException_Reraise(raised);
    }
    return [self initWithObjCObjectValue:object];
}

- (NSString *)representation {
    id object = _object;
    if (!object)
        return @"nil";
    if (class_isMetaClass(object_getClass(object)))
        return ZNId_ToString(object);
    if (ZNId_IsKindOf(object, [NSString class]))
        return ZNValue_QuotedString(object);
    if (ZNId_IsKindOf(object, [NSNumber class]) || ZNId_IsKindOf(object, [NSData class]))
        return [object description];
    if (ZNId_IsKindOf(object, [NSArray class]) || ZNId_IsKindOf(object, [NSDictionary class]))
        return [@"@" stringByAppendingString:[object description]];
    if (class_respondsToSelector(object_getClass(object), @selector(objcRepresentation)))
        return [(id<ZNObjCRepresentation>)object objcRepresentation];
    return ZNId_ToString(object);
}

- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    ZNDStrHolder err;
    id object = nil;
    if (ZNCValue_Fetch(&err, ZNLang_CreateObjC(), &object, address, type, flags & 0x400ffu)) {
        [self release];
        ZNRaise(ZNTypeConversionException, &err, @"%s", err.c_str());
    }
    return [self initWithObjCObjectValue:object];
}

- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    ZNDStrHolder err;
    if (ZNCValue_Store(&err, ZNLang_CreateObjC(), _object, address, type,
                       (flags & 0xffu) | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL))
        ZNRaise(ZNTypeConversionException, &err, @"%s", err.c_str());
}

- (id)objCObjectValue {
    return _object;
}

- (void)_setObjCObjectValue:(id)object {
    ZNAssertFailed(__FILE__, __LINE__);
    [object retain];
    [_object release];
    _object = object;
}

- (NSString *)stringValue {
    return [_object description];
}

- (NSString *)description {
    return [NSString stringWithFormat:@"<ObjCObject: %@>", [self representation]];
}

- (NSString *)preferredValueType {
    return @"objCObject";
}

- (BOOL)isValidValueType:(NSString *)name {
    if ([name isEqualToString:@"objCObject"] || [name isEqualToString:@"string"])
        return YES;
    return [super isValidValueType:name];
}

- (void)dealloc {
    [_object release];
    [super dealloc];
}

@end
