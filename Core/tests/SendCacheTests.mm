// The per-thread method cache of plain sends and the pool rule of a send.
#include "SendSupport.h"

#include <KelCore/Bridge/ZNCDataBlocks.h>

#import <GNUstepBase/NSThread+GNUstepBase.h>

#include <objc/runtime.h>

#include <stddef.h>

#include <string>
#include <thread>
#include <vector>

static int trackedAlive = 0;
static bool autoreleasing = false;
static bool raising = false;

@interface SCTracked : NSObject
@end
@implementation SCTracked
- (id)init {
    if ((self = [super init]))
        trackedAlive++;
    return self;
}
- (void)dealloc {
    trackedAlive--;
    [super dealloc];
}
@end

// -count autoreleases an object only while `autoreleasing` is set.
@interface SCSender : NSObject
@end
@implementation SCSender
- (int)count {
    if (autoreleasing)
        [[[SCTracked alloc] init] autorelease];
    return 1;
}
- (int)one {
    return 1;
}
- (id)made {
    return [[[SCTracked alloc] init] autorelease];
}
// Leaves a pool of its own open, holding an object.
- (int)leavesPoolOpen {
    [[NSAutoreleasePool alloc] init];
    [[[SCTracked alloc] init] autorelease];
    return 1;
}
// Raises while `raising` is set, after autoreleasing an object (as raising
// itself autoreleases the exception and its reason).
- (int)sometimes {
    if (raising) {
        [[[SCTracked alloc] init] autorelease];
        [NSException raise:NSRangeException format:@"raised on request"];
    }
    return 1;
}
// Returns itself; autoreleases an object only while `autoreleasing` is set.
- (id)itself {
    if (autoreleasing)
        [[[SCTracked alloc] init] autorelease];
    return self;
}
@end

// Runs `during` while an NSThread's exit notification is posted.
@interface SCExitWatch : NSObject {
  @public
    void (*during)(void *);
    void *context;
}
@end
@implementation SCExitWatch
- (void)threadWillExit:(NSNotification *)notification {
    (void)notification;
    if (during)
        during(context);
}
@end

typedef struct SCPair {
    id first;
    int between;
    id second;
} SCPair;

// Hands objects back through pointers, as -scanUpToString:intoString: and
// NSError ** arguments do: each new and autoreleased.
@interface SCHandsBack : NSObject
@end
@implementation SCHandsBack
- (void)handBack:(id *)out {
    *out = [[[SCTracked alloc] init] autorelease];
}
- (void)handBackPair:(SCPair *)pair {
    pair->first = [[[SCTracked alloc] init] autorelease];
    pair->second = [[[SCTracked alloc] init] autorelease];
}
- (void)handBackTwo:(id (*)[2])two {
    (*two)[0] = [[[SCTracked alloc] init] autorelease];
    (*two)[1] = [[[SCTracked alloc] init] autorelease];
}
@end

@interface SCSenderChild : SCSender
@end
@implementation SCSenderChild
@end

// Asked for the signature of a method it lacks, it raises (as the runtime's
// forwarding does for a selector nobody can describe).
@interface SCUndescribed : NSObject
@end
@implementation SCUndescribed
- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    if (class_respondsToSelector(object_getClass(self), selector))
        return [super methodSignatureForSelector:selector];
    [NSException raise:NSInvalidArgumentException format:@"no signature"];
    return nil;
}
@end

namespace {

int two(id, SEL) { return 2; }
int three(id, SEL) { return 3; }
IMP asImp(int (*function)(id, SEL)) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

class SendCache : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        trackedAlive = 0;
        autoreleasing = false;
        raising = false;
    }

    // A plain send as the bridges make one: the cached find, the rule's
    // pool, and the exception kept only until the failure is reported.
    // With `marked`, the pool is a place in the thread's pool.
    int sendAsBridges(id receiver, SEL selector, bool marked = false) {
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNSendCacheEntry *entry = nullptr;
        ZNMethodDesc *desc = ZNSend_FindCached(receiver, selector, &buffer, &entry, &err);
        EXPECT_NE(desc, nullptr) << err.c_str();
        if (!desc)
            return 1;
        void *values[2] = {nullptr, nullptr};
        id exception = nil;
        ZNSendPool pool;
        if (marked)
            ZNSend_PoolBeginMarked(&pool, receiver, entry);
        else
            ZNSend_PoolBegin(&pool, receiver, entry);
        int failed = ZNSend_CallEntry(&err, lang, entry, receiver, desc, 2, values, nullptr,
                                      &exception, 0, 0);
        [exception retain];
        [ZNSend_PoolEnd(&pool, failed) release];
        [exception release];
        return failed;
    }

    // Runs `work` on a thread of its own, with a fresh send cache and a
    // pool that lasts as long as the work (as a script's does).
    template <class F> void onNewThread(F work) {
        std::thread([&] {
            NSAutoreleasePool *lasting = [[NSAutoreleasePool alloc] init];
            work();
            [lasting release];
        }).join();
    }

    // One send through the cached path, with its pool as the rule says.
    int send(id receiver, SEL selector) {
        ZNDStrHolder err;
        void *values[2] = {nullptr, nullptr};
        id exception = nil;
        int failed =
            ZNSend_CallCached(&err, lang, receiver, selector, 2, values, nullptr, &exception, 0, 0);
        EXPECT_EQ(failed, 0) << err.c_str();
        return failed;
    }

    // A plain send with arguments, as the bridges make one (a place in the
    // thread's pool where the rule gives one); its result, or null (always
    // without `fetched`: the test language retains an object result).
    TL::Holder sendWith(id receiver, SEL selector, std::initializer_list<TLValue *> args,
                        bool fetched = true) {
        std::vector<TL::Holder> held;
        std::vector<void *> values(2, nullptr);
        for (TLValue *v : args) {
            held.emplace_back(v);
            values.push_back(v);
        }
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNSendCacheEntry *entry = nullptr;
        ZNMethodDesc *desc = ZNSend_FindCached(receiver, selector, &buffer, &entry, &err);
        EXPECT_NE(desc, nullptr) << err.c_str();
        if (!desc)
            return nullptr;
        void *result = nullptr;
        id exception = nil;
        ZNSendPool pool;
        ZNSend_PoolBeginMarked(&pool, receiver, entry);
        int failed = ZNSend_CallEntry(&err, lang, entry, receiver, desc, (int)values.size(),
                                      values.data(), fetched ? &result : nullptr, &exception, 0, 0);
        EXPECT_EQ(failed, 0) << err.c_str();
        [ZNSend_PoolEnd(&pool, failed) release];
        return TL::Holder(static_cast<TLValue *>(result));
    }

    // The implementation the cached find gives.
    IMP found(id receiver, SEL selector) {
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNSendCacheEntry *entry = nullptr;
        ZNMethodDesc *desc = ZNSend_FindCached(receiver, selector, &buffer, &entry, &err);
        EXPECT_NE(entry, nullptr);
        return desc ? desc->imp : nullptr;
    }
};

// Replaced and added methods are seen by the very next send.
TEST_F(SendCache, EntriesFollowTheRuntimesCurrentImplementation) {
    Class cls = objc_allocateClassPair([SCSender class], "SCReplaced", 0);
    objc_registerClassPair(cls);
    Class child = objc_allocateClassPair(cls, "SCReplacedChild", 0);
    objc_registerClassPair(child);
    id object = [[(id)child alloc] init];
    SEL one = @selector(one);
    IMP original = class_getMethodImplementation([SCSender class], one);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(send(object, one), 0);
        EXPECT_EQ(found(object, one), original);
    }
    class_addMethod(cls, one, asImp(two), "i@:");
    EXPECT_EQ(found(object, one), asImp(two));
    EXPECT_EQ(send(object, one), 0);
    class_replaceMethod(cls, one, asImp(three), "i@:");
    EXPECT_EQ(found(object, one), asImp(three));
    [object release];
}

// A method removed between two sends is not called by the second: the
// inherited one is.
TEST_F(SendCache, RemovedMethodsAreNotCalledAgain) {
    Class cls = objc_allocateClassPair([SCSender class], "SCRemoved", 0);
    objc_registerClassPair(cls);
    id object = [[(id)cls alloc] init];
    SEL one = @selector(one);
    class_addMethod(cls, one, asImp(two), "i@:");
    EXPECT_EQ(send(object, one), 0);
    EXPECT_EQ(found(object, one), asImp(two));
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethod_RemoveSelector(cls, one, 1, &err), 0) << err.c_str();
    EXPECT_EQ(found(object, one), class_getMethodImplementation([SCSender class], one));
    [object release];
}

// A method removed when no superclass has one: the next send reports that
// the receiver does not respond.  Checking the cached entry must not look a
// missing method up through the runtime, whose forwarding asks the receiver
// for a signature and may raise.
TEST_F(SendCache, RemovedMethodsWithNothingInheritedGiveTheError) {
    Class cls = objc_allocateClassPair([SCUndescribed class], "SCRemovedAlone", 0);
    objc_registerClassPair(cls);
    id object = [[(id)cls alloc] init];
    SEL lone = sel_registerName("scLoneMethod");
    class_addMethod(cls, lone, asImp(two), "i@:");
    EXPECT_EQ(send(object, lone), 0);
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethod_RemoveSelector(cls, lone, 1, &err), 0) << err.c_str();
    void *values[2] = {nullptr, nullptr};
    id exception = nil;
    ZNDStrHolder sendErr;
    EXPECT_NE(ZNSend_CallCached(&sendErr, lang, object, lone, 2, values, nullptr, &exception, 0, 0),
              0);
    EXPECT_NE(std::string(sendErr.c_str()).find("does not respond"), std::string::npos)
        << sendErr.c_str();
    [object release];
}

// The selectors of a class with a thousand stay cached once sent:
// selectors lie a fixed step apart, and the cache's index must use the bits
// that differ.
TEST_F(SendCache, ManySelectorsOfOneClassStayCached) {
    constexpr int kSelectors = 1000;
    Class cls = objc_allocateClassPair([NSObject class], "SCManySelectors", 0);
    std::vector<SEL> selectors;
    for (int k = 0; k < kSelectors; k++) {
        std::string name = "scMany" + std::to_string(k);
        selectors.push_back(sel_registerName(name.c_str()));
        class_addMethod(cls, selectors.back(), asImp(two), "i@:");
    }
    objc_registerClassPair(cls);
    id object = [[(id)cls alloc] init];
    for (SEL selector : selectors)
        send(object, selector);
    int cached = 0;
    for (SEL selector : selectors) {
        ZNMethodDesc buffer;
        ZNSendCacheEntry *entry = nullptr;
        cached += ZNSend_CachedMethod(object, selector, 0, &buffer, &entry) != nullptr;
    }
    // A few may share a full set; a cache reaching a fraction of its
    // slots loses most.
    EXPECT_GE(cached, kSelectors * 95 / 100);
    [object release];
}

// A send seen to autorelease nothing may go without a pool; what it
// autoreleases once that changes goes with the next pool out, never lost.
TEST_F(SendCache, WhatQuietSendsAutoreleaseGoesWithTheNextPool) {
    SCSender *sender = [[SCSender alloc] init];
    constexpr int kSends = 2000;
    for (int k = 0; k < kSends; k++)
        ASSERT_EQ(send(sender, @selector(count)), 0);
    autoreleasing = true;
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    for (int k = 0; k < kSends; k++)
        ASSERT_EQ(send(sender, @selector(count)), 0);
    [outer release];
    EXPECT_EQ(trackedAlive, 0);
    [sender release];
}

// A method returning an object goes without a pool too while it is seen to
// autorelease nothing.  Once a check finds it autoreleasing, it keeps its
// pool: what it autoreleases later never waits for the outer pool, even
// after sends that autoreleased nothing.
TEST_F(SendCache, AQuietSendFoundAutoreleasingKeepsItsPool) {
    SCSender *sender = [[SCSender alloc] init];
    for (int k = 0; k < 1000; k++)
        ASSERT_EQ(send(sender, @selector(itself)), 0);
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    autoreleasing = true;
    for (int k = 0; k < 600; k++)
        ASSERT_EQ(send(sender, @selector(itself)), 0);
    // Some went without a pool before the next check found them.
    int waiting = trackedAlive;
    EXPECT_GT(waiting, 0);
    EXPECT_LT(waiting, 256);
    autoreleasing = false;
    for (int k = 0; k < 600; k++)
        ASSERT_EQ(send(sender, @selector(itself)), 0);
    autoreleasing = true;
    for (int k = 0; k < 600; k++)
        ASSERT_EQ(send(sender, @selector(itself)), 0);
    EXPECT_EQ(trackedAlive, waiting);
    [outer release];
    EXPECT_EQ(trackedAlive, 0);
    [sender release];
}

// A quiet send that fails without a pool leaves what its raise
// autoreleased in the pool outside, which a script's loop never empties:
// the method keeps a pool from then on, so a loop where sends fail now
// and then leaves one failure's objects there, not one for each.
TEST_F(SendCache, AQuietSendThatFailsKeepsItsPool) {
    SCSender *sender = [[SCSender alloc] init];
    int waiting = -1;
    int failures = 0;
    onNewThread([&] {
        for (int k = 0; k < 1000; k++)
            ASSERT_EQ(sendAsBridges(sender, @selector(sometimes)), 0);
        for (int k = 0; k < 20000; k++) {
            // The checks (every 256th send) see a success.
            raising = k % 2 == 1;
            failures += sendAsBridges(sender, @selector(sometimes));
        }
        raising = false;
        waiting = trackedAlive;
    });
    EXPECT_EQ(failures, 10000);
    EXPECT_LE(waiting, 1);
    EXPECT_EQ(trackedAlive, 0);
    [sender release];
}

// Entries filled anew start quiet again once a check finds them so: a
// thread past a bound of such failures makes no send quiet, so that sends
// through ever new entries cannot leave failures behind without end.
TEST_F(SendCache, FailuresWithoutAPoolAreBoundedPerThread) {
    constexpr int kClasses = 300;
    std::vector<id> receivers;
    for (int k = 0; k < kClasses; k++) {
        std::string name = "SCFailing" + std::to_string(k);
        Class cls = objc_allocateClassPair([SCSender class], name.c_str(), 0);
        objc_registerClassPair(cls);
        receivers.push_back([[(id)cls alloc] init]);
    }
    int waiting = -1;
    onNewThread([&] {
        for (id receiver : receivers) {
            raising = false;
            ASSERT_EQ(sendAsBridges(receiver, @selector(sometimes)), 0);
            raising = true;
            ASSERT_EQ(sendAsBridges(receiver, @selector(sometimes)), 1);
        }
        raising = false;
        waiting = trackedAlive;
    });
    EXPECT_GT(waiting, 0);
    EXPECT_LE(waiting, 64);
    EXPECT_EQ(trackedAlive, 0);
    for (id receiver : receivers)
        [receiver release];
}

// Sends of methods that were seen to autorelease have their own pool:
// nothing waits for the outer one.
TEST_F(SendCache, OtherSendsEmptyTheirOwnPool) {
    SCSender *sender = [[SCSenderChild alloc] init];
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    for (int k = 0; k < 300; k++)
        ASSERT_EQ(send(sender, @selector(made)), 0);
    EXPECT_EQ(trackedAlive, 0);
    autoreleasing = true;
    for (int k = 0; k < 300; k++)
        ASSERT_EQ(send(sender, @selector(count)), 0);
    EXPECT_EQ(trackedAlive, 0);
    [outer release];
    [sender release];
}

// A send whose pool is a place in the thread's pool lets go of what it
// autoreleased there and in a pool it left open, and of what its raise
// autoreleased once the exception is held, as a pool of its own would;
// the thread's pool stays the current one.
TEST_F(SendCache, APlaceInThePoolGoesAsAPoolWould) {
    SCSender *sender = [[SCSender alloc] init];
    onNewThread([&] {
        NSAutoreleasePool *current = [NSAutoreleasePool currentPool];
        for (int k = 0; k < 3; k++) {
            EXPECT_EQ(sendAsBridges(sender, @selector(made), true), 0);
            EXPECT_EQ(sendAsBridges(sender, @selector(leavesPoolOpen), true), 0);
            EXPECT_EQ([NSAutoreleasePool currentPool], current);
            EXPECT_EQ(trackedAlive, 0);
        }
        raising = true;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(sendAsBridges(sender, @selector(sometimes), true), 1);
        raising = false;
        EXPECT_EQ(trackedAlive, 0);
        EXPECT_EQ([NSAutoreleasePool currentPool], current);
    });
    [sender release];
}

// A thread given a new NSThread takes its sends' places in the new one's
// pools: what its record kept of the old one goes with the old one's exit
// notification, and a send while that notification is posted keeps nothing
// (the old NSThread may be freed once it is over).  The old one is kept
// alive here, its pool still open, so that a place read there would be
// seen: the new one's pool would keep what the send autoreleased.
TEST_F(SendCache, PlacesFollowTheThreadsNewNSThread) {
    SCSender *sender = [[SCSender alloc] init];
    SCExitWatch *watch = [[SCExitWatch alloc] init];
    struct During {
        decltype(this) test;
        SCSender *sender;
        int sends = 0;
    } during{this, sender};
    std::thread([&] {
        GSRegisterCurrentThread();
        NSThread *old = [[NSThread currentThread] retain];
        // A pool released first, so that the old NSThread's end frees the
        // one it leaves open.
        [[[NSAutoreleasePool alloc] init] release];
        NSAutoreleasePool *first = [[NSAutoreleasePool alloc] init];
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(send(sender, @selector(made)), 0);
            EXPECT_EQ(trackedAlive, 0);
        }
        watch->context = &during;
        watch->during = [](void *context) {
            auto *d = static_cast<During *>(context);
            EXPECT_EQ(d->test->send(d->sender, @selector(made)), 0);
            d->sends++;
        };
        [[NSNotificationCenter defaultCenter] addObserver:watch
                                                 selector:@selector(threadWillExit:)
                                                     name:NSThreadWillExitNotification
                                                   object:old];
        GSUnregisterCurrentThread();
        [[NSNotificationCenter defaultCenter] removeObserver:watch];
        GSRegisterCurrentThread();
        EXPECT_NE([NSThread currentThread], old);
        EXPECT_EQ(during.sends, 1);
        NSAutoreleasePool *second = [[NSAutoreleasePool alloc] init];
        for (int k = 0; k < 2; k++) {
            EXPECT_EQ(send(sender, @selector(made)), 0);
            EXPECT_EQ(trackedAlive, 0);
        }
        [second release];
        // Its end empties and frees `first`.
        (void)first;
        [old release];
        GSUnregisterCurrentThread();
    }).join();
    EXPECT_EQ(trackedAlive, 0);
    [watch release];
    [sender release];
}

// A send to a pool or its class has no pool of its own: the pool a script
// makes stays the current one after the send.
TEST_F(SendCache, SendsToPoolsHaveNoPool) {
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    ZNSendPool pool;
    ZNSend_PoolBegin(&pool, (id)[NSAutoreleasePool class], nullptr);
    EXPECT_EQ(pool.pool, nil);
    EXPECT_EQ(ZNSend_PoolEnd(&pool, 0), nil);
    ZNSend_PoolBegin(&pool, outer, nullptr);
    EXPECT_EQ(pool.pool, nil);
    ZNSend_PoolBegin(&pool, [NSObject class], nullptr);
    EXPECT_NE(pool.pool, nil);
    [ZNSend_PoolEnd(&pool, 0) release];
    [outer release];
}

// An object a send stores through a pointer argument outlives the send's
// place in the thread's pool while the place still holds it: a later send
// storing there, freeing the C data that holds the place, or the thread's
// end lets it go.
TEST_F(SendCache, ObjectsHandedBackThroughPointersLiveWhileTheirPlaceHoldsThem) {
    SCHandsBack *sender = [[SCHandsBack alloc] init];
    struct Case {
        SEL selector;
        std::vector<size_t> places; // offsets in the block of the objects stored
    };
    const Case cases[] = {
        {@selector(handBack:), {0}},
        {@selector(handBackPair:), {offsetof(SCPair, first), offsetof(SCPair, second)}},
        {@selector(handBackTwo:), {0, sizeof(id)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(sel_getName(c.selector));
        onNewThread([&] {
            char *block = static_cast<char *>(ZNCData_Allocate(sizeof(SCPair), 1, nullptr));
            sendWith(sender, c.selector, {TL::Ptr(block)});
            EXPECT_EQ(trackedAlive, (int)c.places.size());
            for (size_t offset : c.places)
                EXPECT_TRUE(
                    ZNId_IsKindOf(*reinterpret_cast<id *>(block + offset), [SCTracked class]));
            sendWith(sender, c.selector, {TL::Ptr(block)});
            EXPECT_EQ(trackedAlive, (int)c.places.size());
            ASSERT_EQ(ZNCData_Release(block, nullptr), 0);
            EXPECT_EQ(trackedAlive, 0);
            // A place in memory that is no C data: until the thread ends.
            id local = nil;
            sendWith(sender, @selector(handBack:), {TL::Ptr(&local)});
            EXPECT_TRUE(ZNId_IsKindOf(local, [SCTracked class]));
        });
        EXPECT_EQ(trackedAlive, 0);
    }
    [sender release];
}

// A pool the script made by a send keeps what sends autorelease while it is
// the current pool, until the script releases it; sends take places in
// other pools again once it went.
TEST_F(SendCache, APoolTheScriptMadeKeepsWhatSendsAutorelease) {
    SCSender *sender = [[SCSender alloc] init];
    onNewThread([&] {
        NSAutoreleasePool *lasting = [NSAutoreleasePool currentPool];
        sendWith((id)[NSAutoreleasePool class], @selector(new), {}, false);
        id pool = [NSAutoreleasePool currentPool];
        EXPECT_NE(pool, lasting);
        sendWith(sender, @selector(made), {});
        sendWith(sender, @selector(made), {});
        EXPECT_EQ(trackedAlive, 2);
        sendWith(pool, @selector(release), {});
        EXPECT_EQ([NSAutoreleasePool currentPool], lasting);
        EXPECT_EQ(trackedAlive, 0);
        sendWith(sender, @selector(made), {});
        EXPECT_EQ(trackedAlive, 0);
        // One compiled code makes is no script's.
        NSAutoreleasePool *compiled = [[NSAutoreleasePool alloc] init];
        sendWith(sender, @selector(made), {});
        EXPECT_EQ(trackedAlive, 0);
        [compiled release];
    });
    [sender release];
}

// Each thread has its own cache: a thread's first sends find the method
// whatever another thread cached.
TEST_F(SendCache, ThreadsSendingForTheFirstTimeTogether) {
    SCSender *sender = [[SCSender alloc] init];
    std::atomic<int> ready{0};
    int failures[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            NSAutoreleasePool *p = [[NSAutoreleasePool alloc] init];
            ready++;
            while (ready < 4) {
            }
            for (int k = 0; k < 500; k++)
                failures[t] += send(sender, k % 2 ? @selector(one) : @selector(count)) != 0;
            [p release];
        });
    for (auto &thread : threads)
        thread.join();
    for (int f : failures)
        EXPECT_EQ(f, 0);
    [sender release];
}

} // namespace
