// The settings dictionary, the library root and dollar expansion.

#include <KelCore/KelCore.h>

#import <Foundation/Foundation.h>

#include <ctype.h>
#include <string.h>

extern char **environ;

namespace {
NSMutableDictionary *settings = nil;
NSString *defaultRoot = nil;
char *nextRoot = nullptr;
} // namespace

extern "C" ZN_EXPORT const char *ZNConfig_GetNextRoot(void) {
    if (!nextRoot) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        NSString *root = NSOpenStepRootDirectory();
        NSData *bytes = [root dataUsingEncoding:NSASCIIStringEncoding allowLossyConversion:YES];
        nextRoot = strndup((const char *)[bytes bytes], [bytes length]);
        [pool release];
    }
    return nextRoot;
}

extern "C" ZN_EXPORT id ZNConfig_VarnelLibraryGuess(void) {
    if (!defaultRoot) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        NSArray *local = NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSLocalDomainMask, YES);
        NSString *root = [local count] ? (NSString *)[local objectAtIndex:0]
                                       : [NSOpenStepRootDirectory() stringByAppendingPathComponent:@"Local/Library"];
        defaultRoot = [root copy];
        [pool release];
    }
    return defaultRoot;
}

extern "C" ZN_EXPORT id ZNConfig_GetEnvDict(void) {
    if (settings)
        return settings;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSMutableDictionary *table = [NSMutableDictionary new];
    const char *stored = ZNConfig_GetDefaultValue("NSGlobalDomain", "VARNEL_LIBRARY");
    NSString *root = stored ? [NSString stringWithUTF8String:stored] : nil;
    [table setObject:root ? root : (NSString *)ZNConfig_VarnelLibraryGuess() forKey:@"VARNEL_LIBRARY"];
    for (char **entry = environ; entry && *entry; entry++) {
        const char *equals = strchr(*entry, '=');
        if (!equals || equals == *entry)
            continue;
        NSString *name = [[[NSString alloc] initWithBytes:*entry length:(NSUInteger)(equals - *entry)
                                                 encoding:NSUTF8StringEncoding] autorelease];
        NSString *value = [NSString stringWithUTF8String:equals + 1];
        if (name && value)
            [table setObject:value forKey:name];
    }
    settings = table;
    [pool release];
    return settings;
}

extern "C" ZN_EXPORT id ZNConfig_GetVarTable(void) { return ZNConfig_GetEnvDict(); }

extern "C" ZN_EXPORT id ZNConfig_GetVarnelLibrary(void) {
    NSString *root = [(NSDictionary *)ZNConfig_GetEnvDict() objectForKey:@"VARNEL_LIBRARY"];
    if (![root length])
        return nil;
    return [root stringByExpandingTildeInPath];
}

extern "C" ZN_EXPORT id NSString_stringByExpandingStringWith(id string, id dictionary) {
    const char *text = [(NSString *)string UTF8String];
    if (!text)
        return nil;
    NSMutableString *result = [NSMutableString string];
    NSDictionary *values = (NSDictionary *)dictionary;
    const char *p = text;
    for (;;) {
        const char *dollar = strchr(p, '$');
        size_t plain = dollar ? (size_t)(dollar - p) : strlen(p);
        if (plain)
            [result appendString:[[[NSString alloc] initWithBytes:p length:plain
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
            NSString *key = [[[NSString alloc] initWithBytes:name length:(NSUInteger)(p - name)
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

@implementation NSString (ZNExpandString)
- (NSMutableString *)stringByExpandingStringWith:(NSDictionary *)dictionary {
    return NSString_stringByExpandingStringWith(self, dictionary);
}
@end

extern "C" ZN_EXPORT const char *ZNConfig_NextRoot(void) { return ZNConfig_GetNextRoot(); }
extern "C" ZN_EXPORT id ZNConfig_VarnelLibrary(void) { return ZNConfig_GetVarnelLibrary(); }
extern "C" ZN_EXPORT id ZNConfig_EnvDict(void) { return ZNConfig_GetEnvDict(); }
extern "C" ZN_EXPORT id ZNConfig_VarTable(void) { return ZNConfig_GetVarTable(); }
extern "C" ZN_EXPORT id ZNConfig_LibraryPath(const char *relativePath, Class cls) {
    return ZNConfig_GetLibraryPath4(relativePath, cls);
}
extern "C" ZN_EXPORT id ZNConfig_Plist(id directory, id name) { return ZNConfig_GetPlist(directory, name); }
