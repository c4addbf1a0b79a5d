// The exception guard.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

namespace {
struct Flag {
    bool *set;
    ~Flag() { *set = true; }
};
} // namespace

TEST(ExceptionGuard, CatchesAndKeepsNameAndReason) {
    bool unwound = false;
    id caught = ZNGuard([&] {
        Flag flag{&unwound};
        [NSException raise:@"FXTestException" format:@"reason %d", 7];
    });
    ASSERT_NE(caught, nil);
    EXPECT_STREQ([[(NSException *)caught name] UTF8String], "FXTestException");
    EXPECT_STREQ([[(NSException *)caught reason] UTF8String], "reason 7");
    // C++ destructors run while the exception unwinds.
    EXPECT_TRUE(unwound);
}

TEST(ExceptionGuard, NilWhenNothingIsRaised) {
    int calls = 0;
    EXPECT_EQ(ZNGuard([&] { calls++; }), nil);
    EXPECT_EQ(calls, 1);
}

TEST(ExceptionGuard, ReraiseGivesTheSameObject) {
    NSException *original = [NSException exceptionWithName:@"A" reason:@"b" userInfo:nil];
    id again = ZNGuard([&] { ZNException_Reraise(original); });
    EXPECT_EQ(again, original);
    // Non-exception objects can be raised and caught as well.
    NSString *thing = @"thrown";
    EXPECT_EQ(ZNGuard([&] { ZNException_Reraise(thing); }), thing);
}
