// Threads and the bridge: interpreters on many threads at once, Tcl methods
// called on threads that do not own their interpreter, and what one thread
// hands another (deallocations, releases, removed methods).
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>
#import <KelTcl/ZNTclObject.h>

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
}

std::string eval(const char *script, Tcl_Interp *in = interp()) {
    if (Tcl_Eval(in, script) != TCL_OK)
        ADD_FAILURE() << script << ": " << Tcl_GetStringResult(in);
    return Tcl_GetStringResult(in);
}

template <class R, class... A> R send(id receiver, const char *selector, A... args) {
    SEL sel = sel_registerName(selector);
    R (*imp)(id, SEL, A...) = (R(*)(id, SEL, A...))(void *)objc_msg_lookup(receiver, sel);
    return imp(receiver, sel, args...);
}

// Runs `body` on a thread of its own with an autorelease pool, and waits.
template <class Fn> void onAnotherThread(Fn body) {
    std::thread thread([&] {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        body();
        [pool release];
    });
    thread.join();
}

// A thread that uses Tcl: its own interpreter, which goes with the thread.
struct TclThread {
    template <class Fn> static void run(Fn body) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        Tcl_Interp *mine = KelTclTest_NewInterp();
        body(mine);
        Tcl_DeleteInterp(mine);
        [pool release];
        Tcl_FinalizeThread();
    }
};

// Each thread defines, sends and drops objects in its own interpreter, and
// sends to a class defined by the main interpreter, for a bounded time; the
// test's threads without Tcl call that class's Tcl method meanwhile.
void busyThreads() {
    eval("class THTShared NSObject {} {\n"
         "  - (int)plus:(int)n { expr {$n + 1} }\n"
         "  - (id)pair { list [info exists ::mainOnly] [$self plus: 1] }\n"
         "}\n"
         "set ::mainOnly 1");
    constexpr int kTclThreads = 6, kObjCThreads = 4;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    std::atomic<int> failures{0}, rounds{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kTclThreads; t++)
        threads.emplace_back([&, t] {
            TclThread::run([&](Tcl_Interp *mine) {
                char script[1024];
                for (int k = 0; std::chrono::steady_clock::now() < until; k++) {
                    snprintf(
                        script, sizeof script,
                        "class THT%d_%d NSObject {int n;} { - (id)me { return $self } }\n"
                        "set o [[THT%d_%d new] me]\n"
                        "set a [NSMutableArray array]\n"
                        "$a addObject: $o; $a addObject: [NSObject self]\n"
                        "$a addObject: [NSString stringWithCString: \"s%d\"]\n"
                        "if {[$a count] != 3 || [[THTShared new] plus: %d] != %d} { error bad }\n"
                        "if {%d %% 4 == 0} { forget THT%d_%d }\n"
                        "[THTShared new] pair",
                        t, k, t, k, k, k, k + 1, k, t, k);
                    if (Tcl_Eval(mine, script) != TCL_OK ||
                        strcmp(Tcl_GetStringResult(mine), "0 2") != 0)
                        failures++;
                    rounds++;
                }
            });
        });
    for (int t = 0; t < kObjCThreads; t++)
        threads.emplace_back([&] {
            NSAutoreleasePool *pool = [NSAutoreleasePool new];
            id object = [[objc_getClass("THTShared") alloc] init];
            while (std::chrono::steady_clock::now() < until) {
                NSAutoreleasePool *inner = [NSAutoreleasePool new];
                if (send<int>(object, "plus:", 41) != 42)
                    failures++;
                [inner release];
            }
            [object release];
            [pool release];
        });
    // The main interpreter keeps working meanwhile.
    while (std::chrono::steady_clock::now() < until)
        if (eval("[THTShared new] pair") != "1 2")
            failures++;
    for (std::thread &thread : threads)
        thread.join();
    if (failures == 0 && rounds > 0)
        exit(0);
    fprintf(stderr, "%d failures in %d rounds\n", failures.load(), rounds.load());
    exit(1);
}

TEST(TclThreadsDeathTest, ManyThreadsSendAndDefineForABoundedTime) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(busyThreads(), testing::ExitedWithCode(0), "");
}

TEST(TclThreads, MethodOnAThreadWithoutItsInterpreterRunsInOneOfThatThread) {
    eval("class THTWhere NSObject {} {\n"
         "  - (id)where { list [info exists ::whereMain] [info exists ::whereHere] }\n"
         "  - (id)mark { set ::whereHere 1 }\n"
         "  - (id)fail { error \"failed on [expr {[info exists ::whereMain] ? {main} : {its "
         "own}}]\" }\n"
         "}\n"
         "set ::whereMain 1");
    id object = [[objc_getClass("THTWhere") alloc] init];
    EXPECT_STREQ([[send<id>(object, "where") description] UTF8String], "1 0");
    std::string there, again, failure;
    onAnotherThread([&] {
        there = [[send<id>(object, "where") description] UTF8String];
        send<id>(object, "mark");
        // The same interpreter of that thread answers the next call.
        again = [[send<id>(object, "where") description] UTF8String];
        id raised = ZNGuard([&] { send<id>(object, "fail"); });
        failure = raised ? [[(NSException *)raised reason] UTF8String] : "no exception";
    });
    EXPECT_EQ(there, "0 0");
    EXPECT_EQ(again, "0 1");
    EXPECT_EQ(failure.rfind("failed on its own", 0), 0u) << failure;
    // Nothing of the other thread's run reached the main interpreter.
    EXPECT_EQ(eval("info exists ::whereHere"), "0");
    [object release];
}

// Threads without Tcl and the main interpreter calling one inherited body
// at once, on instances of a class with the ivar the body names and of one
// without: each thread's copy binds the ivar only where the receiver has it.
TEST(TclThreads, ManyThreadsCallOneBodyOnClassesWithAndWithoutItsIvar) {
    eval("class THTCounted NSObject {} {\n"
         "  - (int)bump:(int)k { if {[catch {set count}]} { return [expr {-$k}] }; incr count }\n"
         "}\n"
         "class THTCountedIvar THTCounted {int count;} {}");
    constexpr int kThreads = 8, kCalls = 300;
    std::atomic<int> failures{0}, running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&] {
            NSAutoreleasePool *pool = [NSAutoreleasePool new];
            id with = [[objc_getClass("THTCountedIvar") alloc] init];
            id without = [[objc_getClass("THTCounted") alloc] init];
            for (int k = 1; k <= kCalls; k++)
                if (send<int>(with, "bump:", k) != k || send<int>(without, "bump:", k) != -k)
                    failures++;
            [with release];
            [without release];
            [pool release];
            running--;
        });
    eval("set with [THTCountedIvar new]; set without [THTCounted new]");
    int rounds = 0;
    for (; running > 0 || rounds < kCalls; rounds++)
        if (eval("list [$with bump: 1] [$without bump: 1]") != std::to_string(rounds + 1) + " -1")
            failures++;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0) << "in " << rounds << " rounds of the main interpreter";
}

TEST(TclThreads, ObjectDeallocatedByAnotherThreadLeavesThisThreadsTable) {
    interp();
    id object = [[NSObject alloc] init];
    Tcl_Obj *value = KelTclObject_New(object, nullptr);
    Tcl_IncrRefCount(value);
    Tcl_DecrRefCount(value); // the canonical value goes, its entry stays until the object does
    KelTcl_RunPendingReleases();
    ASSERT_NE(KelTcl_HasIdEntry(object), 0);
    onAnotherThread([&] { [object release]; });
    // The next use of the table takes it out.
    KelTclObject_FindCanonical([NSObject class]);
    EXPECT_EQ(KelTcl_HasIdEntry(object), 0);
}

TEST(TclThreads, ValueWrapperFreedOnAnotherThreadIsReleasedByItsOwnThread) {
    interp();
    Tcl_Obj *value = Tcl_NewStringObj("held by a wrapper", -1);
    Tcl_IncrRefCount(value);
    id wrapper = [[ZNTclObject alloc] initWithTclObjectValue:value];
    ASSERT_EQ(value->refCount, 2);
    onAnotherThread([&] { [wrapper release]; });
    // Not touched by the other thread: released at this thread's next send.
    EXPECT_EQ(value->refCount, 2);
    eval("NSObject self");
    EXPECT_EQ(value->refCount, 1);
    Tcl_DecrRefCount(value);
}

TEST(TclThreads, MethodForgottenByAnotherThreadLosesItsProcOnItsOwnThread) {
    eval("class THTForgotten NSObject {} { - (int)seven { return 7 } }");
    ASSERT_EQ(eval("info commands {-\\[THTForgotten seven\\]}"), "{-[THTForgotten seven]}");
    std::string forgot;
    onAnotherThread([&] {
        TclThread::run(
            [&](Tcl_Interp *mine) { forgot = eval("forget THTForgotten; list ok", mine); });
    });
    EXPECT_EQ(forgot, "ok");
    id object = [[objc_getClass("THTForgotten") alloc] init];
    EXPECT_FALSE([object respondsToSelector:sel_registerName("seven")]);
    // The other thread left this thread's interpreter alone: the proc goes
    // at this thread's next send.
    EXPECT_EQ(eval("info commands {-\\[THTForgotten seven\\]}"), "{-[THTForgotten seven]}");
    eval("NSObject self");
    EXPECT_EQ(eval("info commands {-\\[THTForgotten seven\\]}"), "");
    [object release];
}

// Sends that use every per-thread part of the bridge: the method cache,
// the pool rule, the ring of converted values, string forms and releases.
const char *kSends = "set d [NSMutableDictionary new]; $d setObject: v forKey: k\n"
                     "set s [NSString stringWithCString: abc]\n"
                     "set r {}\n"
                     "for {set k 0} {$k < 20} {incr k} {\n"
                     "  lappend r [$d objectForKey: k] [$s uppercaseString] [[NSNumber "
                     "numberWithInt: $k] intValue]\n"
                     "  $d hash\n"
                     "}\n"
                     "$d release; lrange $r 0 5";
const char *kSent = "v ABC 0 v ABC 1";

// Two threads that send for the first time together, in a process where
// no other thread has used the bridge.
void firstSendsTogether() {
    std::atomic<int> ready{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++)
        threads.emplace_back([&] {
            TclThread::run([&](Tcl_Interp *mine) {
                ready++;
                while (ready < 2) {
                }
                for (int k = 0; k < 50; k++)
                    if (Tcl_Eval(mine, kSends) != TCL_OK ||
                        strcmp(Tcl_GetStringResult(mine), kSent))
                        failures++;
            });
        });
    for (std::thread &thread : threads)
        thread.join();
    exit(failures == 0 ? 0 : 1);
}

TEST(TclThreadsDeathTest, TwoThreadsSendingForTheFirstTimeTogether) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(firstSendsTogether(), testing::ExitedWithCode(0), "");
}

// Many short threads that send from Tcl: each one's bridge state and
// records go with it, and the process's memory does not grow with them.
TEST(TclThreads, ShortThreadsSendingFromTclLeaveNothingBehind) {
    interp();
    auto batch = [](int threads) {
        for (int t = 0; t < threads; t++) {
            std::string result;
            std::thread([&] {
                TclThread::run([&](Tcl_Interp *mine) {
                    result = Tcl_Eval(mine, kSends) == TCL_OK ? Tcl_GetStringResult(mine) : "error";
                });
            }).join();
            ASSERT_EQ(result, kSent);
        }
    };
    // The first threads fill what the process keeps for good (Tcl's and the
    // runtime's caches).
    batch(40);
    int records = ZNThread_RecordCount();
    size_t before = mallinfo2().uordblks;
    batch(200);
    size_t after = mallinfo2().uordblks;
    EXPECT_EQ(ZNThread_RecordCount(), records);
    // Far less than what 200 threads' caches and rings would hold.
    EXPECT_LT(after, before + 200 * 1024) << before << " -> " << after;
}

// Objective-C threads that run a Tcl method defined by the main
// interpreter, each in an interpreter made for it: the interpreter and the
// thread's Tcl state go when the thread ends, be it an NSThread or a
// thread the bridge did not see start.
void threadsRunningTclMethods() {
    eval("class THTWork NSObject {} {\n"
         "  - (void)work:(id)lock {\n"
         "    set words [list [info exists ::mainOnly] a b c]\n"
         "    $lock lock\n"
         "    $lock unlockWithCondition: [expr {[$lock condition] + [llength $words] - 3}]\n"
         "  }\n"
         "}\n"
         "set ::mainOnly 1");
    id worker = [[objc_getClass("THTWork") alloc] init];
    NSConditionLock *lock = [[NSConditionLock alloc] initWithCondition:0];
    int records = ZNThread_RecordCount();
    int started = 0;
    // Waits for the thread's call, then for its record to go.
    auto waitForEnd = [&] {
        started++;
        if (![lock lockWhenCondition:started beforeDate:[NSDate dateWithTimeIntervalSinceNow:20]]) {
            fprintf(stderr, "thread %d did not run\n", started);
            exit(2);
        }
        [lock unlock];
        for (int k = 0; k < 4000 && ZNThread_RecordCount() > records; k++)
            usleep(500);
    };
    struct Kind {
        const char *name;
        void (*start)(id worker, id lock);
    };
    static const Kind kinds[] = {
        {"NSThread",
         [](id worker, id lock) {
             [NSThread detachNewThreadSelector:sel_registerName("work:")
                                      toTarget:worker
                                    withObject:lock];
         }},
        {"std::thread",
         [](id worker, id lock) {
             std::thread([=] {
                 NSAutoreleasePool *pool = [NSAutoreleasePool new];
                 send<void>(worker, "work:", lock);
                 [pool release];
             }).detach();
         }},
    };
    int failed = 0;
    for (const Kind &kind : kinds) {
        // The first threads fill what the process keeps for good.
        for (int t = 0; t < 20; t++) {
            kind.start(worker, lock);
            waitForEnd();
        }
        size_t before = mallinfo2().uordblks;
        constexpr int kThreads = 200;
        for (int t = 0; t < kThreads; t++) {
            kind.start(worker, lock);
            waitForEnd();
        }
        size_t after = mallinfo2().uordblks;
        fprintf(stderr, "%s: %zu -> %zu, %ld bytes a thread\n", kind.name, before, after,
                ((long)after - (long)before) / kThreads);
        // A thread's interpreter alone is well over 100 KB.
        if (after > before + kThreads * 1024)
            failed++;
    }
    if (ZNThread_RecordCount() != records)
        failed++;
    exit(failed);
}

TEST(TclThreadsDeathTest, ThreadsRunningTclMethodsLeaveNothingBehind) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(threadsRunningTclMethods(), testing::ExitedWithCode(0), "");
}

} // namespace
