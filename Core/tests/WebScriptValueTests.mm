// Text beginning with "[" goes to WebScript when its interpreter class is loaded.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

extern "C" int FXWebScript_Evaluations(void);

namespace {

TEST(WebScriptValues, BracketTextIsEvaluatedOnceWithoutReentry) {
    KelCore_Init();
    int before = FXWebScript_Evaluations();
    NSArray *result = [[ZNObjCObject valueForString:@"[x]"] objCObjectValue];
    ASSERT_TRUE([result isKindOfClass:[NSArray class]]);
    EXPECT_TRUE([[result objectAtIndex:0] isEqual:@"[x]"]);
    EXPECT_TRUE([[result objectAtIndex:1] isEqual:@"[x]"])
        << "the inner text is not evaluated again";
    EXPECT_EQ(FXWebScript_Evaluations(), before + 1);
    EXPECT_TRUE([[[ZNObjCObject valueForString:@"plain"] objCObjectValue] isEqual:@"plain"]);
}

TEST(WebScriptValues, AWebScriptErrorIsRaisedAndEvaluationGoesOn) {
    KelCore_Init();
    id raised = ZNGuard([] { [ZNObjCObject valueForString:@"[fail]"]; });
    ASSERT_NE(raised, nil);
    EXPECT_TRUE([[raised name] isEqual:@"WebScriptError"]);
    int before = FXWebScript_Evaluations();
    [ZNObjCObject valueForString:@"[again]"];
    EXPECT_EQ(FXWebScript_Evaluations(), before + 1);
}

} // namespace
