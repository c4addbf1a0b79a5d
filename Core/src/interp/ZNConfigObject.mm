// Options by name as objects: the C globals "_cf_<key>" of the C-function
// registry, read and written through the built-in Objective-C language.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInfo.h>

@interface ZNConfig (Private)
+ (ZNCFunEntry *)_configItemForKey:(NSString *)key;
@end

@implementation ZNConfig

+ (ZNCFunEntry *)_configItemForKey:(NSString *)key {
    if (![key isKindOfClass:[NSString class]]) {
        ZNAssert(!"a configuration key is a string");
        [NSException raise:NSGenericException format:@"a configuration key must be a string"];
    }
    ZNDStrHolder name, err;
    ZNDStr_Appendf(&name, "_cf_%s", [key UTF8String]);
    ZNCFunEntry *entry = ZNCFun_LookupGlobal(name.c_str(), 1, &err);
    if (!entry || !entry->address || !entry->parsedType)
        [NSException raise:NSGenericException
                    format:@"%s", err.length() ? err.c_str() : "no such option"];
    return entry;
}

+ (BOOL)hasKey:(NSString *)key {
    BOOL found = NO;
    (void)ZNGuard([&] { found = [self _configItemForKey:key] != nullptr; });
    return found;
}

+ (id)valueForKey:(NSString *)key {
    ZNCFunEntry *entry = [self _configItemForKey:key];
    ZNDStrHolder err;
    id value = nil;
    if (ZNCValue_Fetch(&err, ZNLang_ObjC, &value, entry->address, entry->parsedType, 0))
        [NSException raise:NSGenericException format:@"%s", err.c_str()];
    return value;
}

+ (void)takeValue:(id)value forKey:(NSString *)key {
    ZNCFunEntry *entry = [self _configItemForKey:key];
    ZNDStrHolder err;
    if (ZNCValue_Store(&err, ZNLang_ObjC, value, entry->address, entry->parsedType, 0x3000))
        [NSException raise:NSGenericException format:@"%s", err.c_str()];
}

@end
