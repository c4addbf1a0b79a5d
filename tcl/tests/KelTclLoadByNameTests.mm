// The core loads the bridge by the language's name: this program does not
// link the bridge.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>

#include <string>

TEST(KelTclByName, CoreLoadsTheBridgeAndItsDefaultInterpreter) {
    KelCore_Init();
    id interp = nil;
    std::string result;
    id e = ZNGuard([&] {
        interp = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        result = [[[interp evalString:@"list [info commands ::keltcl::config] $tcl_interactive"]
            representation] UTF8String];
    });
    ASSERT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_STREQ([NSStringFromClass([interp class]) UTF8String], "ZNKelTclInterp");
    EXPECT_EQ(result, "::keltcl::config 0");
    EXPECT_EQ([ZNInterp getClassForLanguageName:@"Tcl"], [interp class]);
    EXPECT_TRUE([interp isMultiInterp]);
    EXPECT_STREQ([[interp languageVersionName] UTF8String], "5.1r2");
}
