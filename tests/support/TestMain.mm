// GoogleTest entry point: every test runs inside its own autorelease pool.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include "OwnProcess.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {
// Run outside CTest, a test executable <build>/bin/<name> takes the same
// isolated home CTest gives it, <build>/test-home/<name>, when that exists.
// GNUstep reads its configuration before main: the process starts again.
void isolateOutsideCTest(char **argv) {
    if (getenv("KEL_TEST_HOME") && getenv("GNUSTEP_CONFIG_FILE"))
        return;
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    std::string path(self, (size_t)length);
    size_t slash = path.rfind('/');
    size_t binSlash = slash == std::string::npos ? slash : path.rfind('/', slash - 1);
    if (binSlash == std::string::npos)
        return;
    std::string home = path.substr(0, binSlash) + "/test-home/" + path.substr(slash + 1);
    std::string conf = home + "/GNUstep.conf";
    struct stat info;
    if (stat(conf.c_str(), &info) != 0)
        return;
    setenv("KEL_TEST_HOME", home.c_str(), 0);
    setenv("GNUSTEP_CONFIG_FILE", conf.c_str(), 0);
    execv("/proc/self/exe", argv);
}

class PoolPerTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override {
        pool_ = [[NSAutoreleasePool alloc] init];
    }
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
    isolateOutsideCTest(argv);
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    testing::InitGoogleTest(&argc, argv);
    KelTest_SetArguments(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new PoolPerTest);
    int status = RUN_ALL_TESTS();
    testing::UnitTest *unit = testing::UnitTest::GetInstance();
    // A filter that names no test is a mistake, not a pass.
    if (status == 0 && !GTEST_FLAG_GET(list_tests) && unit->test_to_run_count() == 0 &&
        unit->total_test_count() > 0) {
        fprintf(stderr, "no test matches the filter %s\n", GTEST_FLAG_GET(filter).c_str());
        status = 1;
    }
    [pool release];
    return status;
}
