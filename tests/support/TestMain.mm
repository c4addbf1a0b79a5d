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

#ifdef __SANITIZE_ADDRESS__
// GNUstep keeps memory until the process ends.  CTest lists the tests
// without the tests' environment, so the sanitizer build says it here too.
extern "C" const char *__asan_default_options(void) { return "detect_leaks=0"; }
#endif

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    int status = RUN_ALL_TESTS();
    [pool release];
    return status;
}
