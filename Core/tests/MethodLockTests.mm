// The method registry's lock: recursive for its holder, exclusive between
// threads, and the wait step asked only when a thread has to wait.
#include <KelCore/Bridge/ZNMethod.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

std::atomic<int> waitsBegun{0};
std::atomic<int> waitsEnded{0};
int waitWord;

void *beginWait() {
    waitsBegun++;
    return &waitWord;
}
void endWait(void *word) {
    if (word == &waitWord)
        waitsEnded++;
}

struct WaitSteps {
    WaitSteps() {
        waitsBegun = waitsEnded = 0;
        ZNMethod_SetLockWait(beginWait, endWait);
    }
    ~WaitSteps() { ZNMethod_SetLockWait(nullptr, nullptr); }
};

} // namespace

TEST(MethodLock, HolderTakesItAgainOthersWaitUntilTheLastUnlock) {
    WaitSteps steps;
    ZNMethod_Lock();
    ZNMethod_Lock(); // the holder's nested take does not wait
    EXPECT_EQ(waitsBegun.load(), 0);
    std::atomic<bool> taken{false};
    std::thread other([&] {
        ZNMethodLockGuard guard;
        taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ZNMethod_Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // One unlock of two: still held.
    EXPECT_FALSE(taken.load());
    ZNMethod_Unlock();
    other.join();
    EXPECT_TRUE(taken.load());
    // The other thread waited, and got its runtime's lock back after.
    EXPECT_EQ(waitsBegun.load(), 1);
    EXPECT_EQ(waitsEnded.load(), 1);
}

TEST(MethodLock, NestedTakesOnManyThreadsStayExclusive) {
    constexpr int kThreads = 4, kRounds = 20000;
    long shared = 0; // written only under the lock
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&] {
            for (int k = 0; k < kRounds; k++) {
                ZNMethodLockGuard outer;
                long seen = shared;
                {
                    ZNMethodLockGuard inner;
                    shared = seen + 1;
                }
                shared += 1;
            }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(shared, 2L * kThreads * kRounds);
}
