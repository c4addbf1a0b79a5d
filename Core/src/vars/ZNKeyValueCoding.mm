// Key-value coding of the core: getters and setters by signature, then
// instance variables, then extra variables.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNKeyValueCoding.h>

#include "vars/ZNValueBoxing.h"

#include <ctype.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

bool isString(id object) { return ZNId_IsKindOf(object, [NSString class]); }

// The key's C string; a key that is no string, has none or (with
// `nonEmpty`) is empty raises "illegal key '%@'".
const char *keyText(id key, bool nonEmpty) {
    const char *text = nullptr;
    if (isString(key))
        ZNGuard([&] { text = [(NSString *)key UTF8String]; });
    if (!text || (nonEmpty && !*text))
        ZNRaise(NSInvalidArgumentException, nullptr, @"illegal key '%@'",
                isString(key) ? key : ZNId_ToString(key));
    return text;
}

// The selector of `name` when the object's class implements it; the runtime
// is not asked to register a new name.
SEL implemented(id object, const char *name) {
    SEL selector = ZNSel_Known(name);
    return selector && class_getInstanceMethod(object_getClass(object), selector) ? selector
                                                                                  : nullptr;
}

// Sends `selector` with `argument` (when the method takes one; further
// arguments are nil), converted by the method's signature.
id send(id object, SEL selector, id argument) {
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    ZNMethodDesc *desc = ZNSend_FindMethod(object, &cls, selector, nullptr, &buffer, nullptr, &err);
    if (!desc)
        ZNRaise(NSInvalidArgumentException, &err, @"%s", err.c_str());
    int count = 2 + ZNSel_ArgCount(selector);
    std::vector<void *> values((size_t)count, nullptr);
    if (count > 2)
        values[2] = argument;
    id result = nil;
    id exception = nil;
    if (ZNSend_Call(&err, ZNBoxing_LangForTypes(desc->types), ZNSEND_PLAIN, object, desc, count,
                    values.data(), &result, &exception, 0, 0)) {
        if (exception)
            ZNException_Reraise(exception);
        ZNRaise(ZNTypeConversionException, &err, @"%s", err.c_str());
    }
    return result;
}

} // namespace

extern "C" id ZNKVC_ValueForKey(id object, SEL cmd, id key) {
    if (!object)
        return nil;
    const char *name = keyText(key, false);
    if (SEL getter = implemented(object, name))
        return send(object, getter, nil);
    if (ZNIvar_Has(object, cmd, key))
        return ZNIvar_Get(object, cmd, key);
    return ZNXVar_Get(object, cmd, key);
}

extern "C" void ZNKVC_TakeValue(id object, SEL cmd, id value, id key) {
    if (!object)
        ZNRaise(NSInvalidArgumentException, nullptr, @"cannot set key '%@' of nil object", key);
    const char *name = keyText(key, true);
    std::string setter = "set";
    setter += (char)toupper((unsigned char)name[0]);
    setter += name + 1;
    setter += ':';
    if (SEL selector = implemented(object, setter.c_str())) {
        send(object, selector, value);
        return;
    }
    if (ZNIvar_Has(object, cmd, key)) {
        ZNIvar_Set(object, cmd, value, key);
        return;
    }
    ZNXVar_SetOrNil(object, cmd, value, key);
}

extern "C" BOOL ZNKVC_HasKey(id object, SEL cmd, id key) {
    if (!object)
        return NO;
    const char *name = keyText(key, false);
    return implemented(object, name) || ZNIvar_Has(object, cmd, key) ||
           ZNXVar_Has(object, cmd, key);
}

extern "C" id ZNKVC_Keys(id object, SEL) {
    if (!object)
        return nil;
    NSMutableArray *keys = [NSMutableArray array];
    if (id names = ZNIvar_Names(object))
        [keys addObjectsFromArray:names];
    if (id extra = ZNXVar_Keys(object))
        [keys addObjectsFromArray:extra];
    SEL all = sel_registerName("_allKeys");
    Class cls = object_getClass(object);
    if (class_getInstanceMethod(cls, all) &&
        class_getInstanceMethod(cls, sel_registerName("_scope"))) {
        id more = [(NSObject *)object performSelector:all];
        if ([more isKindOfClass:[NSArray class]])
            [keys addObjectsFromArray:more];
    }
    return keys;
}

@implementation NSObject (ZNKeyValueCodingPrimitives)

- (id)znValueForKey:(NSString *)key {
    return ZNKVC_ValueForKey(self, _cmd, key);
}

- (void)znTakeValue:(id)value forKey:(NSString *)key {
    ZNKVC_TakeValue(self, _cmd, value, key);
}

- (BOOL)znHasKey:(NSString *)key {
    return ZNKVC_HasKey(self, _cmd, key);
}

- (NSEnumerator *)znKeyEnumerator {
    return [(NSArray *)ZNKVC_Keys(self, _cmd) objectEnumerator];
}

@end

namespace {
NSArray *pathComponents(id path) {
    ZNAssert(isString(path));
    if (!isString(path))
        ZNRaise(NSInvalidArgumentException, nullptr, @"illegal key path '%@'", ZNId_ToString(path));
    return [(NSString *)path componentsSeparatedByString:@"."];
}
} // namespace

@implementation NSObject (ZNKeyValueCodingAdditions)

- (id)znValueForKeyPath:(NSString *)path {
    id value = self;
    NSArray *components = pathComponents(path);
    NSUInteger count = [components count];
    for (NSUInteger i = 0; i < count && value; i++)
        value = [(NSObject *)value znValueForKey:[components objectAtIndex:i]];
    return value;
}

- (void)znTakeValue:(id)value forKeyPath:(NSString *)path {
    NSArray *components = pathComponents(path);
    NSUInteger count = [components count];
    if (count == 0 || [path length] == 0)
        ZNRaise(NSInvalidArgumentException, nullptr, @"illegal key path '%@' for object %@", path,
                ZNId_ToString(self));
    id target = self;
    for (NSUInteger i = 0; i + 1 < count; i++)
        target = [(NSObject *)target znValueForKey:[components objectAtIndex:i]];
    if (!target)
        ZNRaise(NSInvalidArgumentException, nullptr, @"cannot set key '%@' of nil object",
                [components lastObject]);
    [(NSObject *)target znTakeValue:value forKey:[components lastObject]];
}

- (NSMutableDictionary *)znValuesForKeys:(NSArray *)keys {
    NSMutableDictionary *values = [NSMutableDictionary dictionaryWithCapacity:[keys count]];
    NSEnumerator *e = [keys objectEnumerator];
    for (id key = [e nextObject]; key; key = [e nextObject]) {
        ZNAssert(isString(key));
        id value = [self znValueForKey:key];
        [values setObject:value ? value : ZNNilObject forKey:key];
    }
    return values;
}

- (void)znTakeValuesFromDictionary:(NSDictionary *)values {
    ZNAssert([values isKindOfClass:[NSDictionary class]]);
    NSEnumerator *e = [values keyEnumerator];
    for (id key = [e nextObject]; key; key = [e nextObject]) {
        ZNAssert(isString(key));
        id value = [values objectForKey:key];
        [self znTakeValue:value == ZNNilObject ? nil : value forKey:key];
    }
}

@end

@implementation NSDictionary (ZNKeyValueCodingPrimitives)

- (id)znValueForKey:(NSString *)key {
    id value = key ? [self objectForKey:key] : nil;
    if (!value)
        ZNRaise(NSInvalidArgumentException, nullptr, @"%@ has no key %@", ZNId_ToString(self), key);
    return value;
}

- (BOOL)znHasKey:(NSString *)key {
    return key && [self objectForKey:key] != nil;
}

- (NSEnumerator *)znKeyEnumerator {
    return [self keyEnumerator];
}

@end

@implementation NSMutableDictionary (ZNKeyValueCodingPrimitives)

- (void)znTakeValue:(id)value forKey:(NSString *)key {
    [self setObject:value forKey:key];
}

@end
