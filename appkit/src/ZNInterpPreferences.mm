// The user's favourite language, read from the preference store once.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>

namespace {
NSString *favorite = nil;
bool favoriteRead = false;
NSString *const kFavoriteKey = @"FavoriteLanguge";
} // namespace

@implementation ZNInterp (Preferences)

+ (NSString *)favoriteLanguageName {
    if (favorite || favoriteRead)
        return favorite;
    favoriteRead = true;
    id stored = [[ZNPreferences sharedPreferences] objectForKey:kFavoriteKey];
    ZNAssert(!stored || [stored isKindOfClass:[NSString class]]);
    if ([stored isKindOfClass:[NSString class]]) {
        ZNUnregisteredScope unregistered;
        favorite = [stored copy];
    }
    return favorite;
}

+ (void)setFavoriteLanguageName:(NSString *)name {
    {
        ZNUnregisteredScope unregistered;
        NSString *old = favorite;
        favorite = [name copy];
        [old release];
    }
    favoriteRead = true;
    [[ZNPreferences sharedPreferences] setObject:name forKey:kFavoriteKey];
}

@end
