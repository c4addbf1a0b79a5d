// Threads that run methods written in WebScript and end.
#include "WebScriptTesting.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <thread>

static std::atomic<int> sExits{0};

@interface WSThreadExitCounter : NSObject
@end

@implementation WSThreadExitCounter
- (void)threadWillExit:(NSNotification *)notification {
    (void)notification;
    sExits++;
}
@end

namespace {

class WebScriptThreads : public WebScriptTest {};

// Each thread that calls a WebScript method gets what the call needs of
// its own (the result's buffer among it); none of it stays once the thread
// has ended.  GNUstep keeps a little of every thread itself: the growth is
// measured against threads that run compiled code only.
TEST_F(WebScriptThreads, NSThreadsThatRanMethodsLeaveNothingBehind) {
    ASSERT_EQ(raised(@"@interface WSThreadEnds : NSObject @end\n"
                     @"@implementation WSThreadEnds\n"
                     @"- work: x { id y = x; return y; }\n"
                     @"@end"),
              "");
    id worker = [[NSClassFromString(@"WSThreadEnds") alloc] init];
    WSThreadExitCounter *counter = [WSThreadExitCounter new];
    [[NSNotificationCenter defaultCenter] addObserver:counter
                                             selector:@selector(threadWillExit:)
                                                 name:NSThreadWillExitNotification
                                               object:nil];
    int records = ZNThread_RecordCount();
    // Heap bytes a thread, over `threads` threads that each send `selector`
    // to `target` once and end.
    auto growth = [&](id target, SEL selector, int threads) {
        size_t before = mallinfo2().uordblks;
        for (int t = 0; t < threads; t++) {
            int exits = sExits;
            [NSThread detachNewThreadSelector:selector toTarget:target withObject:target];
            for (int k = 0; k < 20000 && sExits == exits; k++)
                usleep(100);
            // Past its notification the thread still ends its record.
            for (int k = 0; k < 4000 && ZNThread_RecordCount() > records; k++)
                usleep(100);
            usleep(200);
        }
        return ((double)mallinfo2().uordblks - (double)before) / threads;
    };
    id plain = [NSObject new];
    // The first threads fill what the process keeps for good.
    growth(worker, @selector(work:), 20);
    growth(plain, @selector(isEqual:), 20);
    double compiled = growth(plain, @selector(isEqual:), 300);
    double script = growth(worker, @selector(work:), 300);
    // A result's buffer alone was over 140 bytes.
    EXPECT_LT(script - compiled, 64) << script << " against " << compiled;
    EXPECT_EQ(ZNThread_RecordCount(), records);
    [[NSNotificationCenter defaultCenter] removeObserver:counter];
    [counter release];
    [plain release];
    [worker release];
}

} // namespace
