// The scanners of mixed source, the completeness test and the splitting of
// text into statements, classes and categories.
#include "WebScriptTesting.h"

#include <KelWebScript/KelWebScript.h>

#include <objc/runtime.h>

#include <string.h>

namespace {

TEST(WebScriptScanners, SkipBlanksAndFindToken) {
    struct {
        const char *text;
        const char *rest; // what the skip leaves
    } skips[] = {
        {" \t\r\n x", "x"}, {"// c\n y", "y"}, {"/* c */z", "z"},
        {"/ x", "/ x"},     {"/* open", ""},   {"// open", ""},
    };
    for (auto &c : skips)
        EXPECT_STREQ(KelWebScript_SkipBlanks(c.text), c.rest) << c.text;
    struct {
        const char *text;
        const char *rest; // from the token found, "" when none
    } finds[] = {
        {"a \"@end\" @end", "@end"},
        {"/* @end */ x", ""},
        {"// @end\n@end;", "@end;"},
        {"\"open @end", ""},
        {"\\@end @end", "@end"},
        {"'@end'", "@end'"}, // single quotes are not strings here
        {"x\\", ""},         // a final backslash ends the text
        {"\"a\\\"@end\" @end!", "@end!"},
    };
    for (auto &c : finds)
        EXPECT_STREQ(KelWebScript_FindToken(c.text, "@end"), c.rest) << c.text;
}

TEST(WebScriptScanners, ScanToCloseCountsWhatIsOpen) {
    struct {
        const char *text;
        char close;
        int depth; // after the scan, from 1
        const char *rest;
    } cases[] = {
        {"a ( b ) ] c", ']', 0, "] c"},
        {"a ( b", ']', 2, ""},
        {"\"]\" ]", ']', 0, "]"},
        {"@implementation A ] @end ]", ']', 0, "]"},
        {"@interface A : B @end x", 0, 2, "x"}, // no implementation follows: stops there
        {"", 0, 1, ""},
        {"x", 0, 0, ""},
    };
    for (auto &c : cases) {
        int depth = 1;
        EXPECT_STREQ(KelWebScript_ScanToClose(c.text, c.close, &depth, YES), c.rest) << c.text;
        EXPECT_EQ(depth, c.depth) << c.text;
    }
    int depth = 1;
    EXPECT_STREQ(KelWebScript_ScanToClose("( ] )", ']', &depth, NO), "] )");
}

TEST(WebScriptScanners, Completeness) {
    struct {
        const char *text;
        bool complete;
    } cases[] = {
        {"\n", true},
        {"", false},
        {"[a foo\n", false},
        {"[a foo\n]\n", true},
        {")\n", true},
        {"@interface A : NSObject @end\n", false},
        {"@interface A : NSObject @end\n@implementation A - x { return 1; } @end\n", true},
        {"@implementation A\n", false},
        {"x = \"http://a\";\n", false},
        {"x = \"http://a\";;\n", true},
        {"1;\\", true},
        {"(1\\", false},
        {"\"open\n", false},
        {"'a' + \"b\";\n", true},
        {"{ [ ( ) ] }", true},
        {"/* [ */ 1;", true},
        {"\"a\\\"[\";", true},
        {"[a foo: @{k = \"}\";}]", true},
    };
    for (auto &c : cases)
        EXPECT_EQ(
            [ZNKelWebScriptInterp isExpressionComplete:[NSString stringWithUTF8String:c.text]],
            c.complete)
            << c.text;
    std::string deep(1000000, '[');
    EXPECT_FALSE(
        [ZNKelWebScriptInterp isExpressionComplete:[NSString stringWithUTF8String:deep.c_str()]]);
}

class WebScriptSplitting : public WebScriptTest {};

TEST_F(WebScriptSplitting, SegmentsEvaluateInOrder) {
    id value = eval(@"id wsSplitA = 1;\n"
                    @"@interface WSSplit : NSObject @end\n"
                    @"@implementation WSSplit - (int) two { return 2; } @end\n"
                    @"wsSplitA + [[[WSSplit new] autorelease] two]");
    EXPECT_EQ([value intValue], 3);
    // A class segment's value is its class; a category's is nil.
    id only = eval(@"@interface WSSplitOnly : NSObject @end");
    EXPECT_EQ(only, objc_lookUpClass("WSSplitOnly"));
    EXPECT_TRUE(only);
    EXPECT_EQ(eval(@"1; @implementation WSSplit (Extra) - (int) three { return 3; } @end"), nil);
    EXPECT_EQ([eval(@"[[[WSSplit new] autorelease] three]") intValue], 3);
    // "@end;" leaves ";" to the next statements; tokens inside strings split nothing.
    EXPECT_EQ([eval(@"@implementation WSSplit (Semi) - (int) four { return 4; } @end; 5") intValue],
              5);
    EXPECT_EQ([eval(@"[\"@interface @implementation\" length]") intValue], 26);
}

TEST_F(WebScriptSplitting, ResultIsThatOfAFinalExpression) {
    struct {
        NSString *text;
        id value;
    } cases[] = {
        {@"", nil},
        {@"  // nothing\n /* at all */ ", nil},
        {@"id wsSplitB = 2;", nil},
        {@"id wsSplitC = 2; if (wsSplitC) { 3; }", nil},
        {@"id wsSplitD = 2; wsSplitD * 4;", [NSNumber numberWithInt:8]},
        {@"id wsSplitE = 2; wsSplitE * 5", [NSNumber numberWithInt:10]},
    };
    for (auto &c : cases)
        EXPECT_TRUE(c.value ? [eval(c.text) isEqual:c.value] : eval(c.text) == nil)
            << [c.text UTF8String];
}

TEST_F(WebScriptSplitting, ErrorsOfSegmentsPassOut) {
    EXPECT_NE(raised(@"1;\n@interface WSSplitBad : NoSuchSuper @end").find("NoSuchSuper"),
              std::string::npos);
    EXPECT_NE(raised(@"@implementation NSObject (WSBadCat) - x { return [nosuch y]; } @end\n"
                     @"[[[NSObject new] autorelease] x]")
                  .find("nosuch"),
              std::string::npos);
    std::string syntax =
        raised(@"id a = 1;\n@implementation NSObject (WSBadSyntax) - x { 1 +; } @end");
    EXPECT_NE(syntax.find("line 2"), std::string::npos) << syntax;
}

} // namespace
