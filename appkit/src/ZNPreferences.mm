// The preference store: one persistent defaults domain "Vantor"; fonts,
// colours and attribute dictionaries in property-list forms.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
NSString *const kDomain = @"Vantor";
NSString *const kType = @"__TYPE__";

float floatOf(NSDictionary *d, NSString *key) {
    id value = [d objectForKey:key];
    return [value respondsToSelector:@selector(floatValue)] ? [value floatValue] : 0.0f;
}

id fontFromDefaults(NSDictionary *d) {
    id name = [d objectForKey:@"fontName"];
    if (![name isKindOfClass:[NSString class]])
        return nil;
    return [NSFont fontWithName:name size:floatOf(d, @"pointSize")];
}

id colorFromDefaults(NSDictionary *d) {
    NSColor *calibrated = [NSColor colorWithCalibratedRed:floatOf(d, @"redComponent")
                                                    green:floatOf(d, @"greenComponent")
                                                     blue:floatOf(d, @"blueComponent")
                                                    alpha:floatOf(d, @"alphaComponent")];
    NSColor *suitable = [calibrated colorUsingColorSpaceName:nil];
    return suitable ? suitable : calibrated;
}

// What a strings-file round trip leaves of a property list: every leaf
// becomes its text.  The platform's own strings-file writer takes only
// string values, so the round trip is made here.
id leavesAsText(id value) {
    if ([value isKindOfClass:[NSDictionary class]]) {
        NSMutableDictionary *result = [NSMutableDictionary dictionary];
        NSEnumerator *keys = [value keyEnumerator];
        while (id key = [keys nextObject])
            [result setObject:leavesAsText([value objectForKey:key]) forKey:[key description]];
        return result;
    }
    if ([value isKindOfClass:[NSArray class]]) {
        NSMutableArray *result = [NSMutableArray array];
        NSUInteger count = [value count];
        for (NSUInteger i = 0; i < count; i++)
            [result addObject:leavesAsText([value objectAtIndex:i])];
        return result;
    }
    return [value isKindOfClass:[NSString class]] ? value : [value description];
}

bool isPlainValue(id value) {
    return [value isKindOfClass:[NSString class]] || [value isKindOfClass:[NSNumber class]] ||
           [value isKindOfClass:[NSData class]] || [value isKindOfClass:[NSDate class]];
}
} // namespace

@implementation ZNPreferences

+ (ZNPreferences *)sharedPreferences {
    static ZNPreferences *shared = nil;
    if (!shared) {
        {
            ZNUnregisteredScope unregistered;
            shared = [[ZNPreferences alloc] init];
        }
        KelCore_Init();
    }
    return shared;
}

- (id)_defaultsForObject:(id)value {
    if (!value)
        return nil;
    if ([value isKindOfClass:[NSString class]] || [value isKindOfClass:[NSNumber class]] ||
        [value isKindOfClass:[NSArray class]])
        return value;
    if ([value isKindOfClass:[NSFont class]])
        return [NSDictionary
            dictionaryWithObjectsAndKeys:@"NSFont", kType, [value fontName], @"fontName",
                                         [NSNumber numberWithFloat:[value pointSize]], @"pointSize",
                                         nil];
    if ([value isKindOfClass:[NSColor class]]) {
        NSColor *rgb = [value colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
        if (!rgb)
            return nil;
        return [NSDictionary
            dictionaryWithObjectsAndKeys:@"NSColor", kType,
                                         [NSNumber numberWithFloat:[rgb redComponent]],
                                         @"redComponent",
                                         [NSNumber numberWithFloat:[rgb greenComponent]],
                                         @"greenComponent",
                                         [NSNumber numberWithFloat:[rgb blueComponent]],
                                         @"blueComponent",
                                         [NSNumber numberWithFloat:[rgb alphaComponent]],
                                         @"alphaComponent", nil];
    }
    if ([value isKindOfClass:[NSDictionary class]]) {
        NSMutableDictionary *translated = [NSMutableDictionary dictionary];
        NSEnumerator *keys = [value keyEnumerator];
        while (id key = [keys nextObject]) {
            id stored = [self _defaultsForObject:[value objectForKey:key]];
            if (stored)
                [translated setObject:stored forKey:key];
        }
        return leavesAsText(translated);
    }
    return nil;
}

- (id)_objectForDefaults:(id)stored {
    if (!stored)
        return nil;
    if ([stored isKindOfClass:[NSDictionary class]]) {
        id type = [stored objectForKey:kType];
        if (type) {
            if ([type isEqual:@"NSFont"])
                return fontFromDefaults(stored);
            if ([type isEqual:@"NSColor"])
                return colorFromDefaults(stored);
            ZNWarning("don't know how to handle defaults type \"%s\"",
                      [[type description] UTF8String]);
            ZNAssert(0);
            return nil;
        }
        NSMutableDictionary *result = [NSMutableDictionary dictionary];
        NSEnumerator *keys = [stored keyEnumerator];
        while (id key = [keys nextObject]) {
            id value = [self _objectForDefaults:[stored objectForKey:key]];
            ZNAssert(value != nil);
            if (value)
                [result setObject:value forKey:key];
        }
        return result;
    }
    if ([stored isKindOfClass:[NSArray class]]) {
        NSMutableArray *result = [NSMutableArray array];
        NSUInteger count = [stored count];
        for (NSUInteger i = 0; i < count; i++) {
            id value = [self _objectForDefaults:[stored objectAtIndex:i]];
            ZNAssert(value != nil);
            if (value)
                [result addObject:value];
        }
        return result;
    }
    // Only property-list values are answered: anything else is refused.
    if (!isPlainValue(stored)) {
        ZNWarning("preference value of class %s refused", class_getName(object_getClass(stored)));
        return nil;
    }
    return stored;
}

- (id)objectForKey:(NSString *)key {
    if (!key)
        return nil;
    NSDictionary *domain = [[NSUserDefaults standardUserDefaults] persistentDomainForName:kDomain];
    return [self _objectForDefaults:[domain objectForKey:key]];
}

- (void)setObject:(id)value forKey:(NSString *)key {
    if (!key)
        return;
    id stored = [self _defaultsForObject:value];
    if (!stored)
        return;
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    NSMutableDictionary *domain =
        [[[defaults persistentDomainForName:kDomain] mutableCopy] autorelease];
    if (!domain)
        domain = [NSMutableDictionary dictionary];
    [domain setObject:stored forKey:key];
    [defaults setPersistentDomain:domain forName:kDomain];
}

@end
