// The core loads the Python bridge by the language's name into a host that
// links neither the bridge nor libpython: the framework brings libpython,
// its class starts Python, and the default interpreter evaluates.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>

#include <link.h>

#include <cstring>
#include <string>

namespace {

bool libpythonMapped() {
    bool found = false;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            if (info->dlpi_name && strstr(info->dlpi_name, "libpython3"))
                *static_cast<bool *>(data) = true;
            return 0;
        },
        &found);
    return found;
}

TEST(KelPyByName, CoreLoadsTheBridgeAndEvaluates) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    KelCore_Init();
    ASSERT_FALSE(libpythonMapped());
    id interp = nil;
    std::string result, lookup;
    id e = ZNGuard([&] {
        interp = [ZNInterp getDefaultInterpForLanguageName:@"Py"];
        result = [[[interp evalString:@"import sys\n(sys.version_info[:2], 6 * 7)"] representation]
            UTF8String];
        lookup = [[[interp class] lookupObjectNameCommand:@"it's"] UTF8String];
    });
    ASSERT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_TRUE(libpythonMapped());
    EXPECT_STREQ([NSStringFromClass([interp class]) UTF8String], "ZNKelPyInterp");
    EXPECT_EQ(result, "((3, 11), 42)");
    EXPECT_EQ(lookup, "KelPy.lookup(\"it's\")");
    EXPECT_EQ([ZNInterp getClassForLanguageName:@"Py"], [interp class]);
    EXPECT_STREQ([[interp languageVersionName] UTF8String], "5.1r2");
    // The module is the framework's, built in: importing it maps nothing more.
    e = ZNGuard([&] {
        result = [[[interp evalString:@"import KelPy\nKelPy.__spec__.origin"] representation]
            UTF8String];
    });
    ASSERT_EQ(e, nil) << [[e reason] UTF8String];
    EXPECT_EQ(result, "'built-in'");
    [pool release];
}

} // namespace
