// Class variables: declared per class in the class object's variable
// dictionary and inherited by subclasses, which may hold their own values.
#import <Foundation/Foundation.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNVars.h>

#include "vars/ZNVarsPrivate.h"

#include <objc/runtime.h>

extern "C" void ZNCVar_Declare(Class cls, id names) {
    if (!cls || !names)
        return;
    NSEnumerator *e = [(NSArray *)names objectEnumerator];
    NSMutableDictionary *vars = nil;
    for (id name = [e nextObject]; name; name = [e nextObject]) {
        if (!vars)
            vars = znvars::dictionary((id)cls);
        if (vars && ![vars objectForKey:name])
            [vars setObject:znvars::nilObject() forKey:name];
    }
}

extern "C" id ZNCVar_Lookup(Class cls, id name, BOOL *found) {
    if (found)
        *found = NO;
    if (!name)
        return nil;
    for (Class c = cls; c; c = class_getSuperclass(c)) {
        id value = [znvars::ownDictionary((id)c) objectForKey:name];
        if (value) {
            if (found)
                *found = YES;
            return value == znvars::nilObject() ? nil : value;
        }
    }
    return nil;
}

extern "C" id ZNCVar_Dictionary(Class cls, id name) {
    if (!name)
        return nil;
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (id value = [znvars::ownDictionary((id)c) objectForKey:name])
            return value;
    return nil;
}

extern "C" id ZNCVar_Get(Class cls, id name) {
    BOOL found = NO;
    id value = ZNCVar_Lookup(cls, name, &found);
    if (!found)
        ZNRaise(NSInvalidArgumentException, nullptr, @"class %s has no key '%@'",
                ZNClass_ShownName(cls), name);
    return value;
}

extern "C" void ZNCVar_SetLocal(Class cls, id name, id value) {
    if (!cls || !name)
        ZNRaise(NSInvalidArgumentException, nullptr, @"class %s has no key '%@'",
                ZNClass_ShownName(cls), name);
    NSMutableDictionary *vars = znvars::dictionary((id)cls);
    if (!vars)
        ZNRaise(NSInvalidArgumentException, nullptr, @"class %s cannot hold variables",
                ZNClass_ShownName(cls));
    [vars setObject:value ? value : znvars::nilObject() forKey:name];
}

extern "C" void ZNCVar_Set(Class cls, id name, id value) { ZNCVar_SetLocal(cls, name, value); }

@implementation NSObject (ZNCVar)

+ (void)cvarDeclare:(id)names {
    ZNCVar_Declare(self, names);
}

+ (id)cvarGet:(id)name {
    return ZNCVar_Get(self, name);
}

+ (void)cvarSet:(id)name toValue:(id)value {
    ZNCVar_Set(self, name, value);
}

@end
