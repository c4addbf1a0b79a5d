// Conveniences of every interpreter: evaluation by namespace, variables by
// dotted name, key-value access, interactor input and output, and code run
// with self bound to an object.
#import "InterpFakes.h"
#include "InterpTestSupport.h"
#include "LogCapture.h"

#import <KelCore/ZNReceptionist.h>

namespace {
class InterpConveniences : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        interp = [[[InterpFakeLang alloc] init] autorelease];
    }
    InterpFakeLang *interp = nil;
};

TEST_F(InterpConveniences, EvaluationByNamespaceName) {
    [interp evalString:@"1" inNamespaceName:@"a.b"];
    ZNNamespace *scope = interp->lastScope;
    EXPECT_EQ(str([scope fullNameSeparatedWith:@"."]), "a.b");
    [interp evalString:@"2" inNamespaceName:nil];
    EXPECT_EQ(interp->lastScope, nil);
    [interp evalFile:@"/f.pl" inNamespaceName:@"a.b"];
    EXPECT_EQ(interp->lastScope, scope);
    EXPECT_EQ(str(interp->lastPath), "/f.pl");
}

TEST_F(InterpConveniences, VariablesByDottedName) {
    [interp setVariable:@"x" toValue:@"top"];
    [interp setVariable:@"a.b.x" toValue:@"inner"];
    EXPECT_EQ(str([[interp variables] objectForKey:@"x"]), "top");
    EXPECT_EQ(str([[interp variables] objectForKey:@"a.b/x"]), "inner");
    EXPECT_EQ(str([interp getVariable:@"a.b.x"]), "inner");
    EXPECT_EQ(raised([&] { [interp getVariable:@"q.r.x"]; }),
              std::make_pair(std::string("NSGenericException"), std::string("no namespace q.r.x")));
}

TEST_F(InterpConveniences, KeyValueAccess) {
    [interp znTakeValue:@"v" forKey:@"ns.k"];
    EXPECT_TRUE([[[interp variables] objectForKey:@"ns/k"] isKindOfClass:[InterpFakeValue class]]);
    EXPECT_EQ(str([interp znValueForKey:@"ns.k"]), "v");
    [interp takeValue:@"w" forKey:@"k"];
    EXPECT_EQ(str([interp valueForKey:@"k"]), "w");
    EXPECT_TRUE([interp znHasKey:@"k"]);
    EXPECT_FALSE([interp znHasKey:@"missing"]);
    EXPECT_FALSE([interp znHasKey:@"nowhere.k"]);
    EXPECT_EQ([interp znKeyEnumerator], nil);
}

TEST_F(InterpConveniences, BackCompatibilityWarnsOncePerMethod) {
    LogCapture log;
    [interp setObject:@"1" forKey:@"k"];
    [interp setObject:@"2" forKey:@"k"];
    EXPECT_EQ(str([interp objectForKey:@"k"]), "2");
    [interp objectForKey:@"k"];
    std::vector<std::string> expected = {
        "WARNING: Backcompatibility method -[ZNInterp setObject:forKey:] called.",
        "WARNING: Backcompatibility method -[ZNInterp objectForKey:] called."};
    EXPECT_EQ(log.lines(), expected);
}

TEST_F(InterpConveniences, SelfBoundWhileCodeRuns) {
    [interp znTakeValue:@"previous" forKey:@"self"];
    id value = [interp extendObject:@"target" withSourceCode:@"body"];
    EXPECT_EQ(str(interp->selfDuringEvaluation), "target");
    EXPECT_EQ(str([value objectValueWithFlags:0]), "body");
    EXPECT_EQ(str([interp znValueForKey:@"self"]), "previous");
}

TEST_F(InterpConveniences, SelfRestoredWhenCodeRaises) {
    [interp znTakeValue:@"previous" forKey:@"self"];
    EXPECT_EQ(raised([&] { [interp extendObject:@"target" withSourceCode:@"raise"]; }),
              std::make_pair(std::string("ZNInterpErrorException"), std::string("script failed")));
    EXPECT_EQ(str(interp->selfDuringEvaluation), "target");
    EXPECT_EQ(str([interp znValueForKey:@"self"]), "previous");
}

TEST_F(InterpConveniences, SourceCodeFromFile) {
    NSString *missing = testFile("absent.pl", nil);
    [[NSFileManager defaultManager] removeFileAtPath:missing handler:nil];
    EXPECT_EQ(raised([&] { [interp extendObject:@"o" withSourceCodeFromFile:missing]; }),
              std::make_pair(std::string("NSInvalidArgumentException"),
                             "Cannot open file " + str(missing)));

    NSString *failing = testFile("failing.pl", @"raise");
    EXPECT_EQ(raised([&] { [interp extendObject:@"o" withSourceCodeFromFile:failing]; }),
              std::make_pair(std::string("ZNInterpErrorException"),
                             "script failed\n  file " + str(failing)));

    NSString *good = testFile("good.pl", @"fine");
    [interp extendObject:@"o" withSourceCodeFromFile:good];
    EXPECT_EQ(str(interp->lastSource), "fine");
}

TEST_F(InterpConveniences, InputAndOutputThroughTheInteractor) {
    EXPECT_EQ(raised([&] { [interp inputString:@"? "]; }),
              std::make_pair(std::string("NSGenericException"),
                             std::string("cannot inputString: no interactor")));
    testing::internal::CaptureStdout();
    [interp printf:@"%d %@\n", 42, @"alone"];
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "42 alone\n");

    InterpFakeInteractor *interactor = [[[InterpFakeInteractor alloc] init] autorelease];
    interactor->reply = [@"answer" retain];
    EXPECT_EQ([interp _setInteractor:interactor], interp);
    EXPECT_EQ([interp _interactor], interactor);
    EXPECT_EQ(str([interp inputString:@"name? "]), "answer");
    EXPECT_EQ(str(interactor->lastPrompt), "name? ");
    [interp printString:@"shown"];
    EXPECT_EQ(str(interactor->printed), "shown");
    EXPECT_EQ(interactor->window->displays, 1);
    [interp _setInteractor:nil];
}

TEST_F(InterpConveniences, ExpressionRangeTakesInContinuationLines) {
    NSString *text = @"a {\nb\n}\nc\n";
    NSRange range = [InterpFakeLang expressionRange:text forRange:NSMakeRange(0, 1)];
    EXPECT_EQ(str([text substringWithRange:range]), "a {\nb\n}\n");
    range = [InterpFakeLang expressionRange:text forRange:NSMakeRange(9, 0)];
    EXPECT_EQ(str([text substringWithRange:range]), "c\n");
}

TEST_F(InterpConveniences, VendPublishesInTheSharedReceptionist) {
    [interp vend];
    ZNReceptionist *shared = [ZNReceptionist sharedReceptionist];
    // The host check refuses this process's own asking: without it the key gives the interpreter.
    [shared setDefaultAuthenticator:nil];
    EXPECT_EQ([shared objectForKey:@"KelPerlInterp"], interp);
    [shared setDefaultAuthenticator:[ZNRHostAuthenticator sharedRHostAuthenticator]];
    [shared setObject:nil forKey:@"KelPerlInterp"];
}
} // namespace
