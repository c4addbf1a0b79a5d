// Bad input through the scanners, the completeness test and evaluation:
// only exceptions come out.
#include "WebScriptTesting.h"

#include <KelWebScript/KelWebScript.h>

#include "LogCapture.h"

#include <atomic>
#include <random>
#include <thread>
#include <vector>

namespace {

class WebScriptBadInput : public WebScriptTest {
  protected:
    // Scans, tests and evaluates; an exception is fine, a crash is not.
    void feed(NSString *text) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        const char *bytes = [text UTF8String];
        KelWebScript_SkipBlanks(bytes);
        KelWebScript_FindToken(bytes, "@end");
        int depth = 1;
        KelWebScript_ScanToClose(bytes, 0, &depth, YES);
        [interp isExpressionComplete:text];
        ZNGuard([&] { eval(text); });
        [pool release];
    }
};

NSString *const kScripts[] = {
    @"id wsBadA = @(1, \"two\", @{k = 3;});\n"
    @"// comment [\n/* block ( */\n"
    @"@interface WSBadIn : NSObject { int n; } @end\n"
    @"@implementation WSBadIn - (int) up: (int) x { n += x; return n; } @end\n"
    @"@implementation WSBadIn (More) - twice { return [self up: 2]; } @end;\n"
    @"for (id i = 0; i < 3; i += 1) { if (i == 1) continue; wsBadA = [wsBadA arrayByAddingObject: "
    @"i]; }\n"
    @"[[[WSBadIn new] autorelease] twice] + [wsBadA count] * \"a\\\"b\"",
};

TEST_F(WebScriptBadInput, EveryPrefixOfAScript) {
    for (NSString *script : kScripts)
        for (NSUInteger n = 0; n <= [script length]; n++) {
            feed([script substringToIndex:n]);
        }
}

TEST_F(WebScriptBadInput, RandomBytesAndDeepBrackets) {
    std::mt19937 random(12345);
    const char alphabet[] = "@interface@implementation@end[](){}\"'\\/*;:= xX1\n";
    for (int round = 0; round < 300; round++) {
        std::string text;
        size_t length = random() % 120;
        for (size_t i = 0; i < length; i++)
            text += (round % 2) ? (char)(1 + random() % 255)
                                : alphabet[random() % (sizeof alphabet - 1)];
        NSString *string = [[NSString alloc] initWithBytes:text.data()
                                                    length:text.size()
                                                  encoding:NSISOLatin1StringEncoding];
        feed(string);
        [string release];
    }
    for (const char *open : {"[", "(", "{", "\"", "@implementation A "}) {
        std::string deep;
        for (int i = 0; i < 50000; i++)
            deep += open;
        feed([NSString stringWithUTF8String:deep.c_str()]);
    }
}

} // namespace

namespace {

// Scripts that raise inside -description, -dealloc and -release: the
// description's exception passes out; those of -release and -dealloc are
// warnings, since whoever releases cannot expect them.
TEST_F(WebScriptBadInput, MisbehavingMethodsOnlyRaiseOrWarn) {
    eval(@"@interface WSBadObject : NSObject @end\n"
         @"@implementation WSBadObject\n"
         @"- description { return [nosuchdesc x]; }\n"
         @"- (void) dealloc { [nosuchdealloc x]; }\n"
         @"@end\n"
         @"@interface WSBadRelease : NSObject @end\n"
         @"@implementation WSBadRelease - (void) release { [nosuchrelease x]; } @end");
    EXPECT_NE(raised(@"[[[WSBadObject new] autorelease] description];").find("nosuchdesc"),
              std::string::npos);
    LogCapture log;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    EXPECT_EQ(raised(@"[[WSBadObject new] release]; [[WSBadRelease new] release];"
                     @"[[WSBadObject new] autorelease]; [[WSBadRelease new] autorelease];"),
              "");
    [pool release];
    EXPECT_TRUE(log.contains("-dealloc of WSBadObject raised")) << log.text();
    EXPECT_TRUE(log.contains("-release of WSBadRelease raised")) << log.text();
}

// A -methodSignatureForSelector: that answers an object that is no
// signature: the send raises, and the interpreter goes on.
TEST_F(WebScriptBadInput, ASignatureThatIsNoSignatureRaises) {
    eval(@"@interface WSBadSignature : NSObject @end\n"
         @"@implementation WSBadSignature\n"
         @"- methodSignatureForSelector: (SEL) s { return [[NSObject new] autorelease]; }\n"
         @"@end");
    EXPECT_NE(raised(@"[[[WSBadSignature new] autorelease] noSuch];")
                  .find("does not respond to noSuch (-methodSignatureForSelector: answered an "
                        "object of class NSObject, not a method signature)"),
              std::string::npos);
    EXPECT_EQ([eval(@"[@(1, 2) count];") intValue], 2);
}

} // namespace

namespace {

// Several threads running WebScript at once, through the interpreter and
// through methods written in WebScript that compiled code calls: the
// shared variables stay whole and every update counts.
TEST_F(WebScriptBadInput, SeveralThreadsAtOnce) {
    eval(@"id wsThreadTotal = 0;\n"
         @"@interface WSThreadAdder : NSObject @end\n"
         @"@implementation WSThreadAdder\n"
         @"- add: x { wsThreadTotal = wsThreadTotal + 1; return [x description]; }\n"
         @"@end");
    const int kThreads = 4, kRounds = 200;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    ZNKelWebScriptInterp *shared = interp;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            GSRegisterCurrentThread();
            id adder = [[NSClassFromString(@"WSThreadAdder") alloc] init];
            for (int i = 0; i < kRounds; i++) {
                NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
                NSString *text =
                    [NSString stringWithFormat:
                                  @"wsThreadTotal = wsThreadTotal + 1; id wsThread%d = @(%d, %d);"
                                  @"[wsThread%d count]",
                                  t, i, t, t];
                id raised = ZNGuard([&] {
                    if ([[shared evalString:text] intValue] != 2)
                        failures++;
                    if (![[adder performSelector:@selector(add:) withObject:@"x"] isEqual:@"x"])
                        failures++;
                });
                if (raised)
                    failures++;
                [pool release];
            }
            [adder release];
            GSUnregisterCurrentThread();
        });
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ([eval(@"wsThreadTotal") intValue], 2 * kThreads * kRounds);
}

} // namespace
