// The settings dictionary, the library root and dollar expansion.
#include "config/ZNConfigLookup.h"

#include <ctype.h>
#include <string.h>

extern char **environ;

namespace {
NSMutableDictionary *settingsTable = nil;
NSString *defaultRoot = nil;
char *platformRoot = nullptr;
} // namespace

const char *znconfig::nextRoot() {
    if (!platformRoot) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        NSString *root = NSOpenStepRootDirectory();
        NSData *bytes = [root dataUsingEncoding:NSASCIIStringEncoding allowLossyConversion:YES];
        platformRoot = strndup((const char *)[bytes bytes], [bytes length]);
        [pool release];
    }
    return platformRoot;
}

NSString *znconfig::rootGuess() {
    if (!defaultRoot) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        NSArray *local =
            NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, YES);
        NSString *root = [local count] ? (NSString *)[local objectAtIndex:0]
                                       : [NSOpenStepRootDirectory()
                                             stringByAppendingPathComponent:@"Local/Library"];
        defaultRoot = [root copy];
        [pool release];
    }
    return defaultRoot;
}

NSMutableDictionary *znconfig::settings() {
    if (settingsTable)
        return settingsTable;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSMutableDictionary *table = [NSMutableDictionary new];
    const char *stored = defaultValue("NSGlobalDomain", "VARNEL_LIBRARY");
    NSString *root = stored ? [NSString stringWithUTF8String:stored] : nil;
    [table setObject:root ? root : rootGuess() forKey:@"VARNEL_LIBRARY"];
    for (char **entry = environ; entry && *entry; entry++) {
        const char *equals = strchr(*entry, '=');
        if (!equals || equals == *entry)
            continue;
        NSString *name = [[[NSString alloc] initWithBytes:*entry
                                                   length:(NSUInteger)(equals - *entry)
                                                 encoding:NSUTF8StringEncoding] autorelease];
        NSString *value = [NSString stringWithUTF8String:equals + 1];
        if (name && value)
            [table setObject:value forKey:name];
    }
    settingsTable = table;
    [pool release];
    return settingsTable;
}

NSString *znconfig::root() {
    NSString *root = [settings() objectForKey:@"VARNEL_LIBRARY"];
    if (![root length])
        return nil;
    return [root stringByExpandingTildeInPath];
}

NSMutableString *znconfig::expand(NSString *string, NSDictionary *values) {
    const char *text = [string UTF8String];
    if (!text)
        return nil;
    NSMutableString *result = [NSMutableString string];
    const char *p = text;
    for (;;) {
        const char *dollar = strchr(p, '$');
        size_t plain = dollar ? (size_t)(dollar - p) : strlen(p);
        if (plain)
            [result
                appendString:[[[NSString alloc] initWithBytes:p
                                                       length:plain
                                                     encoding:NSUTF8StringEncoding] autorelease]];
        if (!dollar)
            return result;
        p = dollar + 1;
        bool braced = *p == '{';
        if (braced)
            p++;
        const char *name = p;
        while (isalnum((unsigned char)*p) || *p == '_')
            p++;
        // An unterminated "${" drops the rest, its name included.
        if (braced && !strchr(p, '}'))
            return result;
        if (p > name) {
            NSString *key = [[[NSString alloc] initWithBytes:name
                                                      length:(NSUInteger)(p - name)
                                                    encoding:NSUTF8StringEncoding] autorelease];
            id value = [values objectForKey:key];
            if (value)
                [result appendString:[value description]];
        }
        if (!*p)
            return result;
        if (braced) {
            const char *close = strchr(p, '}');
            if (!close)
                return result;
            p = close + 1;
        }
    }
}
