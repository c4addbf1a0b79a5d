// Library directories: where a language's folders are, the once-per-process
// scan of the Library folders and bundles, and adding the folders to one
// interpreter with their init scripts.
#import <KelCore/ZNInterpLibraryPaths.h>

#import <Foundation/Foundation.h>

#include <KelCore/ZNCFun.h>
#include <KelCore/ZNCategory.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#import <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>

#import "bundles/ZNBundleScan.h"
#include "ZNPlatformTrust.h"

#include <set>
#include <string>

NSString *ZNInterpLoadAllBundlesNotification = @"ZNInterpLoadAllBundlesNotification";
NSString *ZNInterpRunInitScriptNotification = @"ZNInterpRunInitScriptNotification";

namespace {
NSMutableArray *initScriptNames;
bool bundlesInitialised;
bool standardPathsDone;
bool allBundlesDone;
NSMutableArray *languagesToLoad;
NSMutableDictionary *bundlesSeen; // resource directory -> bundle

// Observed by +[ZNInterp initialize]; compared by name, so AppKit need not be loaded.
NSString *const kWillFinishLaunching = @"NSApplicationWillFinishLaunchingNotification";

void queueLanguage(NSString *language) {
    if (!languagesToLoad)
        languagesToLoad = [[NSMutableArray alloc] init];
    if (![languagesToLoad containsObject:language])
        [languagesToLoad addObject:language];
}

NSString *loadScriptPath(NSString *directory, NSString *extension) {
    return [directory
        stringByAppendingPathComponent:[NSString stringWithFormat:@"%@.%@", @"load", extension]];
}

bool fileExists(NSString *path) { return [[NSFileManager defaultManager] fileExistsAtPath:path]; }

bool containsText(NSString *path, NSString *text) {
    return [path rangeOfString:text].location != NSNotFound;
}

// Queues every language whose folders `directoriesOf(language)` hold a load script.
template <class F> void queueLanguagesWithLoadScripts(F directoriesOf) {
    NSDictionary *languages = [ZNInterp languageNamesForDefaultLanguageExtensions];
    NSEnumerator *e = [languages keyEnumerator];
    while (NSString *extension = [e nextObject]) {
        NSString *language = [languages objectForKey:extension];
        NSArray *directories = directoriesOf(language);
        for (NSUInteger i = 0; i < [directories count]; i++)
            if (fileExists(loadScriptPath([directories objectAtIndex:i], extension))) {
                queueLanguage(language);
                break;
            }
    }
}

const char *describedText(id object) {
    return object ? [[object description] UTF8String] : "(nil)";
}

// Reports what a script raised: an NSException by name and reason, any
// other object by its class and description.
void reportScriptFailure(NSString *path, id raised) {
    NSString *name, *reason;
    if ([raised isKindOfClass:[NSException class]]) {
        name = [(NSException *)raised name];
        reason = [(NSException *)raised reason];
    } else {
        name = NSStringFromClass([raised class]);
        reason = [raised description];
    }
    ZNLogFunction("error while executing \"%s\":\n%s: %s\n", [path UTF8String], describedText(name),
                  describedText(reason));
}

// The loaded bundles and frameworks, each once.
NSArray *loadedBundles() {
    NSMutableArray *all = [NSMutableArray arrayWithArray:[NSBundle allBundles]];
    NSArray *frameworks = [NSBundle allFrameworks];
    for (NSUInteger i = 0; i < [frameworks count]; i++)
        if ([all indexOfObjectIdenticalTo:[frameworks objectAtIndex:i]] == NSNotFound)
            [all addObject:[frameworks objectAtIndex:i]];
    return all;
}

// Whether a library folder or script file may be used: it exists and no
// other user can change it.  Anything else others can change is refused
// with a warning, once per path.
bool trusted(NSString *path) {
    int trust = ZNPlat_PathTrust([path fileSystemRepresentation]);
    if (trust == ZNPLAT_TRUST_OK)
        return true;
    if (trust == ZNPLAT_TRUST_OTHERS) {
        static std::set<std::string> warned;
        if (warned.insert([path UTF8String]).second)
            ZNWarning("skipping %s: other users can change it", [path UTF8String]);
    }
    return false;
}
} // namespace

@implementation ZNInterp (LibraryPaths)

+ (NSMutableArray *)_initScriptNames {
    if (!initScriptNames)
        initScriptNames = [[NSMutableArray alloc] initWithObjects:@"load", @"init", nil];
    return initScriptNames;
}

+ (void)addInitScriptName:(NSString *)name {
    if (name && ![[ZNInterp _initScriptNames] containsObject:name])
        [[ZNInterp _initScriptNames] addObject:name];
}

+ (void)runInitScriptName:(NSString *)name {
    ZNAssert(name != nil);
    if (!name)
        return;
    if (!bundlesInitialised) {
        [ZNInterp addInitScriptName:name];
        [ZNInterp _initBundles];
        return;
    }
    if ([[ZNInterp _initScriptNames] containsObject:name])
        return;
    [ZNInterp addInitScriptName:name];
    NSDictionary *info = [NSDictionary dictionaryWithObject:name forKey:@"Name"];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRunInitScriptNotification
                                                        object:[ZNInterp class]
                                                      userInfo:info];
}

+ (NSString *)libraryPathForLanguageName:(NSString *)language inBundle:(NSBundle *)bundle {
    if (!bundle)
        return nil;
    id nilObject = [ZNNil sharedNil];
    if (language) {
        id cached = ZNBundleCache_Get(bundle, language);
        if (cached)
            return cached == nilObject ? nil : cached;
    }
    NSString *path =
        language ? [bundle pathForResource:language ofType:@""] : [bundle resourcePath];
    if ((!path || !language) && !ZNOpt_LanguageSubdirectoryInBundle) {
        path = [bundle resourcePath];
        if (containsText(path, @"System/Library") || containsText(path, @"System/Developer"))
            path = nil;
    }
    if (path) {
        if (![path isAbsolutePath])
            path = [[[NSFileManager defaultManager] currentDirectoryPath]
                stringByAppendingPathComponent:path];
        // Resolving links lets two bundles that share a folder name it alike.
        path = [path stringByResolvingSymlinksInPath];
    }
    if (!language)
        return path;
    BOOL isDirectory = NO;
    if (path && !([[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&isDirectory] &&
                  isDirectory && trusted(path)))
        path = nil;
    ZNBundleCache_Set(bundle, language, path ? (id)path : nilObject);
    return path;
}

+ (NSArray *)interestingBundlesForLanguageName:(NSString *)language {
    NSMutableArray *result = [NSMutableArray array];
    NSMutableSet *directories = [NSMutableSet set];
    NSArray *bundles = loadedBundles();
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSBundle *bundle = [bundles objectAtIndex:i];
        NSString *directory = [ZNInterp libraryPathForLanguageName:language inBundle:bundle];
        if (directory && ![directories containsObject:directory]) {
            [directories addObject:directory];
            [result addObject:bundle];
        }
    }
    return result;
}

+ (NSArray *)standardLibraryPathsForLanguageName:(NSString *)language {
    NSString *folder = nil;
    if (language) {
        // Names that are no language ("CFun") name their folders as given.
        folder = [ZNInterp standardizeLanguageName:language];
        if (!folder)
            folder = language;
    }
    NSMutableArray *result = [NSMutableArray array];
    NSArray *libraries =
        NSSearchPathForDirectoriesInDomains(NSLibraryDirectory, NSAllDomainsMask, YES);
    for (NSUInteger i = 0; i < [libraries count]; i++) {
        NSString *path = [libraries objectAtIndex:i];
        if (folder)
            path = [path stringByAppendingPathComponent:folder];
        BOOL isDirectory = NO;
        if ([[NSFileManager defaultManager] fileExistsAtPath:path isDirectory:&isDirectory] &&
            isDirectory && trusted(path) && ![result containsObject:path])
            [result addObject:path];
    }
    return result;
}

+ (void)addCFunPath:(NSString *)directory name:(NSString *)name {
    if (!directory || !name)
        return;
    if (containsText(directory, @"Frameworks/Kel") &&
        [[directory pathExtension] isEqualToString:@"framework"])
        return;
    ZNCFun_AddPath([name UTF8String], [directory fileSystemRepresentation]);
}

+ (void)_setupForBundle:(NSBundle *)bundle {
    if (!bundle || ![bundle isKindOfClass:[NSBundle class]])
        return;
    NSString *directory = [ZNInterp libraryPathForLanguageName:nil inBundle:bundle];
    if (!directory || [bundlesSeen objectForKey:directory])
        return;
    if (!bundlesSeen)
        bundlesSeen = [[NSMutableDictionary alloc] init];
    [bundlesSeen setObject:bundle forKey:directory];

    NSString *name = [[[bundle bundlePath] lastPathComponent] stringByDeletingPathExtension];
    NSString *cfun = [bundle pathForResource:name ofType:@"cfun"];
    if (cfun)
        [ZNInterp addCFunPath:[cfun stringByDeletingLastPathComponent] name:name];

    queueLanguagesWithLoadScripts([bundle](NSString *language) -> NSArray * {
        NSString *path = [ZNInterp libraryPathForLanguageName:language inBundle:bundle];
        return path ? [NSArray arrayWithObject:path] : nil;
    });
}

+ (void)setupForBundle:(NSBundle *)bundle {
    [ZNInterp setupForAllBundles];
    [ZNInterp _setupForBundle:bundle];
    [ZNInterp _loadLanguages];
}

+ (void)_bundleDidLoadNotification:(NSNotification *)notification {
    [ZNInterp _bundleDidLoad];
    [ZNInterp _setupForBundle:[notification object]];
    [ZNInterp _loadLanguages];
}

+ (void)setupForStandardLibraryPaths {
    if (standardPathsDone)
        return;
    standardPathsDone = true;
    queueLanguagesWithLoadScripts(
        [](NSString *language) { return [ZNInterp standardLibraryPathsForLanguageName:language]; });
}

+ (void)setupForAllBundles {
    if (!bundlesInitialised)
        [ZNInterp _initBundles]; // which comes back here
    if (allBundlesDone)
        return;
    allBundlesDone = true;
    if (ZN_TRACING)
        ZNTraceLog("Adding all bundle CFun paths");
    [ZNInterp setupForStandardLibraryPaths];
    NSArray *bundles = loadedBundles();
    for (NSUInteger i = 0; i < [bundles count]; i++)
        [ZNInterp _setupForBundle:[bundles objectAtIndex:i]];
    [[NSNotificationCenter defaultCenter] addObserver:[ZNInterp class]
                                             selector:@selector(_bundleDidLoadNotification:)
                                                 name:NSBundleDidLoadNotification
                                               object:nil];
    [ZNInterp _loadLanguages];
}

+ (void)_initBundles {
    if (bundlesInitialised)
        return;
    bundlesInitialised = true;
    if ([NSBundle superclass] != [NSObject class])
        ZNWarning("Someone is posing as NSBundle!");
    [ZNInterp _bundleDidLoad];
    if (ZN_TRACING)
        ZNTraceLog("Initing all bundles");
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center removeObserver:[ZNInterp class] name:kWillFinishLaunching object:nil];
    [center removeObserver:[ZNInterp class] name:NSBundleDidLoadNotification object:nil];
    [ZNInterp setupForAllBundles];
    [center postNotificationName:ZNInterpLoadAllBundlesNotification object:[ZNInterp class]];
}

+ (void)_loadLanguages {
    // Loading a framework can load further bundles, which queue languages
    // in turn: read the queue afresh each time.
    while ([languagesToLoad count]) {
        NSString *name = [[[languagesToLoad lastObject] retain] autorelease];
        [languagesToLoad removeLastObject];
        ZNDebugLog("LOADING %s", [name UTF8String]);
        if (![ZNInterp loadLanguageName:name]) {
            ZNLog("Could not load Kel%s framework", [name UTF8String]);
            continue;
        }
        Class cls = [ZNInterp getClassForLanguageName:name];
        ZNAssert(cls != Nil);
        if (!cls)
            continue;
        ZNInterp *interp = [cls getDefaultInterp];
        if (!interp) {
            ZNLog("Could not get default interpreter for %s", [name UTF8String]);
            continue;
        }
        [interp addStandardLibraryPaths];
    }
}

+ (void)_bundleDidLoad {
    ZNSelMap_Invalidate();
    ZNProtocol_Invalidate();
}

// ---- Adding directories to one interpreter ----
- (BOOL)runScript:(NSString *)name inDirectory:(NSString *)directory {
    NSArray *types = [self sourceFileTypes];
    if (![types count] || !name || !directory)
        return NO;
    NSString *file = [NSString stringWithFormat:@"%@.%@", name, [types objectAtIndex:0]];
    NSString *path = [directory stringByAppendingPathComponent:file];
    if (![[NSFileManager defaultManager] fileExistsAtPath:path] || !trusted(path))
        return NO;
    if (ZN_TRACING)
        ZNTraceLog("Executing %s", [path UTF8String]);
    id raised = ZNGuard(
        [&] { [self evaluateFile:path interactor:nil debugger:nil scope:nil otherFlags:0]; });
    if (raised)
        reportScriptFailure(path, raised);
    return raised == nil;
}

- (void)runInitScriptsInDirectory:(NSString *)directory {
    // A script may add names while the list is walked.
    NSArray *names = [NSArray arrayWithArray:[ZNInterp _initScriptNames]];
    for (NSUInteger i = 0; i < [names count]; i++)
        [self runScript:[names objectAtIndex:i] inDirectory:directory];
}

// Enters one library directory unless the interpreter has it already.
- (void)_addLibraryDirectory:(NSString *)directory from:(id)source {
    if (!directory || [_map objectForKey:directory])
        return;
    [_map setObject:source forKey:directory];
    [self addToLibPath:directory];
    [self runInitScriptsInDirectory:directory];
}

- (void)_addBundleDirectory:(NSBundle *)bundle {
    // Without a language a bundle's whole resource folder would be taken.
    NSString *language = [self languageName];
    NSString *directory =
        language ? [ZNInterp libraryPathForLanguageName:language inBundle:bundle] : nil;
    if (!directory || [_map objectForKey:directory])
        return;
    ZNDebugLog("%s bundle: %s", [language UTF8String], [directory UTF8String]);
    [self _addLibraryDirectory:directory from:bundle];
}

- (void)setupForBundle:(NSBundle *)bundle {
    ZNAssert([bundle isKindOfClass:[NSBundle class]]);
    if ([bundle isKindOfClass:[NSBundle class]])
        [self _addBundleDirectory:bundle];
}

- (void)_bundleDidLoadNotification:(NSNotification *)notification {
    [self setupForBundle:[notification object]];
}

- (void)addStandardLibraryPaths {
    if (_iflags & ZNInterpFlagStandardPaths)
        return;
    _iflags |= ZNInterpFlagStandardPaths;
    if (ZN_TRACING)
        ZNTraceLog("Adding std library paths for %s", ZNId_Name(self));
    NSString *language = [self languageName];
    NSArray *directories = language ? [ZNInterp standardLibraryPathsForLanguageName:language] : nil;
    for (NSUInteger i = 0; i < [directories count]; i++)
        [self _addLibraryDirectory:[directories objectAtIndex:i]
                              from:[directories objectAtIndex:i]];
}

- (void)addAllBundleLibraryPaths {
    if (_iflags & ZNInterpFlagAllBundlePaths)
        return;
    // Set first: the scan started here tells lazily registered interpreters,
    // this one among them, to come back.
    _iflags |= ZNInterpFlagAllBundlePaths;
    if (!bundlesInitialised)
        [ZNInterp _initBundles];
    if (ZN_TRACING)
        ZNTraceLog("Adding all bundle library paths for %s", ZNId_Name(self));
    [self addStandardLibraryPaths];
    NSArray *bundles = loadedBundles();
    for (NSUInteger i = 0; i < [bundles count]; i++)
        [self _addBundleDirectory:[bundles objectAtIndex:i]];
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_bundleDidLoadNotification:)
                                                 name:NSBundleDidLoadNotification
                                               object:nil];
}

- (void)_addAllBundleLibraryPathsLazy {
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    // A second call must not double the observations (and the script runs).
    [center removeObserver:self name:ZNInterpLoadAllBundlesNotification object:[ZNInterp class]];
    [center removeObserver:self name:ZNInterpRunInitScriptNotification object:[ZNInterp class]];
    if (bundlesInitialised)
        [self addAllBundleLibraryPaths];
    else
        [center addObserver:self
                   selector:@selector(_addAllBundlesNotification:)
                       name:ZNInterpLoadAllBundlesNotification
                     object:[ZNInterp class]];
    [center addObserver:self
               selector:@selector(_runInitScriptNotification:)
                   name:ZNInterpRunInitScriptNotification
                 object:[ZNInterp class]];
}

- (void)runScriptName:(NSString *)name {
    if (!name)
        return;
    ZNAssert([name isKindOfClass:[NSString class]]);
    if (![name isKindOfClass:[NSString class]])
        return;
    [self addAllBundleLibraryPaths];
    NSString *language = [self languageName];
    if (!language)
        return;
    [self _mapDirectories:[ZNInterp standardLibraryPathsForLanguageName:language]
                 selector:@selector(runScript:inDirectory:)
                 argument:name];
    [self _mapBundles:[ZNInterp interestingBundlesForLanguageName:language]
             selector:@selector(runScript:inDirectory:)
             argument:name];
}

- (void)_mapDirectories:(NSArray *)directories selector:(SEL)selector argument:(id)argument {
    for (NSUInteger i = 0; i < [directories count]; i++)
        [self performSelector:selector
                   withObject:argument
                   withObject:[directories objectAtIndex:i]];
}

- (void)_mapBundles:(NSArray *)bundles selector:(SEL)selector argument:(id)argument {
    NSString *language = [self languageName];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSString *directory = [ZNInterp libraryPathForLanguageName:language
                                                          inBundle:[bundles objectAtIndex:i]];
        if (directory)
            [self performSelector:selector withObject:argument withObject:directory];
    }
}

- (void)_runInitScriptNotification:(NSNotification *)notification {
    NSString *name = [[notification userInfo] objectForKey:@"Name"];
    ZNAssert(name != nil);
    [self runScriptName:name];
}

- (void)_addAllBundlesNotification:(NSNotification *)notification {
    (void)notification;
    [self addAllBundleLibraryPaths];
}

@end
