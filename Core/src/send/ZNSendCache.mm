// The per-thread method cache of plain sends and the autorelease-pool rule
// of a send.

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

#include "methods/ZNMethodPrivate.h"
#include "ZNRuntimeDispatch.h"
#include "ZNRuntimePools.h"
#include "send/ZNSendCachePrivate.h"
#include "send/ZNSendPrivate.h"

#include <string.h>

#include <atomic>

namespace {

// A quiet method is sent without a pool, and checked inside one again
// after this many sends (as is one that autoreleases, for whether it still
// does).  What it autoreleases in between goes with the next pool out, so
// a method found autoreleasing again is never quiet again while its entry
// lasts: a send whose arguments or data only sometimes make autoreleased
// objects cannot leave them waiting, send after send.
constexpr unsigned kQuietCheckInterval = 256;
// A send without a pool that fails leaves its exception, and what the
// raise autoreleased, in the pool outside, which may last as long as the
// thread: its method keeps a pool from then on while its entry lasts, and
// a thread that has seen this many such failures makes no method quiet
// again, so that entries filled anew cannot add to them without end.
constexpr unsigned kMaxPoolFreeFailures = 64;
// Four ways per set, the sets a power of two: room for the thousand
// selectors of a busy class.  The set comes from the
// high bits of a multiplicative hash of the selector's and the class's
// addresses: selectors lie a fixed step apart (16 bytes or a multiple),
// which the low bits of a plain sum would fold onto a fraction of the sets.
constexpr unsigned kWays = 4;
constexpr unsigned kSetBits = 9;
constexpr size_t kSets = size_t{1} << kSetBits;
constexpr size_t kCacheSize = kSets * kWays;

struct MethodCache {
    ZNSendCacheEntry entries[kCacheSize];
    uint8_t newest[kSets]; // the way filled last in each set
    unsigned poolFreeFailures;
    void *outHolds; // the objects held for places sends stored them in, or null
};

void freeCache(ZNThreadState *, void *cache) {
    auto *methods = static_cast<MethodCache *>(cache);
    void *holds = methods->outHolds;
    methods->outHolds = nullptr;
    delete methods;
    znsend::freeOutHolds(holds);
}

int cacheSlot() {
    static const int slot = ZNThread_NewSlot(freeCache);
    return slot;
}

// The calling thread's cache, or null when it has none.
MethodCache *findCache() {
    ZNThreadState *record = ZNThread_Find();
    return record ? static_cast<MethodCache *>(ZNThread_SlotValue(record, cacheSlot())) : nullptr;
}

MethodCache &threadCacheOf(ZNThreadState *record) {
    int slot = cacheSlot();
    auto *cache = static_cast<MethodCache *>(ZNThread_SlotValue(record, slot));
    if (!cache) {
        cache = new MethodCache();
        ZNThread_SetSlotValue(record, slot, cache);
    }
    return *cache;
}

MethodCache &threadCache() { return threadCacheOf(ZNThread_State()); }

size_t setOf(Class cls, SEL selector) {
    uint64_t key = ((uint64_t)(uintptr_t)selector >> 4) + ((uint64_t)(uintptr_t)cls >> 3) * 31;
    return (size_t)((key * 0x9E3779B97F4A7C15ull) >> (64 - kSetBits));
}

// The entry holding (cls, selector), or null.
ZNSendCacheEntry *lookup(MethodCache &cache, Class cls, SEL selector) {
    size_t set = setOf(cls, selector);
    ZNSendCacheEntry *ways = &cache.entries[set * kWays];
    for (unsigned w = 0; w < kWays; w++)
        if (ways[w].cls == cls && ways[w].selector == selector)
            return &ways[w];
    return nullptr;
}

// The entry to fill for (cls, selector): its own, else the set's ways in turn.
ZNSendCacheEntry &victim(MethodCache &cache, Class cls, SEL selector) {
    if (ZNSendCacheEntry *own = lookup(cache, cls, selector))
        return *own;
    size_t set = setOf(cls, selector);
    unsigned way = (cache.newest[set] + 1) % kWays;
    cache.newest[set] = (uint8_t)way;
    return cache.entries[set * kWays + way];
}

// The implementation a send runs now, read from the class's table where
// the runtime layer can; never through the runtime's forwarding.
IMP currentImp(Class own, id receiver, SEL selector) {
    int known = 0;
    IMP imp = ZNRt_DispatchEntryUnlocked(own, selector, &known);
    return known ? imp : ZNSend_CurrentImp(receiver, selector);
}

Class poolClass() {
    static Class cls = [NSAutoreleasePool class];
    return cls;
}

// The pools the thread's scripts made, innermost last (the innermost ones
// when there are more), each with the pool it was made in; and the script
// methods Objective-C called that are running.  Plain data, looked up only
// by a send that would make a pool or take a place.
constexpr unsigned kScriptPoolsTracked = 32;
struct ScriptKeeping {
    int incoming;
    unsigned pools;
    void *pool[kScriptPoolsTracked];
    void *parent[kScriptPoolsTracked];
};
thread_local ScriptKeeping scriptKeeping;
// Incoming calls running and pools tracked, on all threads together: while
// there are none, a send does not look at its thread's storage.
std::atomic<long> keepingAnywhere{0};

// Whether what a send autoreleases stays where it goes: a script method
// Objective-C called is running, or the current pool is the script's own.
// Either needs a pool to keep it in.
bool keptForScript() {
    if (!keepingAnywhere.load(std::memory_order_relaxed))
        return false;
    ScriptKeeping &k = scriptKeeping;
    if (!k.incoming && !k.pools)
        return false;
    void *current = ZNRt_CurrentPool();
    if (!current)
        return false;
    if (k.incoming)
        return true;
    unsigned top = k.pools - 1;
    return current == k.pool[top] && ZNRt_PoolParent(current) == k.parent[top];
}

// After a send to a pool or the pool class: pools the script let go are
// forgotten, and one the send made current is the script's.
void noteScriptPools(void *before) {
    ScriptKeeping &k = scriptKeeping;
    while (k.pools && !ZNRt_PoolIsOpen(k.pool[k.pools - 1])) {
        k.pools--;
        keepingAnywhere.fetch_sub(1, std::memory_order_relaxed);
    }
    void *now = ZNRt_CurrentPool();
    if (!now || now == before || ZNRt_PoolParent(now) != before)
        return;
    if (k.pools == kScriptPoolsTracked) {
        memmove(k.pool, k.pool + 1, (kScriptPoolsTracked - 1) * sizeof(void *));
        memmove(k.parent, k.parent + 1, (kScriptPoolsTracked - 1) * sizeof(void *));
        k.pools--;
        keepingAnywhere.fetch_sub(1, std::memory_order_relaxed);
    }
    k.pool[k.pools] = now;
    k.parent[k.pools] = before;
    k.pools++;
    keepingAnywhere.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void znsend::incomingBegins() {
    scriptKeeping.incoming++;
    keepingAnywhere.fetch_add(1, std::memory_order_relaxed);
}
void znsend::incomingEnds() {
    scriptKeeping.incoming--;
    keepingAnywhere.fetch_sub(1, std::memory_order_relaxed);
}

void **znsend::outHoldsWord(bool make) {
    MethodCache *cache = make ? &threadCache() : findCache();
    return cache ? &cache->outHolds : nullptr;
}

extern "C" IMP ZNSend_CurrentImp(id receiver, SEL selector) {
    return class_respondsToSelector(object_getClass(receiver), selector)
               ? objc_msg_lookup(receiver, selector)
               : nullptr;
}

namespace {

ZNMethodDesc *cachedMethod(MethodCache &cache, id receiver, SEL selector, int recordFree,
                           ZNMethodDesc *buffer, ZNSendCacheEntry **outEntry) {
    Class own = object_getClass(receiver);
    ZNSendCacheEntry *entry = lookup(cache, own, selector);
    if (!entry || (recordFree && !entry->recordFree) ||
        currentImp(own, receiver, selector) != entry->desc.imp) {
        *outEntry = nullptr;
        return nullptr;
    }
    *buffer = entry->desc;
    *outEntry = entry;
    return buffer;
}

} // namespace

extern "C" ZNMethodDesc *ZNSend_CachedMethod(id receiver, SEL selector, int recordFree,
                                             ZNMethodDesc *buffer, ZNSendCacheEntry **outEntry) {
    return cachedMethod(threadCache(), receiver, selector, recordFree, buffer, outEntry);
}

extern "C" ZNSendCacheEntry *ZNSend_CacheMethod(id receiver, SEL selector, const ZNMethodDesc *desc,
                                                int recordLookedUp, ZNMethodRecord *record) {
    if (!desc || desc->synthesized || !desc->imp ||
        ZNSend_CurrentImp(receiver, selector) != desc->imp)
        return nullptr;
    Class own = object_getClass(receiver);
    ZNSendCacheEntry &entry = victim(threadCache(), own, selector);
    if (entry.cls != own || entry.selector != selector || entry.desc.imp != desc->imp)
        entry.record = nullptr;
    entry.cls = own;
    entry.selector = selector;
    entry.desc = *desc;
    entry.recordFree =
        recordLookedUp && !record && !ZNClosure_Info(desc->imp, nullptr, nullptr, nullptr);
    entry.quiet = false;
    entry.noisy = false;
    entry.sig = nullptr;
    entry.format = -1;
    entry.poolReceiver = ZNSend_IsPoolReceiver(receiver);
    entry.sendsSinceCheck = 0;
    znsend::decideBrief(entry);
    return &entry;
}

bool znsend::cachedRecord(id receiver, Class own, SEL selector, ZNMethodDesc *buffer, Class *owner,
                          int *index, ZNMethodRecord **record) {
    MethodCache *cache = findCache();
    ZNSendCacheEntry *entry = cache ? lookup(*cache, own, selector) : nullptr;
    if (!entry || !entry->record)
        return false;
    ZNMethodLockGuard guard;
    if (entry->recordsGeneration != ZNMethod_RecordsGeneration() ||
        ZNSend_CurrentImp(receiver, selector) != entry->desc.imp)
        return false;
    *buffer = entry->desc;
    if (owner)
        *owner = entry->owner;
    // Lists added to or taken from the class move the record's place.
    if (index)
        *index = ZNMethod_ListIndex(entry->record);
    *record = entry->record;
    return true;
}

void znsend::rememberRecord(id receiver, SEL selector, const ZNMethodDesc *desc, Class owner,
                            ZNMethodRecord *record, unsigned long generation) {
    ZNMethodLockGuard guard;
    if (generation != ZNMethod_RecordsGeneration())
        return;
    if (ZNSendCacheEntry *entry = ZNSend_CacheMethod(receiver, selector, desc, 1, record)) {
        entry->record = record;
        entry->owner = owner;
        entry->recordsGeneration = generation;
    }
}

extern "C" ZNMethodDesc *ZNSend_FindCached(id receiver, SEL selector, ZNMethodDesc *buffer,
                                           ZNSendCacheEntry **outEntry, ZNDStr *err) {
    if (ZNMethodDesc *desc = ZNSend_CachedMethod(receiver, selector, 0, buffer, outEntry))
        return desc;
    Class cls = Nil;
    ZNMethodDesc *desc = ZNSend_FindMethod(receiver, &cls, selector, nullptr, buffer, nullptr, err);
    *outEntry = ZNSend_CacheMethod(receiver, selector, desc, 0, nullptr);
    return desc;
}

namespace {

// The rule's pool of a send; a place in the thread's pool stands for it
// where `marked` allows and the thread has one.
// The pool's words when the send needs a pool or a place, or keeps what
// it autoreleases for the script; out of line, for the quiet send's sake.
// `place`: the thread record's, where the caller has it; else with
// `lookUp` the record's place is found when a place is taken.
__attribute__((noinline)) void poolBeginMaking(ZNSendPool *pool, ZNSendCacheEntry *entry,
                                               bool marked, ZNRtPoolPlace *place, bool lookUp) {
    // A quiet method's objects stayed where they went already; any other's
    // stay there too, with nothing to learn of the method.
    if (keptForScript()) {
        pool->entry = nullptr;
        return;
    }
    if (marked && entry) {
        if (!place && lookUp)
            if (ZNThreadState *record = ZNThread_Find())
                place = &record->poolPlace;
        ZNRtPoolMark mark = ZNRt_PoolMarkIn(place);
        if (mark.pool) {
            pool->markPool = mark.pool;
            pool->markCount = mark.count;
            // A copy for the place's end: the send may release the record.
            if (place)
                pool->place = *place;
            return;
        }
    }
    pool->pool = [[poolClass() alloc] init];
}

// A send to a pool: the pool current before it tells whether the pool it
// leaves current is one the script made.
__attribute__((noinline)) void poolBeginToPool(ZNSendPool *pool) {
    pool->toPool = 1;
    pool->poolBefore = ZNRt_CurrentPool();
}

void poolBegin(ZNSendPool *pool, id receiver, ZNSendCacheEntry *entry, bool marked,
               ZNRtPoolPlace *place, bool lookUp) {
    pool->pool = nil;
    pool->entry = nullptr;
    pool->markPool = nullptr;
    pool->markCount = 0;
    pool->toPool = 0;
    pool->place.vars = nullptr;
    if (entry ? entry->poolReceiver : ZNSend_IsPoolReceiver(receiver))
        return poolBeginToPool(pool);
    // The first send through an entry is checked, then every
    // kQuietCheckInterval-th: a quiet method goes without a pool between
    // checks, another one keeps its pool unchecked.
    if (entry && !entry->noisy) {
        unsigned since = entry->sendsSinceCheck;
        if (since == 0 || since >= kQuietCheckInterval) {
            pool->entry = entry;
            pool->cls = entry->cls;
            pool->selector = entry->selector;
        } else {
            entry->sendsSinceCheck = since + 1;
            if (entry->quiet) {
                // Kept for a failure of the send.
                pool->entry = entry;
                pool->cls = entry->cls;
                pool->selector = entry->selector;
                return;
            }
        }
    }
    poolBeginMaking(pool, entry, marked, place, lookUp);
}

} // namespace

extern "C" void ZNSend_PoolBegin(ZNSendPool *pool, id receiver, ZNSendCacheEntry *entry) {
    poolBegin(pool, receiver, entry, false, nullptr, false);
}

extern "C" void ZNSend_PoolBeginMarked(ZNSendPool *pool, id receiver, ZNSendCacheEntry *entry) {
    poolBegin(pool, receiver, entry, true, nullptr, true);
}

namespace {

// Notes what the send taught the entry's rule: whether it autoreleased
// (with a pool or a place), or that it failed without one.
void noteRule(ZNSendPool *pool, ZNSendCacheEntry *entry, int failed) {
    // The send may have released the thread's record, and with it the
    // cache, or refilled the entry with another method.
    MethodCache *cache = findCache();
    if (!cache || entry < cache->entries || entry >= cache->entries + kCacheSize ||
        entry->cls != pool->cls || entry->selector != pool->selector)
        return;
    if (!pool->pool && !pool->markPool) {
        entry->quiet = false;
        entry->noisy = true;
        if (cache->poolFreeFailures < kMaxPoolFreeFailures)
            cache->poolFreeFailures++;
        return;
    }
    bool added = pool->pool ? [(NSAutoreleasePool *)pool->pool autoreleaseCount] != 0
                            : ZNRt_PoolAddedSince(ZNRtPoolMark{pool->markPool, pool->markCount});
    bool quiet = !failed && !added && cache->poolFreeFailures < kMaxPoolFreeFailures;
    if (entry->quiet && !quiet)
        entry->noisy = true;
    entry->quiet = quiet;
    entry->sendsSinceCheck = 1;
}

} // namespace

namespace {

// What ZNSend_PoolEnd notes of the send; what it holds stays.
inline void poolNote(ZNSendPool *pool, int failed) {
    if (pool->toPool) {
        pool->toPool = 0;
        noteScriptPools(pool->poolBefore);
    }
    ZNSendCacheEntry *entry = pool->entry;
    // A quiet send that succeeded has nothing to note.
    if (entry && (pool->pool || pool->markPool || failed))
        noteRule(pool, entry, failed);
}

// The rest of ZNSend_PoolEnd: a place lets go of what it holds.
inline id poolFinish(ZNSendPool *pool) {
    if (void *marked = pool->markPool) {
        pool->markPool = nullptr;
        ZNRt_PoolReleaseSinceIn(ZNRtPoolMark{marked, pool->markCount},
                                pool->place.vars ? &pool->place : nullptr);
    }
    return pool->pool;
}

} // namespace

extern "C" id ZNSend_PoolEnd(ZNSendPool *pool, int failed) {
    poolNote(pool, failed);
    return poolFinish(pool);
}

namespace {

// The plain send of ZNSend_CallCached and ZNSend_CallStaged, its words in
// the stage (the steps copied: a step may change the table's).
int sendStaged(ZNDStr *err, ZNSendStage *stage, id *outException, unsigned long argFlags,
               unsigned long resultFlags) {
    ZNLang *lang = stage->lang;
    id receiver = stage->receiver;
    SEL selector = stage->selector;
    ZNMethodDesc buffer;
    ZNSendCacheEntry *entry = nullptr;
    ZNMethodDesc *desc = nullptr;
    MethodCache &cache = threadCacheOf(stage->thread);
    Class own = object_getClass(receiver);
    ZNSendCacheEntry *hit = lookup(cache, own, selector);
    const ZNSendSteps steps = lang ? lang->sendSteps : ZNSendSteps{};
    // A method that may be a script's goes to the bridge's own run first
    // (before the entry is checked: the run may change it).
    if (steps.direct && !(hit && hit->recordFree)) {
        ZNDirectMethod found;
        if (int rc = ZNSend_AskDirect(steps, stage, &found, err, outException); rc >= 0)
            return rc;
        if (found.found) {
            buffer = found.desc;
            desc = &buffer;
            entry = found.entry;
        }
    }
    if (!desc && hit && hit->cls == own && hit->selector == selector &&
        currentImp(own, receiver, selector) == hit->desc.imp) {
        buffer = hit->desc;
        desc = &buffer;
        entry = hit;
    }
    if (!desc) {
        Class cls = Nil;
        desc = ZNSend_FindMethod(receiver, &cls, selector, nullptr, &buffer, nullptr, err);
        if (!desc)
            return 1;
        entry = ZNSend_CacheMethod(receiver, selector, desc, 0, nullptr);
    }
    ZNSendPool pool;
    poolBegin(&pool, receiver, entry, true, &stage->thread->poolPlace, false);
    stage->desc = desc;
    stage->pool = &pool;
    if (steps.before)
        steps.before(stage);
    id exception = nil;
    int failed = ZNSend_CallEntry(err, lang, entry, receiver, desc, stage->count, stage->values,
                                  stage->outResult, &exception, argFlags, resultFlags);
    // Messages to nil cost a lookup each: the usual send has no pool.
    if (exception && outException)
        [exception retain];
    poolNote(&pool, failed);
    if (steps.after) {
        stage->desc = desc;
        stage->pool = &pool;
        stage->failed = failed;
        stage->exception = exception;
        steps.after(stage);
    }
    // A -release that raises as the pool empties is the pool's warning, not the send's failure.
    if (id used = poolFinish(&pool))
        (void)ZNSend_ReleasePool(used);
    if (outException)
        *outException = exception ? [exception autorelease] : nil;
    return failed;
}

} // namespace

extern "C" int ZNSend_CallCached(ZNDStr *err, ZNLang *lang, id receiver, SEL selector, int count,
                                 void **values, void *outResult, id *outException,
                                 unsigned long argFlags, unsigned long resultFlags) {
    ZNSendStage stage = {lang,   ZNThread_State(), receiver, selector, Nil, 0,   count,
                         values, outResult,        nullptr,  nullptr,  0,   nil, nullptr};
    return sendStaged(err, &stage, outException, argFlags, resultFlags);
}

extern "C" int ZNSend_CallStaged(ZNDStr *err, ZNSendStage *stage, id *outException,
                                 unsigned long argFlags, unsigned long resultFlags) {
    stage->desc = nullptr;
    stage->pool = nullptr;
    stage->failed = 0;
    stage->exception = nil;
    return sendStaged(err, stage, outException, argFlags, resultFlags);
}

extern "C" int ZNSend_KeepsForScript(void) { return keptForScript() ? 1 : 0; }

extern "C" int ZNSend_IsPoolReceiver(id receiver) {
    if (!receiver)
        return 0;
    Class cls = object_getClass(receiver);
    if (class_isMetaClass(cls))
        cls = (Class)receiver;
    for (; cls; cls = class_getSuperclass(cls))
        if (cls == poolClass())
            return 1;
    return 0;
}
