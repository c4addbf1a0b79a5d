// The interactor window's output attributes and how much history it saves,
// kept in the preference store.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNHistoryFile.h>
#import <KelAppKit/ZNTextView.h>
#import <KelAppKit/ZNWInteractor.h>

namespace {
NSDictionary *defaultAttributes = nil, *errorAttributes = nil, *resultAttributes = nil;

NSDictionary *attributes(NSString *key, NSColor *colour) {
    ZNUnregisteredScope unregistered;
    NSMutableDictionary *d = [NSMutableDictionary dictionary];
    [d setObject:[ZNTextView paragraphStyle] forKey:NSParagraphStyleAttributeName];
    if (NSFont *font = [NSFont userFixedPitchFontOfSize:10])
        [d setObject:font forKey:NSFontAttributeName];
    [d setObject:colour forKey:NSForegroundColorAttributeName];
    id stored = [[ZNPreferences sharedPreferences] objectForKey:key];
    if ([stored isKindOfClass:[NSDictionary class]])
        [d addEntriesFromDictionary:stored];
    return [d copy];
}

void store(NSDictionary **slot, NSDictionary *value, NSString *key) {
    [value retain];
    [*slot release];
    *slot = value;
    [[ZNPreferences sharedPreferences] setObject:value forKey:key];
}

void keep(NSDictionary **slot, NSDictionary *value) {
    [value retain];
    [*slot release];
    *slot = value;
}

} // namespace

@implementation ZNWInteractor (Attributes)

+ (NSDictionary *)defaultAttr {
    if (!defaultAttributes)
        defaultAttributes = attributes(@"DefaultAttr", [NSColor colorWithCalibratedWhite:0.05
                                                                                   alpha:1]);
    return defaultAttributes;
}

+ (void)setDefaultAttr:(NSDictionary *)value {
    store(&defaultAttributes, value, @"DefaultAttr");
}

+ (NSDictionary *)errorAttr {
    if (!errorAttributes)
        errorAttributes = attributes(@"ErrorAttr", [NSColor redColor]);
    return errorAttributes;
}

+ (void)setErrorAttr:(NSDictionary *)value {
    store(&errorAttributes, value, @"ErrorAttr");
}

+ (NSDictionary *)resultAttr {
    if (!resultAttributes)
        resultAttributes = attributes(@"ResultAttr", [NSColor blackColor]);
    return resultAttributes;
}

+ (void)setResultAttr:(NSDictionary *)value {
    store(&resultAttributes, value, @"ResultAttr");
}

- (NSDictionary *)defaultAttr {
    return _defaultAttr ? _defaultAttr : [[self class] defaultAttr];
}

- (void)setDefaultAttr:(NSDictionary *)value {
    keep(&_defaultAttr, value);
}

- (NSDictionary *)errorAttr {
    return _errorAttr ? _errorAttr : [[self class] errorAttr];
}

- (void)setErrorAttr:(NSDictionary *)value {
    keep(&_errorAttr, value);
}

- (NSDictionary *)resultAttr {
    return _resultAttr ? _resultAttr : [[self class] resultAttr];
}

- (void)setResultAttr:(NSDictionary *)value {
    keep(&_resultAttr, value);
}

+ (int)savesHistory {
    return KelAppKit_SavesHistory();
}

+ (void)setSavesHistory:(int)lines {
    KelAppKit_SetSavesHistory(lines);
}

- (int)savesHistory {
    return [[self class] savesHistory];
}

@end
