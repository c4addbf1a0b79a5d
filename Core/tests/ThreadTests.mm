// Per-thread records, release observers, named blocks and the method frame.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "Fixtures.h"
#include "LogCapture.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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
        // The record goes with its thread.
        EXPECT_EQ(records[i]->thread, ids[i]);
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
#ifdef __SANITIZE_THREAD__
    // Its per-thread state lies in the thread's own stack, about 750 KB of it.
    GTEST_SKIP() << "ThreadSanitizer takes most of a 1 MB stack";
#endif
    EXPECT_FALSE(ZNThread_StackLow(nullptr, 64 * 1024));
    // A 1 MB thread is low after about 1 MB less the reserve, long before
    // it would overflow; the main thread's much larger stack lasts longer.
    int small = 0;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1024 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void *out) -> void * {
                      *static_cast<int *>(out) = depthUntilLow(256 * 1024, 0);
                      return nullptr;
                  },
                  &small),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_GT(small, 100);
    EXPECT_LT(small, 256);
    EXPECT_GT(depthUntilLow(256 * 1024, 0), 1000);
}

namespace {
// A slot of this test executable, claimed once per process.
std::atomic<int> slotValuesFreed{0};
void freeSlotValue(ZNThreadState *, void *value) {
    delete static_cast<int *>(value);
    slotValuesFreed++;
}
int testSlot() {
    static int slot = ZNThread_NewSlot(freeSlotValue);
    return slot;
}

// Uses the record from a C++ thread-local object's destructor, which runs
// before the record's own release at the thread's end.
struct RecordUserAtExit {
    bool armed = false;
    bool *sawRecord = nullptr;
    ~RecordUserAtExit() {
        if (armed)
            *sawRecord = ZNThread_Find() != nullptr;
    }
};
thread_local RecordUserAtExit recordUserAtExit;

// A slot destructor that makes the thread's record again, once.
std::atomic<int> remade{0};
void remakeRecord(ZNThreadState *, void *) {
    if (remade++ == 0) {
        ZNThread_State();
        *(int *)ZNThread_Block("again", sizeof(int)) = 1;
    }
}
} // namespace

TEST_F(ThreadRecords, SlotDestructorsRunAtReleaseAndClearTheirWords) {
    int slot = testSlot();
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, ZNTHREAD_BRIDGE_WORDS);
    ZNThreadState *record = ZNThread_State();
    EXPECT_EQ(ZNThread_SlotValue(record, slot), nullptr);
    record->bridgeWords[slot] = new int(5);
    int before = slotValuesFreed;
    EXPECT_EQ(ZNThread_Detach(), 1);
    EXPECT_EQ(slotValuesFreed - before, 1);
    // A new record starts with the word empty; an empty word has no call.
    record = ZNThread_State();
    EXPECT_EQ(ZNThread_SlotValue(record, slot), nullptr);
    EXPECT_EQ(ZNThread_Detach(), 1);
    EXPECT_EQ(slotValuesFreed - before, 1);
}

// Many short threads that each make a record and fill a slot leave
// nothing behind: the records go when their threads end.
TEST_F(ThreadRecords, RecordsGoWithTheirThreads) {
    int slot = testSlot();
    ZNThread_State();
    int records = ZNThread_RecordCount();
    int freedBefore = slotValuesFreed;
    constexpr int kThreads = 200;
    for (int k = 0; k < kThreads; k++)
        std::thread([slot] {
            ZNThreadState *record = ZNThread_State();
            ZNThread_Attach(); // a use count above 1 does not keep it
            ZNThread_Block("block", 64);
            record->bridgeWords[slot] = new int(1);
        }).join();
    EXPECT_EQ(ZNThread_RecordCount(), records);
    EXPECT_EQ(slotValuesFreed - freedBefore, kThreads);
}

TEST_F(ThreadRecords, RecordOutlivesThreadLocalsAndIsReleasedWhenMadeAgainAtExit) {
    int records = ZNThread_RecordCount();
    bool sawRecord = false;
    std::thread([&] {
        ZNThread_State();
        recordUserAtExit.sawRecord = &sawRecord;
        recordUserAtExit.armed = true;
    }).join();
    EXPECT_TRUE(sawRecord);
    EXPECT_EQ(ZNThread_RecordCount(), records);

    static int remaking = ZNThread_NewSlot(remakeRecord);
    ASSERT_GE(remaking, 0);
    remade = 0;
    std::thread([&] { ZNThread_State()->bridgeWords[remaking] = &remade; }).join();
    EXPECT_EQ(remade, 1);
    EXPECT_EQ(ZNThread_RecordCount(), records);
}

namespace {
// Checks what the exit left once the core's exit handler has run: a static
// object made before that handler was armed is destroyed after it runs.
struct ExitWitness {
    int (*check)() = nullptr; // the process's status
    ~ExitWitness() {
        if (check)
            _exit(check());
    }
};
ExitWitness exitWitness;
} // namespace

// A thread already releasing its record when the process exits finishes
// before the exit tears down what the release may touch.
TEST(ThreadExitDeathTest, ReleaseInProgressEndsBeforeTheExitGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KelCore_Init();
            static std::atomic<int> stage{0};
            int slot = ZNThread_NewSlot([](ZNThreadState *, void *) {
                stage = 1;
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                stage = 2;
            });
            std::thread([slot] { ZNThread_SetSlotValue(ZNThread_State(), slot, &stage); }).detach();
            while (stage == 0)
                std::this_thread::yield();
            exitWitness.check = [] { return stage == 2 ? 0 : 3; };
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A thread that ends once the exit has begun leaves its record and slot
// values to the process's end.
TEST(ThreadExitDeathTest, ThreadEndingDuringTheExitLeavesItsRecord) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KelCore_Init();
            static std::atomic<int> freed{0};
            static std::atomic<bool> ready{false};
            static pthread_t thread;
            static int slot = ZNThread_NewSlot([](ZNThreadState *, void *) { freed++; });
            pthread_create(
                &thread, nullptr,
                [](void *) -> void * {
                    ZNThread_SetSlotValue(ZNThread_State(), slot, &freed);
                    ready = true;
                    while (!ZNThread_ProcessExiting())
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return nullptr;
                },
                nullptr);
            while (!ready)
                std::this_thread::yield();
            exitWitness.check = [] {
                pthread_join(thread, nullptr);
                return freed == 0 && ZNThread_BeginTeardown() == 0 ? 0 : 4;
            };
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Threads that start a component together: one runs the start-up, the
// others return only once it has ended; a call nested in it returns at once.
TEST(StartOnce, OneRunTheOthersWaitForItAndANestedCallReturnsAtOnce) {
    static ZNOnce once;
    static std::atomic<int> runs{0};
    static std::atomic<bool> finished{false};
    static std::atomic<bool> nestedReturnedEarly{false};
    auto body = [](void *) {
        runs++;
        ZNOnce_Run(
            &once, [](void *) { runs += 100; }, nullptr);
        nestedReturnedEarly = !finished;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        finished = true;
    };
    std::atomic<int> sawFinished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++)
        threads.emplace_back([&] {
            ZNOnce_Run(&once, body, nullptr);
            if (finished)
                sawFinished++;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(nestedReturnedEarly);
    EXPECT_EQ(sawFinished, 4);
}
