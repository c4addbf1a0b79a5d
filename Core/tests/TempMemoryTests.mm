// Temporary memory: autoreleased buffers, arenas and the cyclic pool.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <atomic>
#include <set>
#include <stdint.h>
#include <string.h>
#include <thread>
#include <vector>

namespace {
bool allZero(const void *block, size_t length) {
    const unsigned char *bytes = static_cast<const unsigned char *>(block);
    for (size_t i = 0; i < length; i++)
        if (bytes[i])
            return false;
    return true;
}

// A zone over the default one that records what is freed through it.
std::set<void *> freedBlocks;
NSZone countingZone;
void countingFree(NSZone *, void *pointer) {
    freedBlocks.insert(pointer);
    NSZoneFree(NSDefaultMallocZone(), pointer);
}
NSZone *makeCountingZone() {
    freedBlocks.clear();
    countingZone = *NSDefaultMallocZone();
    countingZone.free = countingFree;
    countingZone.next = nullptr;
    return &countingZone;
}

// Tests that may count through the zone start with nothing counted and
// leave the core's zone as they found it.
class CountingZoneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        saved_ = ZNZone_Temp;
        freedBlocks.clear();
    }
    void TearDown() override { ZNZone_Temp = saved_; }

    void *saved_ = nullptr;
};
class CyclicPool : public CountingZoneTest {};
class Arena : public CountingZoneTest {};
} // namespace

TEST_F(CyclicPool, ThirtyThirdAllocationReusesTheFirstSlot) {
    KelCore_Init();
    unsigned char *first = static_cast<unsigned char *>(ZNTemp_Cyclic(40));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(allZero(first, 40 + 128));
    memset(first, 0xAB, 40 + 128);
    std::set<void *> others;
    for (int i = 0; i < 31; i++)
        others.insert(ZNTemp_Cyclic(40));
    EXPECT_EQ(others.size(), 31u);
    EXPECT_EQ(others.count(first), 0u);
    void *thirtyThird = ZNTemp_Cyclic(40);
    EXPECT_EQ(thirtyThird, first);
    EXPECT_TRUE(allZero(thirtyThird, 40 + 128));
}

// Other threads' allocations leave a thread's last 32 cyclic blocks alone.
TEST_F(CyclicPool, EachThreadHasItsOwn) {
    KelCore_Init();
    const int kThreads = 4;
    std::atomic<int> ready{0};
    std::vector<int> damaged(kThreads, 0);
    auto body = [&](int t) {
        const size_t length = 64;
        const unsigned char mark = (unsigned char)(t + 1);
        unsigned char *recent[32] = {};
        ready++;
        while (ready < kThreads)
            std::this_thread::yield();
        for (int i = 0; i < 20000; i++) {
            unsigned char *oldest = recent[i % 32];
            if (oldest && (oldest[0] != mark || oldest[length + 127] != mark))
                damaged[t]++;
            unsigned char *block = static_cast<unsigned char *>(ZNTemp_Cyclic(length));
            memset(block, mark, length + 128);
            recent[(i + 1) % 32] = block;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back(body, t);
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(damaged, std::vector<int>(kThreads, 0));
}

TEST_F(CyclicPool, FreedWhenItsThreadEnds) {
    ZNZone_Temp = makeCountingZone();
    void *block = nullptr;
    std::thread([&] { block = ZNTemp_Cyclic(8); }).join();
    ZNZone_Temp = saved_;
    EXPECT_EQ(freedBlocks.count(block), 1u);
    EXPECT_EQ(freedBlocks.size(), 3u); // the block, the slot array, the pool
}

TEST_F(CyclicPool, LeakWarningGivesTheLengthWithTheExtraBytes) {
    LogCapture log;
    ZNTemp_Cyclic(10);
    EXPECT_FALSE(log.contains("cyc malloc")) << log.text();
    ZNOpt_LeakWarn = 1;
    ZNTemp_Cyclic(10);
    ZNTemp_Alloc(0);
    ZNOpt_LeakWarn = 0;
    EXPECT_TRUE(log.contains("WARNING: cyc malloc [138]")) << log.text();
    EXPECT_TRUE(log.contains("cyc malloc [128]")) << log.text();
}

// Without an arena ZNTemp_Alloc draws on the pool; with one, on the arena.
TEST(TempAlloc, UsesTheArenaWhenThereIsOne) {
    LogCapture log;
    ZNOpt_LeakWarn = 1;
    void *cyclic = ZNTemp_Alloc(20);
    EXPECT_TRUE(log.contains("cyc malloc [148]")) << log.text();
    EXPECT_TRUE(allZero(cyclic, 148));
    log.clear();

    ZNArena_Push(0);
    ZNArena *arena = ZNThread_Find()->arenas;
    EXPECT_EQ(arena->capacity, 8);
    void *block = ZNTemp_Alloc(20);
    ZNOpt_LeakWarn = 0;
    EXPECT_FALSE(log.contains("cyc malloc")) << log.text();
    ASSERT_EQ(arena->count, 1);
    EXPECT_EQ(arena->blocks[0], block);
    EXPECT_TRUE(allZero(block, 20));
    ZNArena_Pop();
    EXPECT_EQ(ZNThread_Find()->arenas, nullptr);
}

TEST_F(Arena, PopAfterNestedPushFreesOnlyTheInnerArena) {
    ZNZone_Temp = makeCountingZone();
    ZNArena_Push(4);
    void *outerBlock = ZNTemp_Alloc(16);
    ZNArena *outer = ZNThread_Find()->arenas;
    ZNArena_Push(2);
    ZNArena *inner = ZNThread_Find()->arenas;
    // Every arena returns its memory to the zone it came from.
    ZNZone_Temp = saved_;
    EXPECT_EQ(inner->previous, outer);
    std::vector<void *> innerBlocks;
    for (int i = 0; i < 3; i++)
        innerBlocks.push_back(ZNTemp_Alloc(8));
    EXPECT_EQ(inner->capacity, 4);
    void *innerArray = inner->blocks;

    ZNArena_Pop();
    for (void *block : innerBlocks)
        EXPECT_EQ(freedBlocks.count(block), 1u);
    EXPECT_EQ(freedBlocks.count(innerArray), 1u);
    EXPECT_EQ(freedBlocks.count(inner), 1u);
    EXPECT_EQ(freedBlocks.count(outerBlock), 0u);
    EXPECT_EQ(freedBlocks.size(), 5u);
    EXPECT_EQ(ZNThread_Find()->arenas, outer);
    ASSERT_EQ(outer->count, 1);
    EXPECT_EQ(outer->blocks[0], outerBlock);

    ZNArena_Pop();
    EXPECT_EQ(freedBlocks.count(outerBlock), 1u);
    EXPECT_EQ(ZNThread_Find()->arenas, nullptr);

    LogCapture log;
    ZNArena_Pop();
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
}

TEST(TempBytes, ZeroFilledAndNeverNull) {
    unsigned char *bytes = static_cast<unsigned char *>(ZNTemp_Bytes(256));
    ASSERT_NE(bytes, nullptr);
    EXPECT_TRUE(allZero(bytes, 256));
    EXPECT_NE(ZNTemp_Bytes(0), nullptr);
}

// Lengths no allocation can satisfy, including ones that would wrap round
// when the extra bytes are added, raise instead of handing out a short block.
TEST(TempMemory, ImpossibleLengthsRaise) {
    KelCore_Init();
    ZNArena_Push(0);
    const size_t lengths[] = {SIZE_MAX, SIZE_MAX - 64, (size_t)1 << 62};
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        id bytes = ZNGuard([&] { ZNTemp_Bytes(length); });
        id cyclic = ZNGuard([&] { ZNTemp_Cyclic(length); });
        id arena = ZNGuard([&] { ZNTemp_Alloc(length); });
        for (id raised : {bytes, cyclic, arena}) {
            ASSERT_NE(raised, nil);
            EXPECT_TRUE([[(NSException *)raised name] isEqualToString:NSMallocException]);
        }
    }
    EXPECT_EQ(ZNThread_Find()->arenas->count, 0);
    ZNArena_Pop();
    EXPECT_NE(ZNTemp_Cyclic(8), nullptr);
}

// Growing an arena's block array and reusing the cyclic pool's slots at
// changing sizes reallocate blocks of the temporary zone; that must leave
// the zone whole.  Run in a child: a damaged zone ends the process.
TEST(TempMemoryDeathTest, GrowthAndReuseKeepTheZoneWhole) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            KelCore_Init();
            bool whole = true;
            for (int round = 0; round < 50; round++) {
                ZNArena_Push(2);
                for (int k = 0; k < 10 + round; k++) {
                    size_t length = 16 + (size_t)(k * 7 % 61);
                    auto *block = static_cast<unsigned char *>(ZNTemp_Alloc(length));
                    whole = whole && allZero(block, length);
                    memset(block, 0xA5, length);
                }
                ZNArena_Pop();
            }
            for (int k = 0; k < 10000; k++) {
                size_t length = (size_t)(k * 37 % 997);
                auto *block = static_cast<unsigned char *>(ZNTemp_Cyclic(length));
                whole = whole && allZero(block, length + 128);
                memset(block, 0x5A, length + 128);
            }
            // Fresh blocks of the zone are still handed out and freed.
            for (int k = 0; k < 100; k++)
                ZNDStr_Dealloc(ZNDStr_New());
            exit(whole ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

// The zones keep their names; their blocks go back through the zone that
// NSZoneFromPointer names for them.
TEST(TempMemory, TheZonesAreNamedAndFreeTheirBlocksAnyWay) {
    KelCore_Init();
    EXPECT_STREQ([NSZoneName((NSZone *)ZNZone_Temp) UTF8String], "ZNKelSys-Temp-Stuff");
    EXPECT_STREQ([NSZoneName((NSZone *)ZNZone_Runtime) UTF8String], "ZNKelSys-Runtime");
    for (void *zoneWord : {ZNZone_Temp, ZNZone_Runtime}) {
        NSZone *zone = static_cast<NSZone *>(zoneWord);
        void *block = NSZoneMalloc(zone, 24);
        block = NSZoneRealloc(zone, block, 4096);
        memset(block, 1, 4096);
        NSZoneFree(NSZoneFromPointer(block), block);
    }
}
