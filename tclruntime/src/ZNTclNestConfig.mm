#import "ZNTclNestConfig.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char **environ;

static NSMutableDictionary *sVarTable;
static NSString *sRootGuess;

static NSString *RootGuess(void) {
    if (!sRootGuess)
        sRootGuess = [[NSOpenStepRootDirectory() stringByAppendingPathComponent:@"Local/Library"]
            retain];
    return sRootGuess;
}

// The registry value of the global domain lives in GNUstep's global defaults domain.
static NSString *RegistryLibraryRoot(void) {
    NSDictionary *global =
        [[NSUserDefaults standardUserDefaults] persistentDomainForName:NSGlobalDomain];
    id value = [global objectForKey:@"VARNEL_LIBRARY"];
    return [value isKindOfClass:[NSString class]] ? (NSString *)value : nil;
}

NSMutableDictionary *TclNestConfig_VarTable(void) {
    if (sVarTable) return sVarTable;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    sVarTable = [[NSMutableDictionary alloc] init];
    NSString *root = RegistryLibraryRoot();
    [sVarTable setObject:(root ? root : RootGuess()) forKey:@"VARNEL_LIBRARY"];
    for (char **e = environ; e && *e; e++) {
        const char *eq = strchr(*e, '=');
        if (!eq || eq == *e) continue;
        NSString *key = [NSString stringWithUTF8String:std::string(*e, eq - *e).c_str()];
        NSString *value = [NSString stringWithUTF8String:eq + 1];
        if (key && value) [sVarTable setObject:value forKey:key];
    }
    [pool release];
    return sVarTable;
}

NSString *TclNestConfig_VarnelLibrary(void) {
    NSString *root = [TclNestConfig_VarTable() objectForKey:@"VARNEL_LIBRARY"];
    return root ? [root stringByExpandingTildeInPath] : nil;
}

static bool DebugSwitch(void) {
    NSString *v = [TclNestConfig_VarTable() objectForKey:@"VARNEL_LIBRARY_DEBUG"];
    return v && ([v isEqualToString:@"YES"] || [v isEqualToString:@"yes"]);
}

static const char *Text(id object) {
    return object ? [[object description] UTF8String] : "";
}

NSString *TclNestConfig_LibraryPath(NSString *name, Class cls) {
    bool debug = DebugSwitch();
    NSString *root = TclNestConfig_VarnelLibrary();
    const char *clsText = cls ? Text(cls) : "";
    if (root) {
        NSString *path = [root stringByAppendingPathComponent:name];
        if ([[NSFileManager defaultManager] fileExistsAtPath:path]) {
            if (debug)
                fprintf(stderr, "Library path for %s[%s]: %s\n", Text(name), clsText,
                        Text(path));
            return path;
        }
    }
    if (!cls) {
        if (debug) fprintf(stderr, "Library path for %s[%s]: %s\n", Text(name), "", "None");
        return nil;
    }
    bool trace = debug || getenv("DYLD_PRINT_LIBRARIES");
    if (trace) {
        fprintf(stderr, "Bad VARNEL_LIBRARY path: %s (%s)\n", Text(root), Text(name));
        fprintf(stderr, "Initializing %s...", Text(name));
        fflush(stderr);
    }
    NSString *path = [[NSBundle bundleForClass:cls] bundlePath];
    if (trace) {
        fprintf(stderr, " (%s)\n", Text(path));
        NSString *dir = [[[[path stringByDeletingLastPathComponent] stringByDeletingLastPathComponent]
            stringByAbbreviatingWithTildeInPath] retain];
        fprintf(stderr, "*** It is a good idea to do:\n");
        fprintf(stderr, "***    defaults write NSGlobalDomain VARNEL_LIBRARY %s\n", Text(dir));
        fprintf(stderr, "*** or:\n");
        fprintf(stderr, "***    setenv VARNEL_LIBRARY %s\n", Text(dir));
        if (debug)
            fprintf(stderr, "Bundle path for %s[%s]: %s\n", Text(name), clsText, Text(path));
        [dir release];
    }
    return path;
}

id TclNestConfig_Plist(NSString *directory, NSString *name) {
    if (!name) name = @"Info";
    NSFileManager *fm = [NSFileManager defaultManager];
    NSString *file = [NSString stringWithFormat:@"%@/Resources/%@-%@.plist", directory, name, @"linux"];
    if (![fm fileExistsAtPath:file]) {
        file = [NSString stringWithFormat:@"%@/Resources/%@-%@.plist", directory, name, @"gnustep"];
        if (![fm fileExistsAtPath:file]) return nil;
    }
    NSData *data = [NSData dataWithContentsOfFile:file];
    if (!data) {
        NSLog(@"string could not be read from '%@'", file);
        return nil;
    }
    // The serialization API answers nil for a malformed list instead of raising.
    NSString *error = nil;
    id plist = [NSPropertyListSerialization propertyListFromData:data
                                                mutabilityOption:NSPropertyListImmutable
                                                          format:NULL
                                                errorDescription:&error];
    if (!plist) NSLog(@"received exception while parsing: %@", error);
    return plist;
}

NSMutableString *TclNestConfig_Expand(NSString *string, NSDictionary *table) {
    const char *s = [string UTF8String];
    if (!s) return nil;
    NSMutableString *out = [NSMutableString string];
    std::string chunk;
    auto flush = [&] {
        if (!chunk.empty()) {
            NSString *piece = [NSString stringWithUTF8String:chunk.c_str()];
            if (piece) [out appendString:piece];
            chunk.clear();
        }
    };
    while (*s) {
        if (*s != '$') {
            chunk += *s++;
            continue;
        }
        s++;
        bool braced = (*s == '{');
        if (braced) s++;
        const char *start = s;
        while (*s && (isalnum((unsigned char)*s) || *s == '_')) s++;
        flush();
        NSString *key = [NSString stringWithUTF8String:std::string(start, s - start).c_str()];
        id value = key.length ? [table objectForKey:key] : nil;
        if (value) [out appendString:[value description]];
        if (!*s) break;
        if (braced) {
            const char *close = strchr(s, '}');
            if (!close) break;
            s = close + 1;
        }
    }
    flush();
    return out;
}
