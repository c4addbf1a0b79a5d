// Framework folders under the library root, and platform information
// property lists.
#include "config/ZNConfigLookup.h"
#include "ZNPlatform.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

bool settingIsYes(NSDictionary *table, NSString *key) {
    NSString *value = [table objectForKey:key];
    return [value isEqualToString:@"YES"] || [value isEqualToString:@"yes"];
}

const char *describe(Class cls) { return cls ? class_getName(cls) : ""; }

bool exists(NSString *path) { return [[NSFileManager defaultManager] fileExistsAtPath:path]; }

// The folder that holds the Frameworks folder of the library this code is
// part of: <root>/Frameworks/<Name>.framework/Versions/A/lib<Name>.so.
NSString *ownRoot() {
    const char *self = ZNPlat_ObjectPathOfAddress((const void *)&ownRoot);
    if (!self)
        return nil;
    std::string root = self;
    for (int level = 0; level < 5; level++) {
        size_t slash = root.rfind('/');
        if (slash == std::string::npos)
            return nil;
        root.erase(slash);
    }
    return [NSString stringWithUTF8String:root.c_str()];
}

} // namespace

NSString *znconfig::libraryPath(const char *relativePath, Class cls) {
    if (!relativePath)
        return nil;
    bool debug = settingIsYes(settings(), @"VARNEL_LIBRARY_DEBUG");
    NSString *name = [NSString stringWithUTF8String:relativePath];
    NSString *libraryRoot = root();
    // A build tree or an installation beside this library serves as a root too.
    NSString *roots[] = {libraryRoot, ownRoot()};
    for (NSString *candidate : roots) {
        if (!candidate)
            continue;
        NSString *path = [candidate stringByAppendingPathComponent:name];
        if (exists(path)) {
            if (debug)
                fprintf(stderr, "Library path for %s[%s]: %s\n", relativePath, describe(cls),
                        [path UTF8String]);
            return path;
        }
    }
    if (!cls) {
        if (debug)
            fprintf(stderr, "Library path for %s[%s]: %s\n", relativePath, "", "None");
        return nil;
    }
    bool trace = getenv("DYLD_PRINT_LIBRARIES") != nullptr || debug;
    if (trace) {
        fprintf(stderr, "Bad VARNEL_LIBRARY path: %s (%s)\n",
                libraryRoot ? [libraryRoot UTF8String] : "", relativePath);
        fprintf(stderr, "Initializing %s...", relativePath);
        fflush(stderr);
    }
    NSString *path = [[NSBundle bundleForClass:cls] bundlePath];
    if (trace) {
        fprintf(stderr, " (%s)\n", path ? [path UTF8String] : "");
        NSString *dir = [[[path stringByDeletingLastPathComponent]
            stringByDeletingLastPathComponent] stringByAbbreviatingWithTildeInPath];
        const char *dirText = dir ? [dir UTF8String] : "";
        fprintf(stderr, "*** It is a good idea to do:\n");
        fprintf(stderr, "***    defaults write NSGlobalDomain VARNEL_LIBRARY %s\n", dirText);
        fprintf(stderr, "*** or:\n");
        fprintf(stderr, "***    setenv VARNEL_LIBRARY %s\n", dirText);
        if (debug)
            fprintf(stderr, "Bundle path for %s[%s]: %s\n", relativePath, describe(cls),
                    path ? [path UTF8String] : "");
    }
    return path;
}

id znconfig::plist(NSString *directory, NSString *name) {
    if (!directory)
        return nil;
    NSString *base = name ? name : @"Info";
    NSString *path = nil;
    NSString *platforms[] = {@"linux", @"gnustep"};
    for (NSString *platform : platforms) {
        NSString *candidate =
            [NSString stringWithFormat:@"%@/Resources/%@-%@.plist", directory, base, platform];
        if (exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (!path)
        return nil;
    NSData *data = [NSData dataWithContentsOfFile:path];
    if (!data) {
        NSLog(@"string could not be read from '%@'", path);
        return nil;
    }
    // This parser answers nil with a description instead of raising, so
    // the lookup needs no exception guard of the core.
    NSString *error = nil;
    id list = [NSPropertyListSerialization propertyListFromData:data
                                               mutabilityOption:NSPropertyListImmutable
                                                         format:NULL
                                               errorDescription:&error];
    if (!list)
        NSLog(@"received exception while parsing: %@", error);
    return list;
}
