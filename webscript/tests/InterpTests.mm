// WebScript reached through the core by its language name.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNObjC.h>

#include <objc/runtime.h>

#include <stdlib.h>

#include <initializer_list>
#include <string>

namespace {

class WebScriptInterp : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        id raised =
            ZNGuard([&] { interp = [ZNInterp getDefaultInterpForLanguageName:@"WebScript"]; });
        ASSERT_FALSE(raised) << [[raised reason] UTF8String];
    }
    id interp = nil;
};

TEST_F(WebScriptInterp, LoadsByNameAndEvaluates) {
    ASSERT_TRUE(interp);
    EXPECT_TRUE([[interp languageName] isEqual:@"WebScript"]);
    EXPECT_EQ(interp, [ZNInterp getDefaultInterpForLanguageName:@"WebScript"]);
    id value = [interp evaluate:@"id n = 20; n * 2 + 2;"
                     interactor:nil
                       debugger:nil
                          scope:nil
                     otherFlags:0];
    EXPECT_EQ([[value objCObjectValue] intValue], 42);
    [interp setVariableNamed:@"greeting"
                     inScope:nil
                     toValue:[ZNObjCObject valueWithObjCObjectValue:@"hi"]
                  otherFlags:0];
    EXPECT_TRUE([[interp evalString:@"[greeting uppercaseString];"] isEqual:@"HI"]);
    EXPECT_TRUE([[[interp getValueForVariableNamed:@"n" inScope:nil otherFlags:0] objCObjectValue]
        isEqual:[NSNumber numberWithInt:20]]);
    id raised = ZNGuard([&] { [interp evalString:@"1 +;"]; });
    ASSERT_TRUE(raised);
    EXPECT_NE(std::string([[raised reason] UTF8String]).find("line 1"), std::string::npos);
}

TEST_F(WebScriptInterp, ClassesDefinedThroughTheInterpreter) {
    [interp evalString:@"@interface WSInterpThing : NSObject @end\n"
                       @"@implementation WSInterpThing - (int) seven { return 7; } @end"];
    Class cls = objc_lookUpClass("WSInterpThing");
    ASSERT_TRUE(cls);
    EXPECT_EQ([[interp evalString:@"[[[WSInterpThing new] autorelease] seven];"] intValue], 7);
}

TEST_F(WebScriptInterp, BracketTextsBecomeObjects) {
    ASSERT_TRUE(interp);
    id value = [[[ZNObjCObject alloc] initForString:@"[@(1, 2, 3) count]"] autorelease];
    EXPECT_TRUE([[value objCObjectValue] isEqual:[NSNumber numberWithInt:3]]);
    id raised = ZNGuard([&] { [[ZNObjCObject alloc] initForString:@"[nosuchname foo]"]; });
    ASSERT_TRUE(raised);
}

TEST_F(WebScriptInterp, FilesNameThemselvesInErrors) {
    NSString *home = [NSString stringWithUTF8String:getenv("KEL_TEST_HOME")];
    NSString *good = [home stringByAppendingPathComponent:@"good.ws"];
    NSString *bad = [home stringByAppendingPathComponent:@"bad.ws"];
    ASSERT_TRUE([@"id f = 5; f * 2;" writeToFile:good atomically:NO]);
    ASSERT_TRUE([@"id f = 5;\nf +;" writeToFile:bad atomically:NO]);
    EXPECT_EQ([[[interp evalFile:good] objCObjectValue] intValue], 10);
    id raised = ZNGuard([&] { [interp evalFile:bad]; });
    ASSERT_TRUE(raised);
    std::string reason = [[raised reason] UTF8String];
    EXPECT_NE(reason.find("line 2"), std::string::npos) << reason;
    EXPECT_NE(reason.find("\n  file " + std::string([bad UTF8String])), std::string::npos)
        << reason;
    // Missing, and a path that exists but cannot be read as a file (tests
    // run as root, so permissions would not stop the read).
    NSString *folder = [home stringByAppendingPathComponent:@"folder.ws"];
    [[NSFileManager defaultManager] createDirectoryAtPath:folder
                              withIntermediateDirectories:YES
                                               attributes:nil
                                                    error:NULL];
    for (NSString *unreadable : {[home stringByAppendingPathComponent:@"none.ws"], folder}) {
        raised = ZNGuard([&] { [interp evalFile:unreadable]; });
        ASSERT_TRUE(raised) << [unreadable UTF8String];
        EXPECT_NE(std::string([[raised reason] UTF8String]).find("Cannot read file"),
                  std::string::npos);
    }
}

TEST_F(WebScriptInterp, CompletenessOfText) {
    struct {
        const char *text;
        bool complete;
    } cases[] = {
        {"", false},        {"[a foo];", true},    {"[a foo", false},    {"{ if (x) {", false},
        {"\"[\";", true},   {"\"open", false},     {"/* [ */ 1;", true}, {"/* open", true},
        {"// [\n1;", true}, {"\"a\\\"[\";", true}, {"]]", true},
    };
    for (auto &c : cases)
        EXPECT_EQ([interp isExpressionComplete:[NSString stringWithUTF8String:c.text]], c.complete)
            << c.text;
}

} // namespace
