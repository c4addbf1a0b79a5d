// Loading a language, the AppKit integration or the object browser by name:
// the framework "Kel<name>.framework" under the library root, beside the
// core's own framework, or in GNUstep's Local Frameworks folder.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNConfig.h>
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

namespace {
void tracePath(NSString *name, NSString *path) {
    if (ZN_TRACING && ZNOpt_Verbose)
        ZNTraceLog("Path for %s: %s", [[name description] UTF8String],
                   [[path description] UTF8String]);
}

NSString *localFrameworksFolder() {
    NSArray *folders =
        NSSearchPathForDirectoriesInDomains(GSFrameworksDirectory, NSLocalDomainMask, YES);
    return [folders count] ? [folders objectAtIndex:0] : nil;
}

// Steps 2 and 3 of loading: the bundle at the framework path, its code loaded.
NSBundle *loadFramework(NSString *path) {
    if (ZN_TRACING)
        ZNTraceLog("Loading framework %s", [path UTF8String]);
    NSBundle *bundle = [NSBundle bundleWithPath:path];
    if (!bundle) {
        if (ZN_TRACING)
            ZNTraceLog("  ... failed!");
        return nil;
    }
    [bundle principalClass];
    return bundle;
}

// Loads the framework of a subsystem that the core reaches only by name.
BOOL loadSubsystem(NSString *name, const char *presentClass, const char *principalClass) {
    if (!objc_lookUpClass(presentClass)) {
        NSString *path = [ZNInterp frameworkPathForLanguage:name];
        if (!path || !loadFramework(path))
            return NO;
    }
    [(id)objc_lookUpClass(principalClass) class];
    return YES;
}
} // namespace

@implementation ZNInterp (Loading)

+ (NSString *)frameworkPathForLanguage:(NSString *)name {
    NSString *relative = [NSString stringWithFormat:@"Frameworks/Kel%@.framework", name];
    NSString *path = ZNConfig_LibraryPath([relative UTF8String], Nil);
    tracePath(name, path);
    if (path)
        return path;

    NSString *core = ZNConfig_LibraryPath("Frameworks/KelCore.framework", [ZNInterp class]);
    ZNAssert(core != nil);
    NSMutableArray *candidates = [NSMutableArray array];
    if (core)
        [candidates addObject:[core stringByDeletingLastPathComponent]];
    if (NSString *local = localFrameworksFolder())
        [candidates addObject:local];

    NSFileManager *files = [NSFileManager defaultManager];
    NSUInteger count = [candidates count];
    for (NSUInteger i = 0; i < count; i++) {
        path =
            [NSString stringWithFormat:@"%@/Kel%@.framework", [candidates objectAtIndex:i], name];
        tracePath(name, path);
        if ([files fileExistsAtPath:path])
            return path;
    }
    return nil;
}

+ (BOOL)loadLanguageName:(NSString *)name {
    NSString *language = [self standardizeLanguageName:name];
    if (!language)
        return NO;
    if ([[self allLoadedLanguages] objectForKey:language])
        return YES;

    NSString *path = [self frameworkPathForLanguage:language];
    if (!path || !loadFramework(path))
        return NO;

    NSString *className = [self interpClassNameForLanguageName:language];
    [NSClassFromString(className) class]; // its +initialize registers it
    Class cls = [[self allLoadedLanguages] objectForKey:language];
    if (!cls)
        cls = NSClassFromString(className);
    if (!cls) {
        ZNLogFunction("Framework %s loaded, but could not get class %s", [path UTF8String],
                      [className UTF8String]);
        return NO;
    }
    if (![(id)cls getDefaultInterp]) {
        ZNLogFunction("Load %s; could not get default interpreter!", [language UTF8String]);
        return NO;
    }
    [(id)cls performSelector:@selector(initApplication)];
    return YES;
}

+ (BOOL)loadAppKit {
    return loadSubsystem(@"AppKit", "ZNApplication", "ZNKelAppKit");
}

+ (BOOL)loadBrowser {
    KelCore_Init();
    return loadSubsystem(@"Browser", "ZNKelBrowser", "ZNKelBrowser");
}

@end
