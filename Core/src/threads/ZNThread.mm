// Per-thread records: the list of records, their release (also at the
// thread's end), release observers, slots, named blocks and the current
// script-method frame.

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include "send/ZNIncomingPrivate.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimePools.h"
#include "ZNPlatform.h"
#include "threads/ZNThreadsPrivate.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdlib.h>
#include <thread>
#include <vector>

unsigned char ZNThreadFlag = 0;

namespace {
// The list, its count and the observers are shared by every thread; the
// lock is only taken when a thread's cached record is missing or stale.
std::mutex listLock;
ZNThreadState *listHead = nullptr;
int recordCount = 0;

struct ThreadObserverNode {
    ZNThreadReleaseObserver function;
    ThreadObserverNode *next;
};
ThreadObserverNode *observerHead = nullptr; // newest first

// The destructors of claimed slots, by word; claimed under listLock.
std::atomic<ZNThreadSlotDestructor> slotDestructors[ZNTHREAD_BRIDGE_WORDS];
int slotsClaimed = 0;

// Bumped whenever any record is released: a thread may release another
// thread's record, so every cached record is checked against it.
std::atomic<uint64_t> releaseEpoch{1};

struct RecordCache {
    ZNThreadState *record;
    uint64_t epoch;
};
thread_local RecordCache cachedRecord = {nullptr, 0};

// Thread identifiers are reused once a thread has ended; the serial tells a
// record of an ended thread from the calling thread's own.
std::atomic<uint64_t> serialCounter{0};
thread_local uint64_t threadSerial = 0;

uint64_t selfSerial() {
    if (threadSerial == 0)
        threadSerial = ++serialCounter;
    return threadSerial;
}

// Under listLock: the record of `thread`, moved to the head of the list.
ZNThreadState *findLocked(uintptr_t thread) {
    for (ZNThreadState **link = &listHead; *link; link = &(*link)->next) {
        ZNThreadState *record = *link;
        if (record->thread != thread)
            continue;
        if (record != listHead) {
            *link = record->next;
            record->next = listHead;
            listHead = record;
        }
        return record;
    }
    return nullptr;
}

// Under listLock: takes a record out of the list; false when it was not in it.
bool unlinkLocked(ZNThreadState *record) {
    for (ZNThreadState **link = &listHead; *link; link = &(*link)->next) {
        if (*link == record) {
            *link = record->next;
            record->next = nullptr;
            recordCount--;
            releaseEpoch.fetch_add(1, std::memory_order_release);
            return true;
        }
    }
    return false;
}

std::vector<ZNThreadReleaseObserver> observersLocked() {
    std::vector<ZNThreadReleaseObserver> list;
    for (ThreadObserverNode *node = observerHead; node; node = node->next)
        list.push_back(node->function);
    return list;
}

// The part of a release done outside the lock: the record is already out
// of the list.  An observer or slot destructor that raises does not stop
// the release; the first exception is raised again once the record is freed.
void finishRelease(ZNThreadState *record, const std::vector<ZNThreadReleaseObserver> &observers) {
    id raised = nil;
    auto guarded = [&](auto call) {
        id exception = ZNGuard(call);
        if (exception && !raised)
            raised = exception;
    };
    for (ZNThreadReleaseObserver observer : observers)
        guarded([&] { observer(record); });
    // Claimed from the last word down: the newest slot has the lowest word.
    for (int word = 0; word < ZNTHREAD_BRIDGE_WORDS; word++) {
        ZNThreadSlotDestructor destructor = slotDestructors[word].load(std::memory_order_acquire);
        void *value = record->bridgeWords[word];
        if (!destructor || !value)
            continue;
        record->bridgeWords[word] = nullptr;
        guarded([&] { destructor(record, value); });
    }
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&record->blocks, &search); entry;
         entry = ZNHash_NextEntry(&search)) {
        void *block = ZNHash_GetValue(entry);
        ZNAssert(block != nullptr);
        free(block);
    }
    ZNHash_Delete(&record->blocks);
    ZNIncoming_FreeReturnBuffer(record);
    ZNDStr_Clear(&record->scratch);
    ZNDStr_Clear(&record->error);
    for (void *pointer : record->scratchPointers)
        free(pointer);
    free(record);
    if (raised)
        ZNException_Reraise(raised);
}

// The exit gate: the top bit is set once the process has begun to exit,
// the bits below count the teardowns in progress on every thread.
constexpr uint32_t kExiting = 0x80000000u;
std::atomic<uint32_t> exitGate{0};
thread_local uint32_t teardownDepth = 0; // the calling thread's share of the count

// Long enough for a loaded machine to release an interpreter full of
// objects, short enough that a stuck thread does not hold the exit.
constexpr std::chrono::milliseconds kExitWait{2000};

// Runs as the process begins to exit: teardowns not yet begun are refused,
// and those in progress on other threads are given a while to end.
void processExits() {
    uint32_t state = exitGate.fetch_or(kExiting, std::memory_order_acq_rel) | kExiting;
    const auto until = std::chrono::steady_clock::now() + kExitWait;
    while ((state & ~kExiting) > teardownDepth && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        state = exitGate.load(std::memory_order_acquire);
    }
}

// A forked child has only the forking thread: the others' teardowns stay behind.
void forkedChild() {
    exitGate.store((exitGate.load(std::memory_order_relaxed) & kExiting) | teardownDepth,
                   std::memory_order_relaxed);
}

void armExitGate() {
    static std::atomic<bool> armed{false};
    if (armed.exchange(true))
        return;
    ZNPlat_AtProcessExit(processExits);
    ZNPlat_AtForkChild(forkedChild);
}

struct Teardown {
    bool admitted = ZNThread_BeginTeardown() != 0;
    ~Teardown() {
        if (admitted)
            ZNThread_EndTeardown();
    }
};

void threadEnded();

// Set once the calling thread's end has reached the core's destructor.
thread_local bool threadEnding = false;

// Creates the calling thread's record; *created is false when it already
// had one.  A record left by an ended thread of the same identifier is
// released first.
ZNThreadState *createRecord(bool *created) {
    uintptr_t self = ZNPlat_ThreadSelf();
    uint64_t serial = selfSerial();
    ZNThreadState *stale = nullptr;
    std::vector<ZNThreadReleaseObserver> observers;
    ZNThreadState *record;
    {
        std::lock_guard<std::mutex> guard(listLock);
        ZNThreadState *existing = findLocked(self);
        if (existing && existing->owner == serial) {
            *created = false;
            return existing;
        }
        if (existing) {
            unlinkLocked(existing);
            stale = existing;
            observers = observersLocked();
        }
        record = static_cast<ZNThreadState *>(calloc(1, sizeof(ZNThreadState)));
        if (record) {
            record->thread = self;
            record->owner = serial;
            record->useCount = 1;
            ZNHash_Init(&record->blocks, ZNHASH_STRING_KEYS);
            ZNDStr_Init(&record->scratch);
            ZNDStr_Init(&record->error);
            record->next = listHead;
            listHead = record;
            recordCount++;
        }
    }
    *created = record != nullptr;
    if (record) {
        armExitGate();
        ZNPlat_AtThreadExit(threadEnded);
    }
    if (stale)
        finishRelease(stale, observers);
    return record;
}

// The calling thread ends: its record goes, whatever its use count, unless
// the process is exiting: then the record is left to the process's end, as
// the observers and slot destructors would touch state being torn down.
// Nothing may be raised into the C library's thread exit.
void threadEnded() {
    threadEnding = true;
    Teardown teardown;
    if (!teardown.admitted)
        return;
    ZNThreadState *record;
    std::vector<ZNThreadReleaseObserver> observers;
    {
        std::lock_guard<std::mutex> guard(listLock);
        record = findLocked(ZNPlat_ThreadSelf());
        if (!record || record->owner != threadSerial)
            return;
        unlinkLocked(record);
        observers = observersLocked();
    }
    cachedRecord.record = nullptr;
    if (id raised = ZNGuard([&] { finishRelease(record, observers); })) {
        NSException *exception = (NSException *)raised;
        ZNWarning("Exception while the record of an ended thread was released: %s: %s",
                  [[exception name] UTF8String], [[exception reason] UTF8String]);
    }
}

// Releases a record whose use count has reached 0.
void releaseRecord(ZNThreadState *record) {
    std::vector<ZNThreadReleaseObserver> observers;
    bool listed;
    {
        std::lock_guard<std::mutex> guard(listLock);
        listed = unlinkLocked(record);
        observers = observersLocked();
    }
    ZNAssert(listed);
    if (cachedRecord.record == record)
        cachedRecord.record = nullptr;
    finishRelease(record, observers);
}

ZNThreadState *currentFrameRecord() {
    ZNThreadState *record = ZNThread_Find();
    return record && record->methodFrame ? record : nullptr;
}
} // namespace

extern "C" uintptr_t ZNThread_Self(void) { return ZNPlat_ThreadSelf(); }

// The look-up behind a missing or stale cached record.
static __attribute__((noinline)) ZNThreadState *findRecord(uint64_t epoch) {
    uintptr_t self = ZNPlat_ThreadSelf();
    uint64_t serial = selfSerial();
    ZNThreadState *record;
    {
        std::lock_guard<std::mutex> guard(listLock);
        record = findLocked(self);
        if (record && record->owner != serial)
            record = nullptr;
    }
    cachedRecord.record = record;
    cachedRecord.epoch = epoch;
    return record;
}

// Every send asks: the cached record is checked without a frame of its own.
static inline ZNThreadState *findCached() {
    uint64_t epoch = releaseEpoch.load(std::memory_order_acquire);
    RecordCache &cache = cachedRecord;
    if (cache.record && cache.epoch == epoch)
        return cache.record;
    return findRecord(epoch);
}

extern "C" ZNThreadState *ZNThread_Find(void) { return findCached(); }

extern "C" id ZNThread_CurrentPool(void) { return static_cast<id>(ZNRt_CurrentPool()); }

extern "C" void *const *ZNThread_CurrentPoolWord(void) { return ZNRt_CurrentPoolWord(); }

extern "C" ZNThreadState *ZNThread_State(void) {
    ZNThreadState *record = findCached();
    if (record)
        return record;
    bool created = false;
    record = createRecord(&created);
    ZNAssert(created);
    ZNAssert(record != nullptr && ZNThread_Find() == record);
    return record;
}

extern "C" int ZNThread_Attach(void) {
    ZNThreadState *record = ZNThread_Find();
    if (record) {
        record->useCount++;
        return 0;
    }
    bool created = false;
    createRecord(&created);
    return created ? 1 : 0;
}

extern "C" int ZNThread_Detach(void) {
    ZNThreadState *record = ZNThread_Find();
    if (!record)
        return 0;
    if (--record->useCount > 0)
        return 0;
    releaseRecord(record);
    return 1;
}

extern "C" int ZNThread_DetachThread(uintptr_t thread) {
    ZNThreadState *record;
    std::vector<ZNThreadReleaseObserver> observers;
    {
        std::lock_guard<std::mutex> guard(listLock);
        record = findLocked(thread);
        if (!record)
            return 0;
        record->useCount = 0;
        unlinkLocked(record);
        observers = observersLocked();
    }
    if (cachedRecord.record == record)
        cachedRecord.record = nullptr;
    finishRelease(record, observers);
    return 1;
}

extern "C" void ZNThread_AddReleaseObserver(ZNThreadReleaseObserver observer) {
    ZNAssert(observer != nullptr);
    if (!observer)
        return;
    ThreadObserverNode *node = new (std::nothrow) ThreadObserverNode{observer, nullptr};
    if (!node)
        return;
    std::lock_guard<std::mutex> guard(listLock);
    node->next = observerHead;
    observerHead = node;
}

extern "C" void ZNThread_RemoveReleaseObserver(ZNThreadReleaseObserver observer) {
    ThreadObserverNode *removed = nullptr;
    {
        std::lock_guard<std::mutex> guard(listLock);
        for (ThreadObserverNode **link = &observerHead; *link; link = &(*link)->next) {
            if ((*link)->function == observer) {
                removed = *link;
                *link = removed->next;
                break;
            }
        }
    }
    delete removed;
}

extern "C" int ZNThread_NewSlot(ZNThreadSlotDestructor destructor) {
    int word;
    {
        std::lock_guard<std::mutex> guard(listLock);
        word = slotsClaimed < ZNTHREAD_BRIDGE_WORDS ? ZNTHREAD_BRIDGE_WORDS - ++slotsClaimed : -1;
    }
    if (word < 0)
        [NSException raise:NSInternalInconsistencyException
                    format:@"every per-thread slot is claimed"];
    slotDestructors[word].store(destructor, std::memory_order_release);
    return word;
}

extern "C" int ZNThread_BeginTeardown(void) {
    if (exitGate.fetch_add(1, std::memory_order_acq_rel) & kExiting) {
        exitGate.fetch_sub(1, std::memory_order_release);
        return 0;
    }
    teardownDepth++;
    return 1;
}

extern "C" void ZNThread_EndTeardown(void) {
    ZNAssert(teardownDepth > 0);
    if (teardownDepth == 0)
        return;
    teardownDepth--;
    exitGate.fetch_sub(1, std::memory_order_release);
}

extern "C" int ZNThread_Ending(void) { return threadEnding; }

extern "C" int ZNThread_ProcessExiting(void) {
    return (exitGate.load(std::memory_order_acquire) & kExiting) != 0;
}

extern "C" int ZNThread_RecordCount(void) {
    std::lock_guard<std::mutex> guard(listLock);
    return recordCount;
}

extern "C" void *ZNThread_Block(const char *name, long size) {
    ZNThreadState *record = ZNThread_Find();
    ZNAssert(record != nullptr);
    ZNAssert(name != nullptr);
    if (!record || !name)
        return nullptr;
    if (ZNHashEntry *entry = ZNHash_FindEntry(&record->blocks, name))
        return ZNHash_GetValue(entry);
    if (size < 1)
        return nullptr;
    void *block = calloc(1, (size_t)size);
    if (!block)
        return nullptr;
    ZNHash_SetValue(ZNHash_CreateEntry(&record->blocks, name, nullptr), block);
    return block;
}

extern "C" id ZNThread_MethodReceiver(void) {
    ZNThreadState *record = currentFrameRecord();
    return record ? static_cast<id *>(record->methodFrame)[0] : nil;
}

extern "C" Class ZNThread_MethodClass(void) {
    ZNThreadState *record = currentFrameRecord();
    return record ? static_cast<Class *>(record->methodFrame)[1] : Nil;
}

extern "C" int ZNThread_MethodListIndex(void) {
    ZNThreadState *record = currentFrameRecord();
    if (!record)
        return 0;
    Class cls = static_cast<Class *>(record->methodFrame)[1];
    if (!cls)
        return 0;
    return ZNRt_MethodListCount(cls) - record->methodListDepth - 1;
}

extern "C" int ZNThread_MethodFrame(ZNThreadState *record, id *receiver, Class *cls, int *depth) {
    id *frame = record ? static_cast<id *>(record->methodFrame) : nullptr;
    if (receiver)
        *receiver = frame ? frame[0] : nil;
    if (cls)
        *cls = frame ? (Class)frame[1] : Nil;
    if (depth)
        *depth = frame ? record->methodListDepth : 0;
    return frame ? 1 : 0;
}

extern "C" void ZNThread_SetSuperDepth(ZNThreadState *record, int depth) {
    if (record)
        record->superDepth = depth;
}

extern "C" int ZNThread_SuperDepth(ZNThreadState *record) {
    return record ? record->superDepth : 0;
}

extern "C" int ZNThread_StackLow(ZNThreadState *record, size_t reserve) {
    if (!record)
        record = ZNThread_State();
    if (!record)
        return 0;
    if (record->stackLimit == 0) {
        uintptr_t limit = ZNPlat_StackLimit();
        record->stackLimit = limit ? limit : 1;
    }
    if (record->stackLimit == 1)
        return 0;
    uintptr_t here = ZNPlat_StackPosition();
    return here < record->stackLimit || here - record->stackLimit < reserve;
}

extern "C" unsigned char ZNThreadFlag_Set(unsigned char value) {
    unsigned char previous = ZNThreadFlag;
    ZNThreadFlag = value;
    return previous;
}

extern "C" unsigned char ZNThreadFlag_Get(void) { return ZNThreadFlag; }

// The list starts empty and its lock needs no set-up; records are created
// by the threads themselves.  The exit gate is armed now, so that it runs
// before the static objects made until now are destroyed.
extern "C" void ZNInit_ThreadRecords(void) { armExitGate(); }
