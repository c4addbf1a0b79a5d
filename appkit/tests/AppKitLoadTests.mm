// Loading the AppKit integration by name: the test links only the core.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include "OwnProcess.h"
#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>

#include <dlfcn.h>
#include <objc/runtime.h>

namespace {
typedef void (*InitFunction)(void);

TEST(AppKitLoad, LoadsByNameAndSetsTheApplicationVariable) {
    KEL_TEST_OWN_PROCESS();
    KelCore_Init();
    EXPECT_EQ(objc_lookUpClass("ZNApplication"), Nil);
    EXPECT_EQ(ZNKelSys_AppVariable(), nullptr);

    ASSERT_TRUE([ZNInterp loadAppKit]);
    ASSERT_NE(objc_lookUpClass("ZNApplication"), Nil);
    void *appVariable = dlsym(RTLD_DEFAULT, "NSApp");
    ASSERT_NE(appVariable, nullptr);
    EXPECT_EQ(ZNKelSys_AppVariable(), appVariable);
    EXPECT_EQ(*static_cast<id *>(appVariable), nil);

    // The framework answers for its classes, and the load is not repeated.
    NSBundle *bundle = [NSBundle bundleForClass:objc_lookUpClass("ZNKelAppKit")];
    EXPECT_TRUE([[bundle bundlePath] hasSuffix:@"Frameworks/KelAppKit.framework"])
        << [[bundle bundlePath] UTF8String];
    EXPECT_TRUE([ZNInterp loadAppKit]);

    // Start-up has run; later calls change nothing.
    InitFunction init = reinterpret_cast<InitFunction>(dlsym(RTLD_DEFAULT, "KelAppKit_Init"));
    ASSERT_NE(init, nullptr);
    ZNKelSys_AppPointer = nullptr;
    init();
    EXPECT_EQ(ZNKelSys_AppVariable(), nullptr);
    ZNKelSys_AppPointer = appVariable;
}

TEST(AppKitLoad, VersionFunctionsAndData) {
    ASSERT_TRUE([ZNInterp loadAppKit]);
    typedef const char *(*TextFunction)(void);
    TextFunction name =
        reinterpret_cast<TextFunction>(dlsym(RTLD_DEFAULT, "KelAppKit_VersionName"));
    TextFunction date = reinterpret_cast<TextFunction>(dlsym(RTLD_DEFAULT, "KelAppKit_BuildDate"));
    const double *number =
        static_cast<const double *>(dlsym(RTLD_DEFAULT, "KelAppKitVersionNumber"));
    const char *text = static_cast<const char *>(dlsym(RTLD_DEFAULT, "KelAppKitVersionString"));
    ASSERT_TRUE(name && date && number && text);
    EXPECT_STREQ(name(), "5.1r2");
    EXPECT_STREQ(date(), "Sep 10 1998");
    EXPECT_DOUBLE_EQ(*number, 51.2);
    EXPECT_STREQ(text, "@(#)PROGRAM:KelAppKit  PROJECT:KelAppKit-51.2  DEVELOPER:unknown  "
                       "BUILT:Sep 10 1998 16:37:53\n");
}
} // namespace
