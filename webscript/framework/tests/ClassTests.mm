// Classes and categories written in WebScript, used from compiled code.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>
#import <MultiScript/MultiScript.h>

#include <KelCore/KelCore.h>

#include <objc/message.h>
#include <objc/runtime.h>

#include <string>

namespace {

class WebScriptClasses : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }

    id run(NSString *text) {
        NMSParser *parser = [[WebScript webScript] parser];
        [parser setString:text];
        NMSScope *scope = [[[NMSScope alloc]
            initWithParentScope:[[WebScript webScript] theGlobalScope]] autorelease];
        return [[parser parse:@"Statements"] executeInScope:scope debugger:nil];
    }

    // The reason of what running the text raised, or "".
    std::string raised(NSString *text) {
        id e = ZNGuard([&] { run(text); });
        return e ? std::string([[e name] UTF8String]) + ": " + [[e reason] UTF8String] : "";
    }
};

TEST_F(WebScriptClasses, CompiledCodeCallsScriptMethods) {
    ASSERT_EQ(
        raised(@"@interface WSCounter : NSObject { int count; id label; double scale; }\n"
                "@end\n"
                "@implementation WSCounter\n"
                "- (int) bump { count += 1; return count; }\n"
                "- (double) scaled: (double) f { return count * f; }\n"
                "- label { return label; }\n"
                "- setLabel: x { label = x; return self; }\n"
                "- (long) compare: other { return [self bump] - [other bump]; }\n"
                "+ (id) counterWithLabel: l { return [[[self new] autorelease] setLabel: l]; }\n"
                "@end"),
        "");
    Class cls = objc_lookUpClass("WSCounter");
    ASSERT_TRUE(cls);
    id counter = [(id)cls performSelector:sel_registerName("counterWithLabel:")
                               withObject:@"first"];
    EXPECT_TRUE([[counter performSelector:sel_registerName("label")] isEqual:@"first"]);
    SEL bumpSel = sel_registerName("bump"), scaledSel = sel_registerName("scaled:");
    auto bump = [&](id o) {
        return ((int (*)(id, SEL))(void (*)(void))objc_msg_lookup(o, bumpSel))(o, bumpSel);
    };
    EXPECT_EQ(bump(counter), 1);
    EXPECT_EQ(bump(counter), 2);
    double (*scaled)(id, SEL, double) =
        (double (*)(id, SEL, double))(void (*)(void))objc_msg_lookup(counter, scaledSel);
    EXPECT_DOUBLE_EQ(scaled(counter, scaledSel, 0.5), 1.0);
    // Sorting sends the script's compare: from compiled code.
    id a = [[cls new] autorelease], b = [[cls new] autorelease];
    bump(a);
    NSArray *sorted = [[NSArray arrayWithObjects:a, b, nil]
        sortedArrayUsingSelector:sel_registerName("compare:")];
    EXPECT_EQ([sorted count], 2u);
}

TEST_F(WebScriptClasses, CategoriesAndSuper) {
    ASSERT_EQ(
        raised(@"@implementation NSString (WSShout)\n"
                "- wsShout { return [[self uppercaseString] stringByAppendingString: \"!\"]; }\n"
                "@end\n"
                "@interface WSBase : NSObject @end\n"
                "@implementation WSBase - (id) who { return \"base\"; } @end\n"
                "@interface WSLeaf : WSBase @end\n"
                "@implementation WSLeaf\n"
                "- (id) who { return [[super who] stringByAppendingString: \"+leaf\"]; }\n"
                "@end\n"
                "@interface WSLeafer : WSLeaf @end\n"
                "@implementation WSLeafer - (id) other { return [self who]; } @end\n"),
        "");
    EXPECT_TRUE([[@"hey" performSelector:sel_registerName("wsShout")] isEqual:@"HEY!"]);
    id leafer = [[objc_lookUpClass("WSLeafer") new] autorelease];
    // super starts above the defining class, not above the receiver's.
    EXPECT_TRUE([[leafer performSelector:sel_registerName("other")] isEqual:@"base+leaf"]);
    EXPECT_TRUE([run(@"[\"a\" wsShout];") isEqual:@"A!"]);
}

TEST_F(WebScriptClasses, ExceptionsAndRecursionPassOutOfMethods) {
    ASSERT_EQ(raised(@"@interface WSThrower : NSObject @end\n"
                      "@implementation WSThrower\n"
                      "- boom { return [@() objectAtIndex: 3]; }\n"
                      "- (id) down: n { return [self down: n + 1]; }\n"
                      "@end"),
              "");
    EXPECT_EQ(raised(@"[[WSThrower new] boom];").rfind("NSRangeException: ", 0), 0u);
    std::string deep = raised(@"[[WSThrower new] down: 0];");
    // The evaluator's depth limit, or the core's stack guard where frames
    // are larger (sanitizer builds), whichever comes first.
    EXPECT_TRUE(deep.find("too deep") != std::string::npos ||
                deep.find("too many nested calls") != std::string::npos)
        << deep;
}

TEST_F(WebScriptClasses, BadDefinitionsRaise) {
    EXPECT_NE(raised(@"@interface WSBad : NoSuchClass @end").find("unknown superclass"),
              std::string::npos);
    EXPECT_NE(raised(@"@implementation NoSuchClassEither - x { } @end").find("unknown class"),
              std::string::npos);
    EXPECT_NE(raised(@"@interface WSBadIvars : NSObject { int ; ; } @end").find("WSBadIvars"),
              std::string::npos);
}

TEST_F(WebScriptClasses, ASecondDefinitionRenamesTheFirst) {
    run(@"@interface WSTwice : NSObject @end @implementation WSTwice - v { return 1; } @end");
    Class first = objc_lookUpClass("WSTwice");
    run(@"@interface WSTwice : NSObject @end @implementation WSTwice - v { return 2; } @end");
    Class second = objc_lookUpClass("WSTwice");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ([[[[second new] autorelease] performSelector:sel_registerName("v")] intValue], 2);
    EXPECT_EQ([[[[first new] autorelease] performSelector:sel_registerName("v")] intValue], 1);
}

} // namespace
