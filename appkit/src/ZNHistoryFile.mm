// The per-language history files and the options that govern them.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNHistoryFile.h>
#include <KelCore/ZNException.h>

#include <cstdlib>

namespace {
NSString *const kSavesHistoryKey = @"SavesHistory";
bool preferenceRead = false;
NSMutableSet *claimedAtQuit = nil;

void setOptions(int n) {
    ZNOpt_SaveHistory = n > 0;
    if (n > 0)
        ZNOpt_MaxHistory = n;
}
} // namespace

NSString *KelAppKit_HistoryFile(NSString *language) {
    if (![language isKindOfClass:[NSString class]] || [language length] == 0)
        return nil;
    // The platform's home comes from the password file only; HOME first, as
    // the languages' own shells do.
    const char *env = getenv("HOME");
    NSString *home = env && *env ? [NSString stringWithUTF8String:env] : NSHomeDirectory();
    NSString *name = [NSString stringWithFormat:@".%@_history", [language lowercaseString]];
    return [home stringByAppendingPathComponent:name];
}

int KelAppKit_SavesHistory(void) {
    if (!preferenceRead) {
        preferenceRead = true;
        id stored = [[ZNPreferences sharedPreferences] objectForKey:kSavesHistoryKey];
        if ([stored respondsToSelector:@selector(intValue)])
            setOptions([stored intValue]);
    }
    return ZNOpt_SaveHistory ? ZNOpt_MaxHistory : -1;
}

void KelAppKit_SetSavesHistory(int n) {
    preferenceRead = true;
    setOptions(n);
    [[ZNPreferences sharedPreferences] setObject:[NSString stringWithFormat:@"%d", n]
                                          forKey:kSavesHistoryKey];
}

NSArray *KelAppKit_LoadHistory(NSString *path) {
    if (![path isKindOfClass:[NSString class]])
        return nil;
    BOOL directory = NO;
    if (![[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&directory] || directory)
        return nil;
    NSData *data = [NSData dataWithContentsOfFile:path];
    if (!data)
        return nil;
    ZNUnregisteredScope unregistered;
    NSString *text = [[[NSString alloc] initWithData:data
                                            encoding:NSUTF8StringEncoding] autorelease];
    if (!text)
        return nil;
    id list = nil;
    // A file that is no property list raises in the parser.
    id raised = ZNGuard([&] { list = [text propertyList]; });
    if (raised || ![list isKindOfClass:[NSArray class]])
        return nil;
    for (NSUInteger i = 0; i < [list count]; i++)
        if (![[list objectAtIndex:i] isKindOfClass:[NSString class]])
            return nil;
    return list;
}

BOOL KelAppKit_SaveHistory(NSString *path, NSArray *history) {
    int keep = KelAppKit_SavesHistory();
    if (keep <= 0 || ![path isKindOfClass:[NSString class]] ||
        ![history isKindOfClass:[NSArray class]])
        return NO;
    NSUInteger count = [history count];
    NSUInteger first = count > (NSUInteger)keep ? count - keep : 0;
    NSMutableArray *entries = [NSMutableArray arrayWithCapacity:count - first];
    for (NSUInteger i = first; i < count; i++) {
        id entry = [history objectAtIndex:i];
        if ([entry isKindOfClass:[NSString class]])
            [entries addObject:entry];
    }
    BOOL written = NO;
    id raised = ZNGuard([&] { written = [entries writeToFile:path atomically:YES]; });
    return !raised && written;
}

BOOL KelAppKit_ClaimHistoryAtQuit(NSString *language) {
    if (![language isKindOfClass:[NSString class]])
        return NO;
    if (!claimedAtQuit) {
        ZNUnregisteredScope unregistered;
        claimedAtQuit = [[NSMutableSet alloc] init];
    }
    if ([claimedAtQuit containsObject:language])
        return NO;
    ZNUnregisteredScope unregistered;
    [claimedAtQuit addObject:[[language copy] autorelease]];
    return YES;
}
