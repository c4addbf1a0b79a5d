// Per-thread records, release observers, named blocks and the method frame.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "Fixtures.h"
#include "LogCapture.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
std::vector<std::string> released;
ZNThreadState *lastReleased = nullptr;
void *thirdBridgeWordAtRelease = nullptr;

void observeA(ZNThreadState *record) {
    released.push_back("A");
    lastReleased = record;
    thirdBridgeWordAtRelease = record->bridgeWords[2];
}
void observeB(ZNThreadState *) { released.push_back("B"); }
void observeRaising(ZNThreadState *) {
    [NSException raise:NSInternalInconsistencyException format:@"observer failed"];
}

// Lets a test step another thread through its stages.
class Rendezvous {
  public:
    void signal(int stage) {
        std::lock_guard<std::mutex> guard(lock_);
        stage_ = stage;
        changed_.notify_all();
    }
    void waitFor(int stage) {
        std::unique_lock<std::mutex> guard(lock_);
        changed_.wait(guard, [&] { return stage_ >= stage; });
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    int stage_ = 0;
};

// Every test starts and ends with the calling thread without a record.
class ThreadRecords : public ::testing::Test {
  protected:
    void SetUp() override { forget(); }
    void TearDown() override { forget(); }
    static void forget() {
        ZNThread_DetachThread(ZNThread_Self());
        released.clear();
        lastReleased = nullptr;
        thirdBridgeWordAtRelease = nullptr;
    }
};
} // namespace

TEST_F(ThreadRecords, OneStableRecordPerThread) {
    ZNThreadState *mine = ZNThread_State();
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(ZNThread_State(), mine);
    EXPECT_EQ(ZNThread_Find(), mine);
    EXPECT_EQ(mine->thread, ZNThread_Self());
    EXPECT_EQ(mine->useCount, 1);

    // Both threads hold their records at the same time.
    Rendezvous both;
    ZNThreadState *records[2] = {nullptr, nullptr};
    uintptr_t ids[2] = {0, 0};
    auto body = [&](int i) {
        records[i] = ZNThread_State();
        ids[i] = ZNThread_Self();
        EXPECT_EQ(ZNThread_State(), records[i]);
        both.signal(i + 1);
        both.waitFor(2);
    };
    std::thread first(body, 0);
    both.waitFor(1);
    std::thread second(body, 1);
    first.join();
    second.join();
    EXPECT_NE(records[0], records[1]);
    EXPECT_NE(records[0], mine);
    EXPECT_NE(records[1], mine);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(records[0]->thread, ids[0]);
    EXPECT_EQ(records[1]->thread, ids[1]);
}

// The C library hands an ended thread's identifier to the next thread.
TEST_F(ThreadRecords, NewThreadDoesNotInheritAnEndedThreadsRecord) {
    std::thread([] {
        ZNThread_State();
        *(int *)ZNThread_Block("left", sizeof(int)) = 7;
    }).join();
    std::thread([] {
        EXPECT_EQ(ZNThread_Find(), nullptr);
        ZNThreadState *record = ZNThread_State();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->useCount, 1);
        EXPECT_EQ(ZNThread_Block("left", 0), nullptr);
    }).join();
}

TEST_F(ThreadRecords, AttachAndDetachCountUses) {
    EXPECT_EQ(ZNThread_Find(), nullptr);
    EXPECT_EQ(ZNThread_Detach(), 0);
    EXPECT_EQ(ZNThread_Attach(), 1);
    ZNThreadState *record = ZNThread_Find();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->useCount, 1);
    EXPECT_EQ(ZNThread_Attach(), 0);
    EXPECT_EQ(ZNThread_State(), record);
    EXPECT_EQ(record->useCount, 2);

    EXPECT_EQ(ZNThread_Detach(), 0);
    EXPECT_EQ(record->useCount, 1);
    EXPECT_EQ(ZNThread_Detach(), 1);
    EXPECT_EQ(ZNThread_Find(), nullptr);

    ZNThreadState *again = ZNThread_State();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->useCount, 1);
}

TEST_F(ThreadRecords, DetachThreadReleasesAnotherThreadsRecordWhateverItsCount) {
    released.clear();
    ZNThread_AddReleaseObserver(observeA);
    Rendezvous steps;
    uintptr_t threadId = 0;
    ZNThreadState *record = nullptr;
    bool foundAfterRelease = true;
    std::thread other([&] {
        ZNThread_Attach();
        ZNThread_Attach();
        ZNThread_Attach();
        record = ZNThread_Find();
        threadId = ZNThread_Self();
        steps.signal(1);
        steps.waitFor(2);
        // The record this thread looked up before must not be handed out again.
        foundAfterRelease = ZNThread_Find() != nullptr;
    });
    steps.waitFor(1);
    // Making its record released any record an ended thread of the same
    // identifier had left: only the release below counts.
    released.clear();
    ASSERT_EQ(record->useCount, 3);
    ZNThreadState *mine = ZNThread_State();

    EXPECT_EQ(ZNThread_DetachThread(threadId), 1);
    EXPECT_EQ(lastReleased, record);
    EXPECT_EQ(released.size(), 1u);
    EXPECT_EQ(ZNThread_DetachThread(threadId), 0);
    steps.signal(2);
    other.join();
    EXPECT_FALSE(foundAfterRelease);
    EXPECT_EQ(ZNThread_Find(), mine);
    ZNThread_RemoveReleaseObserver(observeA);
}

TEST_F(ThreadRecords, ReleaseObserversRunNewestFirstWithTheRecord) {
    released.clear();
    ZNThread_AddReleaseObserver(observeA);
    ZNThread_AddReleaseObserver(observeB);
    ZNThread_AddReleaseObserver(observeA);

    ZNThreadState *record = ZNThread_State();
    record->bridgeWords[2] = (void *)0x1234;
    EXPECT_EQ(ZNThread_Detach(), 1);
    EXPECT_EQ(released, (std::vector<std::string>{"A", "B", "A"}));
    EXPECT_EQ(lastReleased, record);
    EXPECT_EQ(thirdBridgeWordAtRelease, (void *)0x1234);

    // Removal drops the newest entry of the function.
    released.clear();
    ZNThread_RemoveReleaseObserver(observeA);
    ZNThread_State();
    ZNThread_Detach();
    EXPECT_EQ(released, (std::vector<std::string>{"B", "A"}));

    ZNThread_RemoveReleaseObserver(observeA);
    ZNThread_RemoveReleaseObserver(observeB);
    ZNThread_RemoveReleaseObserver(observeB); // not registered: nothing happens
    released.clear();
    ZNThread_State();
    ZNThread_Detach();
    EXPECT_TRUE(released.empty());
}

TEST_F(ThreadRecords, RaisingObserverDoesNotStopTheRelease) {
    released.clear();
    ZNThread_AddReleaseObserver(observeB);
    ZNThread_AddReleaseObserver(observeRaising);
    ZNThread_State();
    ZNThread_Block("kept", 32);
    id raised = ZNGuard([] { ZNThread_Detach(); });
    ASSERT_NE(raised, nil);
    EXPECT_STREQ([[(NSException *)raised reason] UTF8String], "observer failed");
    EXPECT_EQ(released, (std::vector<std::string>{"B"}));
    EXPECT_EQ(ZNThread_Find(), nullptr);
    ZNThread_RemoveReleaseObserver(observeRaising);
    ZNThread_RemoveReleaseObserver(observeB);
}

TEST_F(ThreadRecords, NamedBlocks) {
    {
        LogCapture log;
        EXPECT_EQ(ZNThread_Block("early", 16), nullptr);
        EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
    }
    ZNThread_State();
    EXPECT_EQ(ZNThread_Block("buf", 0), nullptr);
    EXPECT_EQ(ZNThread_Block("buf", -5), nullptr);
    unsigned char *block = static_cast<unsigned char *>(ZNThread_Block("buf", 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; i++)
        ASSERT_EQ(block[i], 0) << i;
    block[63] = 1;
    EXPECT_EQ(ZNThread_Block("buf", 0), block);
    EXPECT_EQ(ZNThread_Block("buf", 4096), block);
    EXPECT_NE(ZNThread_Block("other", 8), block);
    {
        LogCapture log;
        EXPECT_EQ(ZNThread_Block(nullptr, 8), nullptr);
        EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
    }
}

TEST_F(ThreadRecords, MethodFrame) {
    EXPECT_EQ(ZNThread_MethodReceiver(), nil);
    EXPECT_EQ(ZNThread_MethodClass(), Nil);
    EXPECT_EQ(ZNThread_MethodListIndex(), 0);

    // FXCounter has one method list: its own implementation.
    FXCounter *receiver = [[FXCounter new] autorelease];
    void *frame[2] = {receiver, [FXCounter class]};
    ZNThreadState *record = ZNThread_State();
    record->methodFrame = frame;
    record->methodListDepth = 0;
    EXPECT_EQ(ZNThread_MethodReceiver(), receiver);
    EXPECT_EQ(ZNThread_MethodClass(), [FXCounter class]);
    EXPECT_EQ(ZNThread_MethodListIndex(), 0);
    record->methodListDepth = -1;
    EXPECT_EQ(ZNThread_MethodListIndex(), 1);
    record->methodFrame = nullptr;
}

namespace {
// Recurses, each level with a frame of about 4 KB, until the stack is low.
__attribute__((noinline)) int depthUntilLow(size_t reserve, int depth) {
    char frame[4096];
    asm volatile("" : : "r"(frame) : "memory"); // the frame stays on the stack
    if (ZNThread_StackLow(nullptr, reserve) || depth > 100000)
        return depth;
    int reached = depthUntilLow(reserve, depth + 1);
    asm volatile("" : : "r"(frame) : "memory"); // and the call is no tail call
    return reached;
}
} // namespace

TEST_F(ThreadRecords, StackLowMeasuresTheThreadsOwnStack) {
    EXPECT_FALSE(ZNThread_StackLow(nullptr, 64 * 1024));
    // A 1 MB thread is low after about 1 MB less the reserve, long before
    // it would overflow; the main thread's much larger stack lasts longer.
    int small = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, [](void *out) -> void * {
        *static_cast<int *>(out) = depthUntilLow(256 * 1024, 0);
        return nullptr;
    }, &small), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_GT(small, 100);
    EXPECT_LT(small, 256);
    EXPECT_GT(depthUntilLow(256 * 1024, 0), 1000);
}
