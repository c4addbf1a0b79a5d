// The WebScript language: snippets and their results, and the errors of
// bad scripts.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>
#import <MultiScript/MultiScript.h>

#include <KelCore/KelCore.h>

#include <string>

namespace {

class WebScriptLanguage : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        scope_ = [[NMSScope alloc] initWithParentScope:[[WebScript webScript] theGlobalScope]];
    }
    void TearDown() override { [scope_ release]; }

    // Runs the text in the test's scope; the last result.
    id run(NSString *text) {
        NMSParser *parser = [[WebScript webScript] parser];
        [parser setString:text];
        return [[parser parse:@"Statements"] executeInScope:scope_
                                                   debugger:[NMSDebugger defaultDebugger]];
    }

    // The result's description, or "nil", or "raised <name>: <reason>".
    std::string outcome(NSString *text) {
        std::string out;
        id raised = ZNGuard([&] {
            id r = run(text);
            out = r ? [[r description] UTF8String] : "nil";
        });
        if (raised)
            out = std::string("raised ") + [[raised name] UTF8String] + ": " +
                  [[raised reason] UTF8String];
        return out;
    }

    NMSScope *scope_ = nil;
};

struct Case {
    const char *text;
    const char *result;
};

TEST_F(WebScriptLanguage, SnippetsGiveTheirResults) {
    const Case cases[] = {
        {"1 + 2 * 3;", "7"},
        {"(1 + 2) * 3;", "9"},
        {"7 / 2;", "3"},
        {"7 % 3;", "1"},
        {"-7 / 2.0;", "-3.5"},
        {"1.5 + 1;", "2.5"},
        {"9223372036854775807 + 1;", "9.223372036854776e+18"},
        {"id a = 5; a += 2; a -= 1; a;", "6"},
        {"1 < 2;", "1"},
        {"2 <= 1;", "0"},
        {"\"abc\" < \"abd\";", "1"},
        {"3 >= 3.0;", "1"},
        {"@\"x\" == \"x\";", "1"},
        {"nil == nil;", "1"},
        {"nil != 0;", "1"},
        {"!nil && !NO && !0 && !0.0;", "1"},
        {"YES || [nil foo];", "1"},
        {"\"a\\tb\\\"c\\n\";", "a\tb\"c\n"},
        {"[\"héllo\" length];", "5"},
        {"[@(1, \"two\", 3) count];", "3"},
        {"[@(1, 2) objectAtIndex: 1];", "2"},
        {"[@() count];", "0"},
        {"[@{a = 1; \"b c\" = 2;} objectForKey: \"b c\"];", "2"},
        {"[@{a = 1} objectForKey: @\"a\"];", "1"},
        {"[[NSMutableString stringWithString: \"ab\"] stringByAppendingString: \"cd\"];", "abcd"},
        {"[nil length];", "nil"},
        {"[[nil foo] bar: 1];", "nil"},
        {"id s = 0, i; for (i = 0; i < 5; i += 1) s += i; s;", "10"},
        {"id s = 0; for (id i = 0; i < 10; i += 1) { if (i == 3) continue; if (i == 6) break; "
         "s += i; } s;",
         "12"},
        {"id n = 0; while (n < 4) n += 1; n;", "4"},
        {"id n = 10; do { n += 1; } while (n < 4); n;", "11"},
        {"id n = 0; while (YES) { n += 1; if (n > 2) break; } n;", "3"},
        {"if (0) 1; else if (nil) 2; else 3;", "3"},
        {"if (1) if (0) 1; else 2;", "2"},
        {"id x; x;", "nil"},
        {"NSString *t = \"z\"; t;", "z"},
        {"/* comment */ 1; // another\n 2;", "2"},
        {"[[NSNumber numberWithInt: 40] intValue] + 2;", "42"},
        {"[[NSNumber numberWithDouble: 0.25] doubleValue] * 2;", "0.5"},
        {"[NSArray class] == NSArray;", "1"},
        {"id t = 1; { id t = 2; } t;", "2"},
        {"return 4; 5;", "4"},
        {"", "nil"},
        {"id a = 2; [a stringValue]", "2"},
        {"  // nothing\n", "nil"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome([NSString stringWithUTF8String:c.text]), c.result) << c.text;
}

TEST_F(WebScriptLanguage, ErrorsNameTheirLine) {
    const Case cases[] = {
        {"1 + 2 3;", "raised NMSScriptException: syntax error at line 1 near \"3\""},
        {"1 +;", "raised NMSScriptException: syntax error at line 1 near \";\""},
        {"id a;\n\n[a foo:];", "raised NMSScriptException: syntax error at line 3 near \"]\""},
        {"\"open", "raised NMSScriptException: syntax error at line 1 near \"\"\""},
        {"/* open", "raised NMSScriptException: syntax error at line 1 near \"/*\""},
        {"1 # 2;", "raised NMSScriptException: syntax error at line 1 near \"#\""},
        {"id b;\nzork + 1;", "raised NMSScriptException: unknown name \"zork\" at line 2"},
        {"undeclared = 1;",
         "raised NMSScriptException: undeclared variable \"undeclared\" at line 1"},
        {"\"a\" + 1;", "raised NMSScriptException: cannot apply \"+\" to a at line 1"},
        {"-@(1);", "raised NMSScriptException: cannot apply \"-\" to (1) at line 1"},
        {"1 / 0;", "raised NMSScriptException: division by zero at line 1"},
        {"nil < 1;", "raised NMSScriptException: cannot compare nil with 1 at line 1"},
        {"break;", "raised NMSScriptException: break outside a loop at line 1"},
        {"[super foo];", "raised NMSScriptException: super outside a method at line 1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(outcome([NSString stringWithUTF8String:c.text]), c.result) << c.text;
}

TEST_F(WebScriptLanguage, UnknownMessagesAndMethodExceptions) {
    std::string unknown = outcome(@"[\"x\" noSuchMessage];");
    EXPECT_EQ(unknown.rfind("raised NMSScriptException: ", 0), 0u) << unknown;
    EXPECT_NE(unknown.find("noSuchMessage"), std::string::npos) << unknown;
    // The method's own exception passes out with its name and reason.
    EXPECT_EQ(outcome(@"[@(1) objectAtIndex: 5];").rfind("raised NSRangeException: ", 0), 0u);
}

TEST_F(WebScriptLanguage, DeepNestingRaisesInsteadOfOverflowing) {
    std::string deep(20000, '(');
    deep += "1" + std::string(20000, ')') + ";";
    std::string out = outcome([NSString stringWithUTF8String:deep.c_str()]);
    EXPECT_EQ(out.rfind("raised NMSScriptException: nesting too deep", 0), 0u) << out.substr(0, 80);
    std::string sum = "1";
    for (int i = 0; i < 5000; i++)
        sum += " + 1";
    out = outcome([NSString stringWithUTF8String:(sum + ";").c_str()]);
    EXPECT_EQ(out.rfind("raised NMSScriptException: evaluation too deep", 0), 0u) << out;
}

TEST_F(WebScriptLanguage, ScopesShareNamesWithTheirParents) {
    NMSScope *outer = scope_;
    NMSScope *inner = [[[NMSScope alloc] initWithParentScope:outer] autorelease];
    [outer declareKey:@"x" type:[NMSType objectType] initialValue:[NSNumber numberWithInt:1]];
    EXPECT_TRUE([inner hasKey:@"x"]);
    EXPECT_FALSE([inner hasKey:@"y"]);
    [inner takeValue:[NSNumber numberWithInt:2] forKey:@"x"];
    EXPECT_EQ([[outer valueForKey:@"x"] intValue], 2);
    id again = ZNGuard([&] { [outer declareKey:@"x" type:nil initialValue:nil]; });
    EXPECT_NE(again, nil);
    [outer undeclareKey:@"x"];
    EXPECT_FALSE([inner hasKey:@"x"]);
    EXPECT_EQ(outcome(@"id v = 3; v;"), "3");
    EXPECT_EQ([[scope_ valueForKey:@"v"] intValue], 3);
}

TEST_F(WebScriptLanguage, ParsedStatementsComeInSourceOrder) {
    NMSParser *parser = [[WebScript webScript] parser];
    [parser setString:@"id a = 1; a + 1; if (a) a;"];
    NSArray *statements = [[parser parse:@"Statements"] statements];
    ASSERT_EQ([statements count], 3u);
    EXPECT_FALSE([[statements objectAtIndex:0] isKindOfClass:[WOExpressionStatement class]]);
    EXPECT_TRUE([[statements objectAtIndex:1] isKindOfClass:[WOExpressionStatement class]]);
    [[statements objectAtIndex:0] executeInScope:scope_ debugger:nil];
    EXPECT_EQ([[[[statements objectAtIndex:1] expression] evaluateInScope:scope_
                                                                 debugger:nil] intValue],
              2);
}

} // namespace
