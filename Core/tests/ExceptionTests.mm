// The exception guard.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

#include <string>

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

static int cleanAlive = 0;

@interface FXCleanTracked : NSObject
@end
@implementation FXCleanTracked
- (id)init {
    if ((self = [super init]))
        cleanAlive++;
    return self;
}
- (void)dealloc {
    cleanAlive--;
    [super dealloc];
}
@end

// Its -dealloc autoreleases one more tracked object; -release raises once
// when asked to.
static bool cleanRaiseOnRelease = false;
@interface FXCleanLeaving : FXCleanTracked
@end
@implementation FXCleanLeaving
- (oneway void)release {
    if (cleanRaiseOnRelease) {
        cleanRaiseOnRelease = false;
        [NSException raise:@"FXTestException" format:@"release refused"];
    }
    [super release];
}
- (void)dealloc {
    [[[FXCleanTracked alloc] init] autorelease];
    [super dealloc];
}
@end

// What a raise leaves in a lasting pool goes at once: the objects the
// raiser autoreleased (across the pool's arrays, and what releasing them
// autoreleases), pools it left open, the exception itself once released;
// what was there before the call and what a call that returns normally
// autoreleases stay.
TEST(ExceptionGuard, CleanGuardLeavesNothingOfARaise) {
    NSAutoreleasePool *lasting = [[NSAutoreleasePool alloc] init];
    for (int k = 0; k < 40; k++)
        [[[FXCleanTracked alloc] init] autorelease];
    EXPECT_EQ(cleanAlive, 40);
    for (int round = 0; round < 50; round++) {
        id raised = ZNGuardClean([&] {
            for (int k = 0; k < 300; k++)
                [[[FXCleanLeaving alloc] init] autorelease];
            [[NSAutoreleasePool alloc] init]; // never released
            [[[FXCleanTracked alloc] init] autorelease];
            [NSException raise:@"FXTestException" format:@"round %d", round];
        });
        ASSERT_NE(raised, nil);
        EXPECT_EQ(std::string([[(NSException *)raised reason] UTF8String]),
                  "round " + std::to_string(round));
        EXPECT_EQ([NSAutoreleasePool currentPool], lasting);
        EXPECT_EQ(cleanAlive, 40) << round;
        [raised release];
    }
    EXPECT_EQ(ZNGuardClean([&] { [[[FXCleanTracked alloc] init] autorelease]; }), nil);
    EXPECT_EQ(cleanAlive, 41);
    // A -release that raises while the raise's objects go is a warning.
    id raised = ZNGuardClean([&] {
        [[[FXCleanLeaving alloc] init] autorelease];
        cleanRaiseOnRelease = true;
        [NSException raise:@"FXTestException" format:@"once more"];
    });
    EXPECT_NE(raised, nil);
    [raised release];
    [lasting release];
    EXPECT_LE(cleanAlive, 1); // the one whose -release raised
    cleanRaiseOnRelease = false;
}
