// Framework folders under the library root, and platform information
// property lists.

#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#import <Foundation/Foundation.h>

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

bool settingIsYes(NSDictionary *table, NSString *key) {
    NSString *value = [table objectForKey:key];
    return [value isEqualToString:@"YES"] || [value isEqualToString:@"yes"];
}

const char *describe(Class cls) { return cls ? class_getName(cls) : ""; }

bool exists(NSString *path) { return [[NSFileManager defaultManager] fileExistsAtPath:path]; }

// The folder that holds the core's own Frameworks folder: the core is
// <root>/Frameworks/KelCore.framework/Versions/A/libKelCore.so.
NSString *coreRoot() {
    const char *self = ZNPlat_ObjectPathOfAddress((const void *)&KelCore_Init);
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

struct PlistContext {
    NSString *text;
    id result;
};

void parsePlist(void *context) {
    PlistContext *c = static_cast<PlistContext *>(context);
    c->result = [c->text propertyList];
}

} // namespace

extern "C" ZN_EXPORT id ZNConfig_GetLibraryPath4(const char *relativePath, Class cls) {
    if (!relativePath)
        return nil;
    NSDictionary *table = ZNConfig_GetEnvDict();
    bool debug = settingIsYes(table, @"VARNEL_LIBRARY_DEBUG");
    NSString *name = [NSString stringWithUTF8String:relativePath];
    NSString *root = ZNConfig_GetVarnelLibrary();
    if (root) {
        NSString *path = [root stringByAppendingPathComponent:name];
        if (exists(path)) {
            if (debug)
                fprintf(stderr, "Library path for %s[%s]: %s\n", relativePath, describe(cls), [path UTF8String]);
            return path;
        }
    }
    // A build tree or an installation beside the core serves as a root too.
    if (NSString *beside = coreRoot()) {
        NSString *path = [beside stringByAppendingPathComponent:name];
        if (exists(path)) {
            if (debug)
                fprintf(stderr, "Library path for %s[%s]: %s\n", relativePath, describe(cls), [path UTF8String]);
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
        fprintf(stderr, "Bad VARNEL_LIBRARY path: %s (%s)\n", root ? [root UTF8String] : "", relativePath);
        fprintf(stderr, "Initializing %s...", relativePath);
        fflush(stderr);
    }
    NSString *path = [[NSBundle bundleForClass:cls] bundlePath];
    if (trace) {
        fprintf(stderr, " (%s)\n", path ? [path UTF8String] : "");
        NSString *dir = [[[path stringByDeletingLastPathComponent] stringByDeletingLastPathComponent]
            stringByAbbreviatingWithTildeInPath];
        const char *dirText = dir ? [dir UTF8String] : "";
        fprintf(stderr, "*** It is a good idea to do:\n");
        fprintf(stderr, "***    defaults write NSGlobalDomain VARNEL_LIBRARY %s\n", dirText);
        fprintf(stderr, "*** or:\n");
        fprintf(stderr, "***    setenv VARNEL_LIBRARY %s\n", dirText);
        if (debug)
            fprintf(stderr, "Bundle path for %s[%s]: %s\n", relativePath, describe(cls), path ? [path UTF8String] : "");
    }
    return path;
}

extern "C" ZN_EXPORT id ZNConfig_GetPlist(id directory, id name) {
    if (!directory)
        return nil;
    NSString *base = name ? (NSString *)name : @"Info";
    NSString *path = nil;
    NSString *platforms[] = {@"linux", @"gnustep"};
    for (NSString *platform : platforms) {
        NSString *candidate = [NSString stringWithFormat:@"%@/Resources/%@-%@.plist", directory, base, platform];
        if (exists(candidate)) {
            path = candidate;
            break;
        }
    }
    if (!path)
        return nil;
    NSString *text = [[NSString alloc] initWithContentsOfFile:path];
    if (!text) {
        NSLog(@"string could not be read from '%@'", path);
        return nil;
    }
    PlistContext context = {text, nil};
    id exception = ZNException_Guard(parsePlist, &context);
    [text release];
    if (exception) {
        NSLog(@"received exception while parsing: %@", exception);
        return nil;
    }
    return context.result;
}
