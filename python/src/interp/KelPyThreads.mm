// Threads entering from Python: each gets a lasting autorelease pool when
// it has none, kept in a slot of the core's per-thread record and released
// when the thread ends, after the Python results the thread still keeps;
// and the rule for Python references that Objective-C drops while Python
// ends or after it has been finalised.
#include "interp/KelPyPrivate.h"
#include "dispatch/KelPyCallable.h"
#include "objects/KelPyForward.h"

#import <Foundation/Foundation.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {

std::atomic<long> sLastingPools{0};
std::atomic<bool> sFinalized{false};

// A -release that raises while the pool empties is only reported.
void emptyPool(id pool) {
    id raised = ZNGuard([&] { [(NSAutoreleasePool *)pool release]; });
    if (raised)
        ZNWarning("KelPy: exception while an autorelease pool was emptied: %s: %s",
                  [[raised name] UTF8String], [[raised reason] UTF8String]);
}

void releasePool(id pool) {
    emptyPool(pool);
    sLastingPools.fetch_sub(1, std::memory_order_relaxed);
}

// The record goes before its thread ends (its last use was counted off,
// or another thread released it): the pool is released only when it is
// the calling thread's innermost, else GNUstep ends it with the thread.
void slotGone(ZNThreadState *record, void *pool) {
    id p = static_cast<id>(pool);
    if (record->thread == ZNThread_Self() && [NSAutoreleasePool currentPool] == p) {
        releasePool(p);
        return;
    }
    sLastingPools.fetch_sub(1, std::memory_order_relaxed);
}

int poolSlot() {
    static const int slot = ZNThread_NewSlot(slotGone);
    return slot;
}

void pythonFinalizing() { sFinalized.store(true, std::memory_order_release); }

// Python's end, from its first step.  A thread that does not hold the GIL
// decides whether and how to touch Python under sEndLock, and touches it
// (a look at the GIL, a pending call) before it lets go; the finalizing
// thread marks the end under the same lock, from an atexit callback that
// runs while all of Python still lives.  So finalization never frees the
// interpreter between another thread's check and its use of it.  Once
// marked, only the finalizing thread touches Python: what other threads
// drop goes with the process.
std::mutex sEndLock;
std::atomic<bool> sEnding{false};
std::thread::id sEndingThread;

PyObject *pythonEnds(PyObject *, PyObject *) {
    std::lock_guard<std::mutex> guard(sEndLock);
    sEndingThread = std::this_thread::get_id();
    sEnding.store(true, std::memory_order_release);
    Py_RETURN_NONE;
}

PyMethodDef sPythonEndsDef = {"_python_ends", pythonEnds, METH_NOARGS, nullptr};

// Under sEndLock: whether Python's end has begun on another thread.
bool endedElsewhere() {
    return sEnding.load(std::memory_order_relaxed) && sEndingThread != std::this_thread::get_id();
}

// Set once the thread's end has begun: a lasting pool made after that
// would stay in GNUstep's chain of pools it has ended or is ending.
thread_local bool tEnded = false;

// The thread's end, as early as the bridge hears of it: the results it
// keeps go (to Python's main thread, unless this one holds the GIL), then
// its lasting pool.
void threadEnds() {
    tEnded = true;
    KelPy_ThreadPoolWord = nullptr;
    ZNThreadState *record = ZNThread_Find();
    if (!record)
        return;
    KelPy_DropMethodResult(record);
    KelPy_DropForwardResult(record);
    id pool = static_cast<id>(ZNThread_SlotValue(record, poolSlot()));
    if (!pool)
        return;
    ZNThread_SetSlotValue(record, poolSlot(), nullptr);
    releasePool(pool);
}

// A thread that is no NSThread ends without telling: GNUstep ends its
// pools from a thread-exit destructor of its own, which runs after the
// thread's C++ thread-local objects are destroyed.  So this object's
// destruction ends the thread's part first.
struct ThreadEnd {
    bool armed = false;
    ~ThreadEnd() {
        if (armed)
            threadEnds();
    }
};
thread_local ThreadEnd tThreadEnd;
thread_local bool tWatched = false;

} // namespace

// An NSThread says that it ends before GNUstep ends its pools.
@interface KelPyThreadExitObserver : NSObject
@end

@implementation KelPyThreadExitObserver
- (void)threadWillExit:(NSNotification *)notification {
    (void)notification;
    threadEnds();
}
@end

// Watched from the first thread other than the main one that enters.
static void watchThreads() {
    static KelPyThreadExitObserver *observer = [KelPyThreadExitObserver new];
    [[NSNotificationCenter defaultCenter] addObserver:observer
                                             selector:@selector(threadWillExit:)
                                                 name:NSThreadWillExitNotification
                                               object:nil];
}

extern "C" void KelPy_WatchThreadEnd(void) {
    if (tWatched)
        return;
    tWatched = true;
    // The main thread's part lasts for the process.
    if ([NSThread isMainThread])
        return;
    static const bool watching = (watchThreads(), true);
    (void)watching;
    tThreadEnd.armed = true;
}

__thread void *const *KelPy_ThreadPoolWord = nullptr;

extern "C" void KelPy_EnterThreadSlowly(void) {
    static const bool finalizing = (Py_AtExit(pythonFinalizing), true);
    (void)finalizing;
    if (tEnded)
        return;
    KelPy_WatchThreadEnd();
    ZNThreadState *record = ZNThread_State();
    int slot = poolSlot();
    // A thread the bridge did not watch may be ending all the same, when
    // something it held drops a Python object: it keeps asking.
    if (ZNThread_Ending())
        return;
    // A pool of the host's serves while it lasts; a lasting one would be
    // emptied with it.  Later entries look no further while a pool is
    // current: the host's, the lasting one or one the script made.
    if (!ZNThread_SlotValue(record, slot) && !ZNThread_CurrentPool()) {
        ZNThread_SetSlotValue(record, slot, [NSAutoreleasePool new]);
        sLastingPools.fetch_add(1, std::memory_order_relaxed);
    }
    KelPy_ThreadPoolWord = ZNThread_CurrentPoolWord();
}

extern "C" int KelPy_HasLastingPool(ZNThreadState *record) {
    return record && ZNThread_SlotValue(record, poolSlot()) != nullptr;
}

extern "C" long KelPy_LastingPoolCount(void) {
    return sLastingPools.load(std::memory_order_relaxed);
}

extern "C" int KelPy_PythonFinalized(void) {
    return sFinalized.load(std::memory_order_acquire) || !Py_IsInitialized();
}

namespace {

// What a thread may do with a reference it drops.
enum class Drop { Never, Now, Queue, Wait };

// References dropped by threads that may not wait for the GIL, dropped
// again by Python's main thread between two of its bytecodes.
std::mutex sLaterLock;
std::vector<PyObject *> sLater;
std::atomic<bool> sLaterScheduled{false};

int dropLater(void *) {
    sLaterScheduled.store(false, std::memory_order_release);
    std::vector<PyObject *> due;
    {
        std::lock_guard<std::mutex> guard(sLaterLock);
        due.swap(sLater);
    }
    for (PyObject *object : due)
        Py_DECREF(object);
    return 0;
}

// Decided under sEndLock: the reference goes now (this thread holds the
// GIL), never (Python ends on another thread), is queued for Python's
// main thread (queued here, before the lock is let go) or waits for the
// GIL when `mayWait`.  The decrement itself runs outside the lock: it may
// run Python code that drops further references.
Drop decide(PyObject *object, bool mayWait) {
    std::lock_guard<std::mutex> guard(sEndLock);
    if (KelPy_PythonFinalized() || endedElsewhere())
        return Drop::Never;
    if (PyGILState_Check())
        return Drop::Now;
    if (mayWait)
        return Drop::Wait;
    {
        std::lock_guard<std::mutex> later(sLaterLock);
        sLater.push_back(object);
    }
    // A full queue of pending calls leaves the references for the next drop.
    if (!sLaterScheduled.exchange(true, std::memory_order_acq_rel) &&
        Py_AddPendingCall(dropLater, nullptr) < 0)
        sLaterScheduled.store(false, std::memory_order_release);
    return Drop::Queue;
}

} // namespace

extern "C" int KelPy_WatchPythonEnd(void) {
    PyObject *atexit = PyImport_ImportModule("atexit");
    PyObject *callback = atexit ? PyCFunction_New(&sPythonEndsDef, nullptr) : nullptr;
    PyObject *done = callback ? PyObject_CallMethod(atexit, "register", "O", callback) : nullptr;
    Py_XDECREF(done);
    Py_XDECREF(callback);
    Py_XDECREF(atexit);
    return done ? 0 : -1;
}

extern "C" void KelPy_DecRefFromObjC(PyObject *object) {
    if (!object)
        return;
    // A thread whose end has begun does not wait for the GIL: Python may be
    // finalizing, and would end the waiter inside its exit destructors.
    Drop drop = decide(object, !tEnded && !ZNThread_Ending());
    if (drop == Drop::Now) {
        Py_DECREF(object);
    } else if (drop == Drop::Wait) {
        PyGILState_STATE state = PyGILState_Ensure();
        Py_DECREF(object);
        PyGILState_Release(state);
    }
}

extern "C" void KelPy_DecRefLater(PyObject *object) {
    if (object && decide(object, false) == Drop::Now)
        Py_DECREF(object);
}

KelPyLocalPool::KelPyLocalPool() : pool_([NSAutoreleasePool new]) {}

KelPyLocalPool::~KelPyLocalPool() { emptyPool(pool_); }
