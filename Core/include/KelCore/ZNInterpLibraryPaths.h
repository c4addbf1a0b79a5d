/*
 * Library directories and init scripts of the interpreters.
 *
 * Every language has library directories: the folder named like the
 * language in each Library folder of GNUstep's domains, and one inside each
 * loaded bundle.  A directory added to an interpreter goes on its search
 * path and runs its init scripts ("load", then "init", then any name added
 * later).  Once per process the class scans the Library folders and every
 * loaded bundle (and then every bundle loaded later) for .cfun files and
 * for languages that want to be loaded (a "load" script in their folder).
 *
 * A library folder that users other than its owner can write (group- or
 * world-writable, or owned by someone other than this user or root) is
 * skipped with a warning, and so is such a script file: anyone who can
 * write there could run code in every process.
 */
#ifndef KELCORE_ZNINTERPLIBRARYPATHS_H
#define KELCORE_ZNINTERPLIBRARYPATHS_H

#include <KelCore/ZNDefs.h>
#import <KelCore/ZNInterp.h>

@class NSArray, NSBundle, NSMutableArray, NSNotification, NSString;

ZN_BEGIN_DECLS

/* Posted with object the class ZNInterp when the bundle scan has run. */
ZN_EXPORT extern NSString *ZNInterpLoadAllBundlesNotification;
/* Posted with object the class ZNInterp and user info {"Name": script name}. */
ZN_EXPORT extern NSString *ZNInterpRunInitScriptNotification;

ZN_END_DECLS

@interface ZNInterp (LibraryPaths)

/* The init script names, "load" and "init" first; names are only appended. */
+ (NSMutableArray *)_initScriptNames;
/* Appends a name not yet present; nil is ignored. */
+ (void)addInitScriptName:(NSString *)name;
/*
 * Before the scan: appends the name and runs the scan.  After it: a new
 * name is appended and run by every interpreter that registered lazily; a
 * known name does nothing.
 */
+ (void)runInitScriptName:(NSString *)name;

/*
 * The bundle's directory for a language (its resource folder named like
 * the language), or with a nil language the bundle's resource folder; an
 * absolute path with symbolic links resolved, or nil.  Answers for a
 * language are cached per bundle.
 */
+ (NSString *)libraryPathForLanguageName:(NSString *)language inBundle:(NSBundle *)bundle;
/* Loaded bundles with a directory for the language, one per distinct directory. */
+ (NSArray *)interestingBundlesForLanguageName:(NSString *)language;
/* The existing "<Library>/<language>" folders of all domains; with nil the Library folders. */
+ (NSArray *)standardLibraryPathsForLanguageName:(NSString *)language;
/*
 * Registers <directory>/<name>.cfun with the C-function registry, unless
 * the directory is one of the system's own framework folders.
 */
+ (void)addCFunPath:(NSString *)directory name:(NSString *)name;

+ (void)_setupForBundle:(NSBundle *)bundle;
+ (void)setupForBundle:(NSBundle *)bundle;
+ (void)_bundleDidLoadNotification:(NSNotification *)notification;
+ (void)setupForStandardLibraryPaths;
+ (void)setupForAllBundles;
/* The bundle scan; once per process. */
+ (void)_initBundles;
/* Loads the queued languages and lets each default interpreter add its standard directories. */
+ (void)_loadLanguages;
/* Marks the selector and protocol collections stale. */
+ (void)_bundleDidLoad;

/* YES when the script ran without raising; a raised exception is logged. */
- (BOOL)runScript:(NSString *)name inDirectory:(NSString *)directory;
- (void)runInitScriptsInDirectory:(NSString *)directory;

- (void)setupForBundle:(NSBundle *)bundle;
- (void)_bundleDidLoadNotification:(NSNotification *)notification;
- (void)addStandardLibraryPaths;
- (void)addAllBundleLibraryPaths;
/* Sent by a bridge for each interpreter it creates. */
- (void)_addAllBundleLibraryPathsLazy;
- (void)runScriptName:(NSString *)name;

/* Sends selector with the argument and each directory (of each bundle) in turn. */
- (void)_mapDirectories:(NSArray *)directories selector:(SEL)selector argument:(id)argument;
- (void)_mapBundles:(NSArray *)bundles selector:(SEL)selector argument:(id)argument;

- (void)_runInitScriptNotification:(NSNotification *)notification;
- (void)_addAllBundlesNotification:(NSNotification *)notification;

@end

#endif
