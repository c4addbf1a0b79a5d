// Loading language frameworks by name, from a library root of fake
// language frameworks (see fixtures/interp.cmake).
#include "InterpTestSupport.h"
#include "LogCapture.h"
#include "OwnProcess.h"
#import <KelCore/ZNInterp.h>

#include <objc/runtime.h>

#include <stdlib.h>

// Answered by the fake classes.
@interface NSObject (InterpLoadProbe)
+ (int)initApplicationCount;
+ (int)initializeCount;
@end

namespace {
NSString *fakeFramework(const char *name) {
    return
        [NSString stringWithFormat:@"%s/Frameworks/Kel%s.framework", KEL_INTERP_TEST_LIBROOT, name];
}

class InterpLoad : public testing::Test {
  protected:
    // The settings are read once: the root is there before the first reading.
    void SetUp() override {
        setenv("VARNEL_LIBRARY", KEL_INTERP_TEST_LIBROOT, 1);
        KelCore_Init();
    }
};

// A framework loads once per process, and loading a file's language may
// load it first.
TEST_F(InterpLoad, LoadsALanguageByNameOnce) {
    KEL_TEST_OWN_PROCESS();
    EXPECT_EQ([ZNInterp getClassForLanguage:"KelPerl"], Nil);
    EXPECT_TRUE([ZNInterp loadLanguageName:@"KelPerl"]);
    Class cls = [ZNInterp getClassForLanguage:"KelPerl"];
    ASSERT_NE(cls, Nil);
    EXPECT_STREQ(class_getName(cls), "ZNKelPerlInterp");
    EXPECT_EQ([(id)cls initApplicationCount], 1);

    EXPECT_TRUE([ZNInterp loadLanguageName:@"perl"]);
    EXPECT_EQ([(id)cls initApplicationCount], 1);
    EXPECT_EQ([ZNInterp getDefaultInterpForLanguageName:@"pl"], [(id)cls getDefaultInterp]);
}

TEST_F(InterpLoad, EvalFileLoadsTheLanguageOfTheExtension) {
    NSString *script = testFile("run.pl", @"1;");
    EXPECT_EQ(str([ZNInterp evalFile:script]), "evaluated " + str(script));
}

TEST_F(InterpLoad, FrameworkWithoutItsClass) {
    LogCapture log;
    EXPECT_FALSE([ZNInterp loadLanguageName:@"python"]);
    EXPECT_TRUE(log.contains("Framework " + str(fakeFramework("Py")) +
                             " loaded, but could not get class ZNKelPyInterp"))
        << log.text();
    EXPECT_EQ(raised([] { [ZNInterp getDefaultInterpForLanguageName:@"py"]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("could not load KelPy framework")));
}

TEST_F(InterpLoad, ClassWithoutDefaultInterpreter) {
    LogCapture log;
    EXPECT_FALSE([ZNInterp loadLanguageName:@"tcl"]);
    EXPECT_TRUE(log.contains("Load Tcl; could not get default interpreter!")) << log.text();
}

TEST_F(InterpLoad, ClassThatNeverRegisters) {
    EXPECT_EQ(raised([] { [ZNInterp getDefaultInterpForLanguageName:@"WebScript"]; }),
              std::make_pair(std::string("NSInternalInconsistencyException"),
                             std::string("no interpreter class for WebScript")));
}

TEST_F(InterpLoad, AppKitAndBrowserByName) {
    EXPECT_EQ(objc_lookUpClass("ZNKelAppKit"), Nil);
    EXPECT_TRUE([ZNInterp loadAppKit]);
    Class appKit = objc_lookUpClass("ZNKelAppKit");
    ASSERT_NE(appKit, Nil);
    EXPECT_EQ([(id)appKit initializeCount], 1);

    EXPECT_TRUE([ZNInterp loadBrowser]);
    EXPECT_TRUE([ZNInterp loadBrowser]);
    Class browser = objc_lookUpClass("ZNKelBrowser");
    ASSERT_NE(browser, Nil);
    EXPECT_EQ([(id)browser initializeCount], 1);
}

TEST_F(InterpLoad, LibraryRootWinsOverBesideTheCore) {
    NSFileManager *files = [NSFileManager defaultManager];
    NSString *beside =
        [NSString stringWithFormat:@"%s/KelInterpProbe.framework", KEL_FRAMEWORKS_DIR];
    ASSERT_TRUE([files fileExistsAtPath:beside]);
    EXPECT_EQ(str([ZNInterp frameworkPathForLanguage:@"InterpProbe"]),
              str(fakeFramework("InterpProbe")));
    // Not under the root: the core's own folder.
    EXPECT_EQ(str([ZNInterp frameworkPathForLanguage:@"Core"]),
              str([NSString stringWithFormat:@"%s/KelCore.framework", KEL_FRAMEWORKS_DIR]));
}
} // namespace
