// Bad input never crashes: cut scripts, random bytes and deep nesting go
// through the parser and the evaluator, and only exceptions come out.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>
#import <MultiScript/MultiScript.h>

#include <KelCore/KelCore.h>

#include <random>
#include <string>

namespace {

const char *const kScripts[] = {
    "id s = 0; for (id i = 0; i < 3; i += 1) { if (i == 1) continue; s += i; } s;",
    "id d = @{a = @(1, \"t\\n\"); \"k\" = [NSNumber numberWithInt: -2];}; [d count];",
    "id n = 2; do { n -= 1; } while (n > 0 && !nil || NO); [\"x\" length] * 1.5 / n;",
    "@interface WSBadInputA : NSObject { int k; id o; } @end\n"
    "@implementation WSBadInputA - (int) k { return k; } + make { return [self new]; } @end\n"
    "@implementation NSObject (WSBadInputB) - wsBadInput: x { return [super description]; } @end\n"
    "[[WSBadInputA make] k];",
    "/* c */ // d\n NSString *t = @\"é\"; t;",
};

// Parses and runs `text` in a fresh scope; true when it returned or raised.
bool survives(const std::string &text) {
    NSString *source = [[[NSString alloc] initWithBytes:text.data()
                                                 length:text.size()
                                               encoding:NSUTF8StringEncoding] autorelease];
    if (!source)
        source = [[[NSString alloc] initWithBytes:text.data()
                                           length:text.size()
                                         encoding:NSISOLatin1StringEncoding] autorelease];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    ZNGuard([&] {
        NMSParser *parser = [[WebScript webScript] parser];
        [parser setString:source];
        NMSScope *scope = [[[NMSScope alloc]
            initWithParentScope:[[WebScript webScript] theGlobalScope]] autorelease];
        [[parser parse:@"Statements"] executeInScope:scope debugger:nil];
    });
    [pool release];
    return true;
}

class WebScriptBadInput : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

TEST_F(WebScriptBadInput, EveryPrefixOfTheScripts) {
    for (const char *script : kScripts) {
        std::string text = script;
        for (size_t n = 0; n <= text.size(); n++)
            ASSERT_TRUE(survives(text.substr(0, n))) << text.substr(0, n);
    }
}

TEST_F(WebScriptBadInput, RandomBytesAndDeepNesting) {
    std::mt19937 random(7);
    const std::string alphabet = "[]{}()@\";:,=+-*/%!<>&|id x y 0 1 2.5 if while for return "
                                 "@interface @implementation @end NSObject self super\n\\";
    for (int i = 0; i < 300; i++) {
        std::string text;
        size_t length = random() % 60;
        for (size_t k = 0; k < length; k++)
            text += i % 2 ? (char)(random() % 256) : alphabet[random() % alphabet.size()];
        ASSERT_TRUE(survives(text));
    }
    for (const char *open : {"[", "(", "{", "@(", "@{a = ", "-", "!", "if (1) "})
        for (size_t depth : {100u, 5000u, 50000u}) {
            std::string text;
            for (size_t k = 0; k < depth; k++)
                text += open;
            ASSERT_TRUE(survives(text + "1;"));
        }
}

} // namespace
