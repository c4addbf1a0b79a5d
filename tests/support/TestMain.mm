// GoogleTest entry point: every test runs inside its own autorelease pool.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

namespace {
class PoolPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { pool_ = [[NSAutoreleasePool alloc] init]; }
    void OnTestEnd(const testing::TestInfo &) override {
        [pool_ release];
        pool_ = nil;
    }
    NSAutoreleasePool *pool_ = nil;
};
} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    int status = RUN_ALL_TESTS();
    [pool release];
    return status;
}
