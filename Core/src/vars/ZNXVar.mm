// Extra variables: key/object pairs attached to any one object, and their
// accessor method implementations.
#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNVars.h>

#include "vars/ZNVarsPrivate.h"

namespace {

// A store must not create the dictionary and then fail.
NSMutableDictionary *dictionaryForStore(id object, id value, id key) {
    if (!key)
        ZNRaise(NSInvalidArgumentException, nullptr, @"illegal key '%@'", key);
    if (!value)
        ZNRaise(NSInvalidArgumentException, nullptr, @"cannot set key '%@' of object %@ to nil",
                key, ZNId_ToString(object));
    NSMutableDictionary *vars = znvars::dictionary(object);
    if (!vars)
        ZNRaise(NSInvalidArgumentException, nullptr, @"object %@ cannot hold variables",
                ZNId_ToString(object));
    return vars;
}

NSString *xvarName(SEL selector) { return [NSString stringWithUTF8String:sel_getName(selector)]; }

} // namespace

extern "C" id ZNXVar_Keys(id object) {
    NSMutableDictionary *vars = znvars::ownDictionary(object);
    if (!vars)
        return nil;
    NSMutableArray *keys = [NSMutableArray arrayWithCapacity:[vars count]];
    NSEnumerator *e = [vars keyEnumerator];
    for (id key = [e nextObject]; key; key = [e nextObject])
        [keys addObject:key];
    return keys;
}

extern "C" id ZNXVar_Lookup(id object, SEL, id key) {
    NSMutableDictionary *vars = znvars::ownDictionary(object);
    return vars && key ? [vars objectForKey:key] : nil;
}

extern "C" BOOL ZNXVar_Has(id object, SEL cmd, id key) {
    return ZNXVar_Lookup(object, cmd, key) != nil;
}

extern "C" id ZNXVar_Get(id object, SEL cmd, id key) {
    id value = ZNXVar_Lookup(object, cmd, key);
    if (!value)
        ZNRaise(NSInvalidArgumentException, nullptr, @"object %@ has no key '%@'",
                ZNId_ToString(object), key);
    return value == znvars::nilObject() ? nil : value;
}

extern "C" void ZNXVar_Set(id object, SEL, id value, id key) {
    [dictionaryForStore(object, value, key) setObject:value forKey:key];
}

extern "C" void ZNXVar_SetOrNil(id object, SEL cmd, id value, id key) {
    ZNXVar_Set(object, cmd, value ? value : znvars::nilObject(), key);
}

extern "C" id ZNXVar_GetterImp(id self, SEL selector) {
    return ZNXVar_Get(self, selector, xvarName(selector));
}

extern "C" void ZNXVar_SetterImp(id self, SEL selector, id value) {
    std::string name = znvars::setterVariable(selector);
    ZNXVar_SetOrNil(self, selector, value, [NSString stringWithUTF8String:name.c_str()]);
}
