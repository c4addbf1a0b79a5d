// The object registry: automatic registration, observers, kept values and
// concurrent use.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "Fixtures.h"
#include "IdFixtures.h"
#include "LogCapture.h"

#include <atomic>
#include <cstring>
#include <string>
#include <objc/runtime.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
class IdRegistry : public ::testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::vector<id> allocated;
std::vector<id> freed;
void recordAllocation(id object) { allocated.push_back(object); }
void recordDeallocation(id object) { freed.push_back(object); }
bool contains(const std::vector<id> &list, id object) {
    for (id o : list)
        if (o == object)
            return true;
    return false;
}

// Objects of the class clusters, whose concrete classes allocate for themselves.
std::vector<id> clusterObjects() {
    NSMutableString *mutableString = [NSMutableString stringWithString:@"abc"];
    return {
        [NSArray arrayWithObject:@"x"],
        [NSString stringWithFormat:@"%d", 42],
        [NSString stringWithUTF8String:"hello"],
        [NSNumber numberWithInt:100000],
        [NSNumber numberWithDouble:2.5],
        [NSMutableDictionary dictionary],
        mutableString,
        [[mutableString copy] autorelease],
        [[[FXCounter alloc] init] autorelease],
    };
}
} // namespace

TEST_F(IdRegistry, NilIsRegisteredAtStart) {
    EXPECT_TRUE(ZNId_Lookup(nil));
    EXPECT_EQ(ZNId_KeptValue(nil), nil);
    EXPECT_EQ(ZNNSStringClass, [NSString class]);
    EXPECT_EQ(ZNNSAutoreleasePoolClass, [NSAutoreleasePool class]);
    EXPECT_EQ(ZNProtocolClass, objc_lookUpClass("Protocol"));
    EXPECT_EQ(ZNObjectClass, objc_lookUpClass("ZNObject"));
}

TEST_F(IdRegistry, ClusterObjectsAreRegisteredWhenAllocated) {
    ZNId_AddAllocObserver(recordAllocation);
    allocated.clear();
    for (id object : clusterObjects()) {
        EXPECT_TRUE(ZNId_Lookup(object)) << object_getClassName(object);
        EXPECT_TRUE(contains(allocated, object)) << object_getClassName(object);
    }
    ZNId_RemoveAllocObserver(recordAllocation);
}

TEST_F(IdRegistry, NothingIsRegisteredWithRegisterAllIdsOff) {
    ZNId_AddAllocObserver(recordAllocation);
    allocated.clear();
    ZNOpt_RegisterAllIds = 0;
    std::vector<id> objects = clusterObjects();
    ZNOpt_RegisterAllIds = 1;
    EXPECT_TRUE(allocated.empty());
    for (id object : objects)
        EXPECT_FALSE(ZNId_Lookup(object)) << object_getClassName(object);
    ZNId_RemoveAllocObserver(recordAllocation);
}

TEST_F(IdRegistry, ObserversAreKeptOnceAndRemoved) {
    ZNId_AddDeallocObserver(recordDeallocation);
    ZNId_AddDeallocObserver(recordDeallocation);
    freed.clear();
    id object = [FXCounter new];
    [object release];
    EXPECT_EQ(freed.size(), 1u);
    EXPECT_EQ(freed[0], object);
    EXPECT_EQ(ZNId_RemoveDeallocObserver(recordDeallocation), 0);
    EXPECT_NE(ZNId_RemoveDeallocObserver(recordDeallocation), 0);
    EXPECT_NE(ZNId_RemoveAllocObserver(recordAllocation), 0);
    freed.clear();
    [[FXCounter new] release];
    EXPECT_TRUE(freed.empty());
}

TEST_F(IdRegistry, KeptValueIsReleasedWithItsObject) {
    ZNId_AddDeallocObserver(recordDeallocation);
    freed.clear();
    id object = [FXCounter new];
    id value = [FXCounter new];
    EXPECT_EQ(ZNId_Keep(object, value), value);
    EXPECT_EQ([value retainCount], 2u);
    [value release];
    EXPECT_EQ(ZNId_KeptValue(object), value);
    EXPECT_TRUE(freed.empty());

    [object release];
    EXPECT_TRUE(contains(freed, object));
    EXPECT_TRUE(contains(freed, value));
    EXPECT_FALSE(ZNId_Lookup(object));
    EXPECT_FALSE(ZNId_Lookup(value));
    ZNId_RemoveDeallocObserver(recordDeallocation);
}

TEST_F(IdRegistry, KeepReplacesAndRefuses) {
    FXCounter *object = [[FXCounter new] autorelease];
    FXCounter *first = [[FXCounter new] autorelease];
    FXCounter *second = [[FXCounter new] autorelease];
    ZNId_Keep(object, first);
    ZNId_Keep(object, first); // the same value again keeps one reference
    EXPECT_EQ([first retainCount], 2u);
    ZNId_Keep(object, second);
    EXPECT_EQ([first retainCount], 1u);
    EXPECT_EQ([second retainCount], 2u);

    // Neither pools nor protocols are retained; a word that is no object is kept as is.
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    EXPECT_EQ(ZNGuard([&] { EXPECT_EQ(ZNId_Keep(object, pool), (id)pool); }), nil);
    EXPECT_EQ(ZNGuard([&] { ZNId_Keep(object, (id) @protocol(FXSampleProtocol)); }), nil);
    EXPECT_EQ(ZNId_Keep(object, (id)(uintptr_t)0x1234), (id)(uintptr_t)0x1234);
    EXPECT_EQ(ZNId_Keep(object, nil), nil);
    [pool release];
    EXPECT_EQ([second retainCount], 1u);

    ZNOpt_RegisterAllIds = 0;
    FXCounter *unregistered = [[FXCounter new] autorelease];
    ZNOpt_RegisterAllIds = 1;
    EXPECT_EQ(ZNId_Keep(unregistered, first), ZNID_FAILED);
    EXPECT_EQ(ZNId_KeptValue(unregistered), ZNID_FAILED);
    EXPECT_EQ([first retainCount], 1u);
    LogCapture log;
    EXPECT_EQ(ZNId_Keep(object, ZNID_FAILED), ZNID_FAILED);
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
}

TEST_F(IdRegistry, ExceptionsFromReleasingKeptValuesAreWarnings) {
    struct Case {
        FXReleaseMode mode;
        const char *warning;
    } cases[] = {
        {FXReleaseRaises, "WARNING: exception during release: NSGenericException: release refused"},
        {FXReleaseThrowsObject, "WARNING: exception while releasing object"},
    };
    for (const Case &c : cases) {
        id object = [FXCounter new];
        FXFaultyRelease *value = [FXFaultyRelease new];
        ZNId_Keep(object, value);
        value->mode = c.mode;
        LogCapture log;
        [object release];
        EXPECT_TRUE(log.contains(c.warning)) << log.text();
        EXPECT_FALSE(ZNId_Lookup(object));
        value->mode = FXReleaseNormally;
        [value release];
        [value release];
    }
}

TEST_F(IdRegistry, RegisterRefusesBadObjects) {
    void *page =
        mmap(nullptr, (size_t)getpagesize(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    id garbage = (id)page;
    ZNDStrHolder err;
    EXPECT_EQ(ZNId_RegisterRaw(garbage, &err), ZNID_FAILED);
    EXPECT_STREQ(err.c_str(), "illegal id pointer");
    {
        LogCapture log;
        EXPECT_EQ(ZNId_RegisterRaw(garbage, nullptr), ZNID_FAILED);
        char expected[96];
        snprintf(expected, sizeof expected,
                 "WARNING: attempt to register illegal object 0x%lx: illegal id pointer",
                 (unsigned long)page);
        EXPECT_TRUE(log.contains(expected)) << log.text();
    }
    id raised = ZNGuard([&] { ZNId_Register(garbage); });
    ASSERT_NE(raised, nil);
    EXPECT_TRUE([[raised name] isEqual:NSInvalidArgumentException]);
    EXPECT_TRUE([[raised reason] isEqual:@"illegal id pointer"]);
    EXPECT_FALSE(ZNId_Lookup(garbage));

    ZNOpt_BadObjectCheck = 0;
    EXPECT_EQ(ZNId_RegisterRaw(garbage, nullptr), garbage);
    EXPECT_EQ(ZNId_RegisterRaw(ZNID_FAILED, &err), ZNID_FAILED);
    ZNOpt_BadObjectCheck = 1;
    EXPECT_EQ(ZNId_Find(garbage), garbage);
    // The page stays reserved: its address must not come back as another page.
}

namespace {
std::atomic<int> counterAllocations{0};
std::atomic<int> counterDeallocations{0};
void countAllocation(id object) {
    if (object_getClass(object) == [FXCounter class])
        counterAllocations++;
}
void countDeallocation(id object) {
    if (object_getClass(object) == [FXCounter class])
        counterDeallocations++;
}
int findTarget(void *context, id object, void *) { return object == (id)context ? 7 : 0; }
int countOne(void *context, id, void *) {
    ++*(long *)context;
    return 0;
}
} // namespace

TEST_F(IdRegistry, ThreadsAllocateWhileTheMainThreadEnumerates) {
    ZNId_AddAllocObserver(countAllocation);
    ZNId_AddDeallocObserver(countDeallocation);
    const int perThread = 3000;
    std::atomic<int> unregistered{0};
    std::atomic<bool> done{false};
    auto work = [&] {
        GSRegisterCurrentThread();
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        for (int i = 0; i < perThread; i++) {
            id object = [FXCounter new];
            if (!ZNId_Lookup(object))
                unregistered++;
            ZNId_Keep(object, [NSNumber numberWithInt:100000 + i]);
            [object release];
        }
        [pool release];
        GSUnregisterCurrentThread();
    };
    std::thread first(work), second(work);
    std::thread watcher([&] {
        first.join();
        second.join();
        done = true;
    });
    long visits = 0;
    while (!done)
        ZNId_Enumerate(&visits, countOne, nullptr);
    watcher.join();

    EXPECT_GT(visits, 0);
    EXPECT_EQ(unregistered.load(), 0);
    EXPECT_EQ(counterAllocations.load(), 2 * perThread);
    EXPECT_EQ(counterDeallocations.load(), 2 * perThread);
    FXCounter *target = [[FXCounter new] autorelease];
    EXPECT_EQ(ZNId_Enumerate((void *)target, findTarget, nullptr), 7);
}

TEST_F(IdRegistry, HostObjectsAreKnownUntilFreedAndForgedNamesFail) {
    // Made by the host while the core runs, whether or not a script saw
    // them; a name stops working the moment its object is freed.
    struct Case {
        const char *what;
        id (*make)();
    } cases[] = {
        {"plain object", [] { return (id)[NSObject new]; }},
        {"cluster object", [] { return (id)[[NSMutableArray alloc] initWithCapacity:3]; }},
        {"fixture", [] { return (id)[FXCounter new]; }},
    };
    for (const Case &c : cases) {
        id object = c.make();
        std::string name = ZNId_Name(object);
        ZNDStrHolder err;
        EXPECT_EQ(ZNId_ParseRegistered(name.c_str(), &err), object)
            << c.what << ": " << err.c_str();
        EXPECT_EQ(ZNId_Register(object), object) << c.what; // a script's first sight
        EXPECT_EQ(ZNId_ParseRegistered(name.c_str(), &err), object) << c.what;
        [object release];
        EXPECT_FALSE(ZNId_Lookup(object)) << c.what;
        ZNDStrHolder gone;
        EXPECT_EQ(ZNId_ParseRegistered(name.c_str(), &gone), ZNID_FAILED) << c.what;
        EXPECT_NE(strstr(gone.c_str(), "is not registered"), nullptr) << gone.c_str();
    }
    void *block = malloc(64);
    char forged[64];
    snprintf(forged, sizeof forged, "<NSObject: %p>", block);
    ZNDStrHolder err;
    EXPECT_EQ(ZNId_ParseRegistered(forged, &err), ZNID_FAILED);
    EXPECT_NE(strstr(err.c_str(), "is not registered"), nullptr) << err.c_str();
    free(block);
}

TEST_F(IdRegistry, KeptValuesDoNotOutliveTheirObject) {
    FXCounter *value = [[FXCounter new] autorelease];
    std::vector<id> freedWithValues;
    for (int i = 0; i < 50; i++) {
        id object = [FXCounter new];
        EXPECT_EQ(ZNId_Keep(object, value), value);
        if (i % 2) {
            EXPECT_EQ(ZNId_Keep(object, nil), nil); // cleared again
            EXPECT_EQ(ZNId_KeptValue(object), nil);
        }
        freedWithValues.push_back(object);
        [object release];
    }
    EXPECT_EQ([value retainCount], 1u);
    // New objects (often at the addresses just freed) start without a value.
    std::vector<id> fresh;
    for (int i = 0; i < 50; i++) {
        fresh.push_back([FXCounter new]);
        EXPECT_EQ(ZNId_KeptValue(fresh.back()), nil);
    }
    id keeper = fresh[7];
    ZNId_Keep(keeper, value);
    ZNHashTable *copy = ZNId_Table();
    ZNHashEntry *entry = ZNHash_FindEntry(copy, keeper);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(ZNHash_GetValue(entry), (void *)value);
    ZNHashEntry *other = ZNHash_FindEntry(copy, fresh[8]);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(ZNHash_GetValue(other), nullptr);
    for (id object : fresh)
        [object release];
    EXPECT_EQ(ZNHash_FindEntry(ZNId_Table(), keeper), nullptr);
    EXPECT_EQ([value retainCount], 1u);
}
