// The bundle scan, library directories and init scripts.  The scan runs
// once per process: every scan scenario runs in a process of its own.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>
#include <KelCore/KelCore.h>
#import <KelCore/ZNInterpLibraryPaths.h>

#include "LogCapture.h"
#include "OwnProcess.h"

#include <algorithm>
#include <string>
#include <vector>

// KelCore keeps its class markers hidden; the linker wants the superclass's
// marker for a subclass compiled here (the runtime links by name).
extern "C" {
extern const char __objc_class_name_ZNInterp;
const char __objc_class_name_ZNInterp = 0;
}

// A stand-in for a bridge's interpreter under the name "Tcl": it records the
// directories it is given and the files it is asked to run; a file whose
// text is "raise" raises.
@interface FXScanInterp : ZNInterp {
  @public
    NSMutableArray *evaluated;
    NSMutableArray *libPath;
}
+ (FXScanInterp *)existingDefault;
@end

static FXScanInterp *defaultInterp;

@implementation FXScanInterp
+ (NSString *)languageName {
    return @"Tcl";
}
+ (NSArray *)sourceFileTypes {
    return [NSArray arrayWithObject:@"tcl"];
}
+ (id)getDefaultInterp {
    if (!defaultInterp)
        defaultInterp = [[self alloc] init];
    return defaultInterp;
}
+ (FXScanInterp *)existingDefault {
    return defaultInterp;
}
- (id)init {
    if ((self = [super init])) {
        evaluated = [[NSMutableArray alloc] init];
        libPath = [[NSMutableArray alloc] init];
        // As a bridge does for every interpreter it creates.
        [self _addAllBundleLibraryPathsLazy];
    }
    return self;
}
- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    (void)interactor, (void)debugger, (void)scope, (void)flags;
    [evaluated addObject:path];
    NSString *text = [NSString stringWithContentsOfFile:path];
    if ([text hasPrefix:@"raise"])
        [NSException raise:NSGenericException format:@"script failed"];
    return nil;
}
- (void)addToLibPath:(NSString *)directory {
    [libPath addObject:directory];
}
@end

// A language whose interpreter names no source file types.
@interface FXTypelessInterp : FXScanInterp
@end
@implementation FXTypelessInterp
+ (NSArray *)sourceFileTypes {
    return [NSArray array];
}
@end

// An interpreter that names no language.
@interface FXNamelessInterp : FXScanInterp
@end
@implementation FXNamelessInterp
+ (NSString *)languageName {
    return nil;
}
@end

namespace {
using Strings = std::vector<std::string>;

NSString *resolved(const std::string &path) {
    return [[NSString stringWithUTF8String:path.c_str()] stringByResolvingSymlinksInPath];
}
// A fixture folder: "First" is First.bundle, "First/Tcl" its Tcl folder.
std::string fixture(const std::string &bundle, const std::string &inside = "") {
    std::string path = std::string(SCAN_FIXTURES) + "/" + bundle + ".bundle";
    if (!inside.empty())
        path += "/Resources/" + inside;
    return [resolved(path) UTF8String];
}
const std::string userTcl = std::string(SCAN_USER_LIBRARY) + "/Tcl";

Strings strings(NSArray *array) {
    Strings out;
    for (NSUInteger i = 0; i < [array count]; i++)
        out.push_back([[[array objectAtIndex:i] description] UTF8String]);
    return out;
}
// Only what comes from the fixtures (the domains may hold more).
Strings fixtureOnly(NSArray *array) {
    Strings out;
    for (const std::string &s : strings(array))
        if (s.rfind(SCAN_FIXTURES, 0) == 0 || s.rfind(SCAN_USER_LIBRARY, 0) == 0)
            out.push_back(s);
    return out;
}
size_t occurrences(const std::string &text, const std::string &needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

NSBundle *bundle(const std::string &name) {
    std::string path = name.find('/') == std::string::npos
                           ? fixture(name)
                           : std::string(SCAN_FIXTURES) + "/" + name;
    return [NSBundle bundleWithPath:[NSString stringWithUTF8String:path.c_str()]];
}

// Starts the core with the given stand-in registered as the Tcl language
// and the given fixture bundles known to the process.
void prepare(Class language, std::initializer_list<const char *> bundles) {
    KelCore_Init();
    [ZNInterp registerLanguageClass:language];
    for (const char *name : bundles)
        ASSERT_NE(bundle(name), nil) << name;
}

FXScanInterp *scannedDefault() {
    FXScanInterp *interp = [FXScanInterp existingDefault];
    EXPECT_NE(interp, nil) << "the scan did not load the language";
    return interp;
}
} // namespace

TEST(LibraryDirectories, StandardFoldersOfTheDomains) {
    KelCore_Init();
    // The language name is standardized; only existing folders count.
    struct {
        NSString *language;
        Strings expected;
    } cases[] = {
        {@"Tcl", {userTcl}},
        {@"KelTcl", {userTcl}},
        {@"tcl", {userTcl}},
        {@"Perl", {}},
    };
    for (auto &c : cases)
        EXPECT_EQ(fixtureOnly([ZNInterp standardLibraryPathsForLanguageName:c.language]),
                  c.expected)
            << [c.language UTF8String];
    Strings libraries = strings([ZNInterp standardLibraryPathsForLanguageName:nil]);
    ASSERT_FALSE(libraries.empty());
    EXPECT_EQ(libraries[0], SCAN_USER_LIBRARY);
}

TEST(LibraryDirectories, BundleFoldersAreResolvedAndCached) {
    KelCore_Init();
    NSBundle *second = bundle("Second");
    // The link leads to First's folder.
    EXPECT_EQ(std::string([[ZNInterp libraryPathForLanguageName:@"Tcl"
                                                       inBundle:second] UTF8String]),
              fixture("First", "Tcl"));
    EXPECT_EQ([ZNInterp libraryPathForLanguageName:@"Perl" inBundle:second], nil);
    EXPECT_EQ([ZNInterp libraryPathForLanguageName:@"Tcl" inBundle:nil], nil);
    EXPECT_EQ(std::string([[ZNInterp libraryPathForLanguageName:nil inBundle:second] UTF8String]),
              std::string(
                  [resolved(std::string(SCAN_FIXTURES) + "/Second.bundle/Resources") UTF8String]));
    // An answer stays what it was for the bundle.
    ZNOpt_LanguageSubdirectoryInBundle = 0;
    EXPECT_EQ([ZNInterp libraryPathForLanguageName:@"Perl" inBundle:second], nil);
}

TEST(BundleScan, SharedFolderAddedOnceAndScriptsRunLoadThenInit) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "First", "Second" });
    [ZNInterp _initBundles];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    const std::string first = fixture("First", "Tcl");
    EXPECT_EQ(fixtureOnly(interp->libPath), (Strings{userTcl, first}));
    EXPECT_EQ(fixtureOnly(interp->evaluated),
              (Strings{userTcl + "/init.tcl", first + "/load.tcl", first + "/init.tcl"}));
    EXPECT_EQ([[ZNInterp interestingBundlesForLanguageName:@"Tcl"] count], 1u);

    // Once per process and once per interpreter.
    [ZNInterp _initBundles];
    [ZNInterp setupForAllBundles];
    [interp addAllBundleLibraryPaths];
    [interp addStandardLibraryPaths];
    EXPECT_EQ([interp->evaluated count], 3u);
}

TEST(BundleScan, RaisingInitScriptIsReportedAndTheNextRuns) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "Raising" });
    LogCapture log;
    [ZNInterp _initBundles];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    const std::string dir = fixture("Raising", "Tcl");
    EXPECT_TRUE(log.contains("error while executing \"" + dir +
                             "/load.tcl\":\nNSGenericException: script failed"))
        << log.text();
    EXPECT_EQ(fixtureOnly(interp->evaluated),
              (Strings{userTcl + "/init.tcl", dir + "/load.tcl", dir + "/init.tcl"}));
    EXPECT_FALSE([interp runScript:@"load"
                       inDirectory:[NSString stringWithUTF8String:dir.c_str()]]);
    EXPECT_TRUE([interp runScript:@"init" inDirectory:[NSString stringWithUTF8String:dir.c_str()]]);
    EXPECT_FALSE([interp runScript:@"missing"
                       inDirectory:[NSString stringWithUTF8String:dir.c_str()]]);
}

TEST(BundleScan, NewInitScriptNameAfterTheScanRunsInLazyInterpreters) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "First" });
    // Made before the scan: it waits, then gets its folders when the scan runs.
    FXScanInterp *early = [[[FXScanInterp alloc] init] autorelease];
    [early _addAllBundleLibraryPathsLazy]; // a second time: still one run per script
    EXPECT_TRUE(fixtureOnly(early->libPath).empty());
    [ZNInterp _initBundles];
    const std::string first = fixture("First", "Tcl");
    EXPECT_EQ(fixtureOnly(early->libPath), (Strings{userTcl, first}));
    FXScanInterp *standard = scannedDefault();
    ASSERT_NE(standard, nil);

    [ZNInterp runInitScriptName:@"extra"];
    for (FXScanInterp *interp : {early, standard})
        EXPECT_EQ(fixtureOnly(interp->evaluated),
                  (Strings{userTcl + "/init.tcl", first + "/load.tcl", first + "/init.tcl",
                           first + "/extra.tcl"}));
    // Known names do nothing.
    [ZNInterp runInitScriptName:@"extra"];
    [ZNInterp runInitScriptName:@"init"];
    EXPECT_EQ([early->evaluated count], 4u);
    EXPECT_EQ(strings([ZNInterp _initScriptNames]), (Strings{"load", "init", "extra"}));
}

TEST(BundleScan, InitScriptNameBeforeTheScanStartsIt) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "First" });
    [ZNInterp runInitScriptName:@"extra"];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    const std::string first = fixture("First", "Tcl");
    EXPECT_EQ(fixtureOnly(interp->evaluated), (Strings{userTcl + "/init.tcl", first + "/load.tcl",
                                                       first + "/init.tcl", first + "/extra.tcl"}));
}

TEST(BundleScan, FoldersAndScriptsOthersCanChangeAreSkipped) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "Open", "OpenFile", "First" });
    LogCapture log;
    [ZNInterp _initBundles];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    const std::string open = std::string(SCAN_FIXTURES) + "/Open.bundle/Resources/Tcl";
    const std::string openFile = fixture("OpenFile", "Tcl");
    const std::string first = fixture("First", "Tcl");

    Strings added = fixtureOnly(interp->libPath);
    EXPECT_EQ(std::count(added.begin(), added.end(), std::string([resolved(open) UTF8String])), 0);
    EXPECT_EQ(std::count(added.begin(), added.end(), openFile), 1);
    Strings run = fixtureOnly(interp->evaluated);
    EXPECT_EQ(std::count(run.begin(), run.end(), openFile + "/load.tcl"), 0);
    EXPECT_EQ(std::count(run.begin(), run.end(), openFile + "/init.tcl"), 1);
    EXPECT_EQ(std::count(run.begin(), run.end(), first + "/load.tcl"), 1);
    // One warning for each, however often they are met.
    EXPECT_EQ(occurrences(log.text(),
                          std::string([resolved(open) UTF8String]) + ": other users can change it"),
              1u)
        << log.text();
    EXPECT_EQ(occurrences(log.text(), openFile + "/load.tcl: other users can change it"), 1u)
        << log.text();
}

TEST(BundleScan, WithoutLanguageSubdirectoriesBundlesLendTheirResources) {
    KEL_TEST_OWN_PROCESS();
    ZNOpt_LanguageSubdirectoryInBundle = 0;
    prepare([FXScanInterp class], { "Plain", "System/Library/Sys.bundle" });
    [ZNInterp _initBundles];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    const std::string plain =
        [resolved(std::string(SCAN_FIXTURES) + "/Plain.bundle/Resources") UTF8String];
    EXPECT_EQ(fixtureOnly(interp->libPath), (Strings{userTcl, plain}));
    EXPECT_EQ(fixtureOnly(interp->evaluated),
              (Strings{userTcl + "/init.tcl", plain + "/load.tcl", plain + "/init.tcl"}));
    // The whole resource folder serves every language; a system bundle none.
    EXPECT_EQ(std::string([[ZNInterp libraryPathForLanguageName:@"Perl"
                                                       inBundle:bundle("Plain")] UTF8String]),
              plain);
    EXPECT_EQ([ZNInterp libraryPathForLanguageName:nil
                                          inBundle:bundle("System/Library/Sys.bundle")],
              nil);
}

TEST(BundleScan, LanguageWithoutSourceFileTypesRunsNoScripts) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXTypelessInterp class], { "First" });
    [ZNInterp _initBundles];
    FXScanInterp *interp = scannedDefault();
    ASSERT_NE(interp, nil);
    EXPECT_EQ(fixtureOnly(interp->libPath), (Strings{userTcl, fixture("First", "Tcl")}));
    EXPECT_TRUE(fixtureOnly(interp->evaluated).empty());
    EXPECT_FALSE([interp
          runScript:@"load"
        inDirectory:[NSString stringWithUTF8String:fixture("First", "Tcl").c_str()]]);
}

TEST(BundleScan, InterpreterWithoutLanguageTakesNoFolders) {
    KEL_TEST_OWN_PROCESS();
    ZNOpt_LanguageSubdirectoryInBundle = 0;
    prepare([FXScanInterp class], { "Plain" });
    FXNamelessInterp *interp = [[[FXNamelessInterp alloc] init] autorelease];
    [interp addAllBundleLibraryPaths];
    [interp runScriptName:@"load"];
    // Not the Library folders nor every bundle's resources.
    EXPECT_EQ([interp->libPath count], 0u);
    EXPECT_EQ([interp->evaluated count], 0u);
}

TEST(BundleScan, FirstBundleLoadStartsTheScanAndLaterBundlesAreFollowed) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "Plain" });
    FXScanInterp *early = [[[FXScanInterp alloc] init] autorelease];
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center postNotificationName:NSBundleDidLoadNotification object:bundle("Plain")];
    // The scan ran, but nothing asked for Tcl yet: no load script anywhere.
    EXPECT_EQ(fixtureOnly(early->libPath), (Strings{userTcl}));
    EXPECT_EQ([FXScanInterp existingDefault], nil);

    NSBundle *late = bundle("Late");
    [center postNotificationName:NSBundleDidLoadNotification object:late];
    const std::string dir = fixture("Late", "Tcl");
    const Strings expected{userTcl + "/init.tcl", dir + "/load.tcl", dir + "/init.tcl"};
    EXPECT_EQ(fixtureOnly(early->libPath), (Strings{userTcl, dir}));
    EXPECT_EQ(fixtureOnly(early->evaluated), expected);
    // Its load script asked for the language: the default interpreter came.
    FXScanInterp *standard = scannedDefault();
    ASSERT_NE(standard, nil);
    EXPECT_EQ(fixtureOnly(standard->evaluated), expected);
}

TEST(BundleScan, CFunFileOfABundleIsRegistered) {
    KEL_TEST_OWN_PROCESS();
    prepare([FXScanInterp class], { "First" });
    EXPECT_EQ(ZNCFun_Lookup("FXScanAnswer", 0, nullptr), nullptr);
    [ZNInterp _initBundles];
    ZNCFunEntry *entry = ZNCFun_Lookup("FXScanAnswer", 0, nullptr);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, ZNCFUN_CONSTANT);
    // The system's own framework folders are left out.
    [ZNInterp addCFunPath:@SCAN_FIXTURES "/Frameworks/KelFake.framework" name:@"KelFake"];
    EXPECT_EQ(ZNCFun_Lookup("FXScanHidden", 0, nullptr), nullptr);
    [ZNInterp addCFunPath:@SCAN_FIXTURES "/Frameworks/KelFake.framework/Plain" name:@"KelFake"];
    EXPECT_NE(ZNCFun_Lookup("FXScanShown", 0, nullptr), nullptr);
}
