// Dispatch tables refreshed in place, the blocks readers may still hold,
// and the self-test of both.

#import <Foundation/Foundation.h>

#include "ZNRuntimeDispatch.h"
#include "ZNRuntime.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMirrors.h"
#include "ZNPlatform.h"

#include <algorithm>
#include <mutex>
#include <objc/runtime.h>
#include <stdint.h>
#include <string.h>
#include <unordered_map>
#include <vector>

// Its own namespace: the runtime layer's files are compiled as one unit,
// and this one's helpers would meet the method lists' of the same names.
namespace zn_dtable {
namespace {
// libobjc's function and data for dispatch tables, exported but declared
// in no installed header.
typedef void (*UpdateFn)(Class);

struct Runtime {
    UpdateFn update = nullptr;
    ZNRtSparseArray **uninstalled = nullptr; // the table of every class not yet messaged
    int *selectorMaxIndex = nullptr;
    bool complete() const { return update && uninstalled && selectorMaxIndex; }
};

Runtime resolve() {
    Runtime r;
    r.update = (UpdateFn)ZNRt_RuntimeSymbol("__objc_update_dispatch_table_for_class");
    r.uninstalled = (ZNRtSparseArray **)ZNRt_RuntimeSymbol("__objc_uninstalled_dtable");
    r.selectorMaxIndex = (int *)ZNRt_RuntimeSymbol("__objc_selector_max_index");
    return r;
}

const Runtime &runtime() {
    static const Runtime r = resolve();
    return r;
}

const size_t kBucketSize = 32;
// Room kept in the table of classes not yet messaged for selectors
// registered later: the runtime grows that table in place when a new
// selector does not fit, publishing its capacity before its index.
const size_t kSelectorReserve = 1 << 16;

class RuntimeLock {
  public:
    RuntimeLock() { ZNRt_LockRuntime(); }
    ~RuntimeLock() { ZNRt_UnlockRuntime(); }
    RuntimeLock(const RuntimeLock &) = delete;
    RuntimeLock &operator=(const RuntimeLock &) = delete;
};

size_t slotsOf(const ZNRtSparseArray *table) {
    return (table->capacity + kBucketSize - 1) / kBucketSize;
}

uintptr_t indexOf(size_t slot, size_t element) { return (uintptr_t)element << 32 | slot; }

ZNRtSparseArray *uninstalledTable() { return *runtime().uninstalled; }

bool isBuilt(const ZNRtSparseArray *table) { return table && table != uninstalledTable(); }

// The entry a lookup reads: the table's default past its capacity.
void *entryAt(const ZNRtSparseArray *table, uintptr_t index) {
    size_t slot = (uint32_t)index, element = index >> 32;
    if (slot * kBucketSize + element >= table->capacity)
        return table->emptyBucket->elems[0];
    return table->indices[slot]->elems[element];
}

// ---- Blocks readers may still hold ----

struct Retired {
    void *block;
    size_t bytes;
    void (*release)(void *);
};
std::mutex retiredLock;
// Never destroyed: a refresh may run while the process exits.
std::vector<Retired> &retired = *new std::vector<Retired>;

// Grows a live table to at least `capacity` entries.  The larger index goes
// in before the capacity that lets a lookup use it (lookups read the
// capacity first); the old index stays readable.
void grow(ZNRtSparseArray *table, size_t capacity) {
    size_t oldSlots = slotsOf(table);
    if (capacity <= oldSlots * kBucketSize)
        return;
    size_t slots = std::max((capacity + kBucketSize - 1) / kBucketSize, 2 * oldSlots);
    auto **indices = (ZNRtBucket **)objc_malloc(slots * sizeof(ZNRtBucket *));
    memcpy(indices, table->indices, oldSlots * sizeof(ZNRtBucket *));
    std::fill(indices + oldSlots, indices + slots, table->emptyBucket);
    ZNRtBucket **old = table->indices;
    __atomic_store_n(&table->indices, indices, __ATOMIC_RELEASE);
    __atomic_store_n(&table->capacity, slots * kBucketSize, __ATOMIC_RELEASE);
    ZNRt_Retire(old, oldSlots * sizeof(ZNRtBucket *), objc_free);
}

void reserveSelectors() {
    ZNRtSparseArray *table = uninstalledTable();
    size_t used = (size_t)*runtime().selectorMaxIndex + 1;
    if (table && table->capacity < used + kSelectorReserve / 2)
        grow(table, used + kSelectorReserve);
}

// method_setImplementation writes into whatever table a class holds, the
// shared one of classes not yet messaged included: every such class would
// then answer the selector with that implementation.
void clearUninstalled() {
    ZNRtSparseArray *table = uninstalledTable();
    if (!table)
        return;
    for (size_t slot = 0, slots = slotsOf(table); slot < slots; slot++) {
        ZNRtBucket *bucket = table->indices[slot];
        if (bucket == table->emptyBucket)
            continue;
        for (void *&entry : bucket->elems)
            if (entry)
                __atomic_store_n(&entry, nullptr, __ATOMIC_RELEASE);
    }
}

// ---- Refreshing in place ----

// The runtime builds a class's table as a lazy copy of its superclass's
// and copies a bucket for each one the class's own methods fall into.
// The refresh keeps that shape: a bucket without methods of the class's
// own is its superclass's bucket (so that the runtime's own in-place
// writes into a superclass's bucket reach it), any other one its own.

// The methods of a class's own lists, by bucket: the newest list's last
// entry wins, as when the runtime builds a table.
struct OwnBucket {
    uint32_t mask = 0;
    void *elems[kBucketSize] = {};
};
typedef std::unordered_map<size_t, OwnBucket> OwnMethods;

void ownMethods(const ZNRtClass *cls, OwnMethods &own) {
    own.clear();
    std::vector<const ZNRtMethodList *> chain;
    for (const ZNRtMethodList *list = cls->methods; list; list = list->next)
        chain.push_back(list);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        for (int i = 0; i < (*at)->count; i++) {
            const ZNRtMethod &method = (*at)->methods[i];
            if (!method.name)
                continue;
            uintptr_t index = ZNRt_SelectorIndex(method.name);
            OwnBucket &bucket = own[(uint32_t)index];
            bucket.mask |= 1u << (index >> 32);
            bucket.elems[index >> 32] = (void *)method.imp;
        }
}

ZNRtBucket *bucketAt(const ZNRtSparseArray *table, size_t slot) {
    return slot < slotsOf(table) ? table->indices[slot] : table->emptyBucket;
}

bool ownedBy(const ZNRtBucket *bucket, const ZNRtSparseArray *table) {
    return bucket != table->emptyBucket && bucket->version.version == table->version.version;
}

// A bucket a class stopped using, with where it was: freed once no table
// can reach it.
struct Orphan {
    ZNRtBucket *bucket;
    size_t slot;
};

// What `cls` inherits for the selector at `index` when its superclass has
// no built table: the entry of the nearest class above with one, or the
// method of one without.
void *inheritedEntry(const ZNRtClass *cls, uintptr_t index) {
    OwnMethods own;
    for (const ZNRtClass *above = cls->superclass; above; above = above->superclass) {
        auto *table = static_cast<const ZNRtSparseArray *>(above->dtable);
        if (isBuilt(table))
            return entryAt(table, index);
        ownMethods(above, own);
        auto at = own.find((uint32_t)index);
        if (at != own.end() && (at->second.mask >> (index >> 32) & 1))
            return at->second.elems[index >> 32];
    }
    return nullptr;
}

// A copy of the bucket a live table reads at `slot`, owned by the table,
// put in with one store.
ZNRtBucket *ownCopy(ZNRtSparseArray *live, size_t slot) {
    auto *bucket = (ZNRtBucket *)objc_malloc(sizeof(ZNRtBucket));
    memcpy(bucket, live->indices[slot], sizeof(ZNRtBucket));
    bucket->version.word = nullptr;
    bucket->version.version = live->version.version;
    __atomic_store_n(&live->indices[slot], bucket, __ATOMIC_RELEASE);
    return bucket;
}

class ClassRefresh {
  public:
    ClassRefresh(ZNRtClass *cls, ZNRtSparseArray *live, std::vector<Orphan> &orphans)
        : cls_(cls), live_(live), orphans_(orphans) {
        auto *above =
            cls->superclass ? static_cast<ZNRtSparseArray *>(cls->superclass->dtable) : nullptr;
        parent_ = isBuilt(above) ? above : nullptr;
        parentMissing_ = cls->superclass && !parent_;
        ownMethods(cls, own_);
    }

    // Every bucket the table, its superclass's or its own methods reach.
    void all() {
        size_t slots = std::max(slotsOf(live_), parent_ ? slotsOf(parent_) : 0);
        for (const auto &entry : own_)
            slots = std::max(slots, entry.first + 1);
        for (size_t slot = 0; slot < slots; slot++)
            bucket(slot);
    }

    void bucket(size_t slot) {
        auto own = own_.find(slot);
        if (own == own_.end() && !parentMissing_)
            share(slot);
        else
            fill(slot, own == own_.end() ? nullptr : &own->second);
    }

  private:
    // No method of the class's own falls into the bucket: the table reads
    // its superclass's (a root class its empty bucket).
    void share(size_t slot) {
        ZNRtBucket *target = parent_ ? bucketAt(parent_, slot) : live_->emptyBucket;
        if (slot >= slotsOf(live_)) {
            if (target == live_->emptyBucket || (parent_ && target == parent_->emptyBucket))
                return;
            grow(live_, (slot + 1) * kBucketSize);
        }
        ZNRtBucket *current = live_->indices[slot];
        if (current == target)
            return;
        __atomic_store_n(&live_->indices[slot], target, __ATOMIC_RELEASE);
        if (ownedBy(current, live_))
            orphans_.push_back({current, slot});
    }

    // The bucket holds methods of the class's own (or the superclass has
    // no table to share): the table's own copy, entry by entry.
    void fill(size_t slot, const OwnBucket *own) {
        if (slot >= slotsOf(live_))
            grow(live_, (slot + 1) * kBucketSize);
        ZNRtBucket *bucket = live_->indices[slot];
        for (size_t element = 0; element < kBucketSize; element++) {
            uintptr_t index = indexOf(slot, element);
            void *want;
            if (own && (own->mask >> element & 1))
                want = own->elems[element];
            else if (parent_)
                want = entryAt(parent_, index);
            else if (parentMissing_)
                want = inheritedEntry(cls_, index);
            else
                want = nullptr;
            if (bucket->elems[element] == want)
                continue;
            if (!ownedBy(bucket, live_))
                bucket = ownCopy(live_, slot);
            __atomic_store_n(&bucket->elems[element], want, __ATOMIC_RELEASE);
        }
    }

    ZNRtClass *cls_;
    ZNRtSparseArray *live_;
    ZNRtSparseArray *parent_ = nullptr;
    bool parentMissing_ = false;
    OwnMethods own_;
    std::vector<Orphan> &orphans_;
};

// The table of `cls` when it is built, else null; a class without one is
// left to the runtime, which redoes the table it may be preparing for
// +initialize (read only under its lock) and builds the others when first
// messaged.
ZNRtSparseArray *liveTable(ZNRtClass *cls) {
    auto *live = static_cast<ZNRtSparseArray *>(cls->dtable);
    if (live && live == uninstalledTable())
        runtime().update(reinterpret_cast<Class>(cls));
    return isBuilt(live) ? live : nullptr;
}

// Classes taken out of the class table left their superclasses' lists of
// subclasses, but their tables may still read a bucket of a class above.
const std::vector<Orphan> *unsafeOrphans = nullptr;
std::vector<char> *orphanReached = nullptr;
void markReached(ZNRtClass *cls) {
    std::vector<ZNRtClass *> pending{cls};
    while (!pending.empty()) {
        ZNRtClass *next = pending.back();
        pending.pop_back();
        auto *table = static_cast<const ZNRtSparseArray *>(next->dtable);
        for (size_t i = 0; isBuilt(table) && i < unsafeOrphans->size(); i++)
            if (bucketAt(table, (*unsafeOrphans)[i].slot) == (*unsafeOrphans)[i].bucket)
                (*orphanReached)[i] = 1;
        for (ZNRtClass *sub = next->subclassList; sub; sub = sub->siblingClass)
            pending.push_back(sub);
    }
}
void markReachedPair(Class cls) {
    markReached(ZNRt_ClassMirror(cls));
    markReached(ZNRt_ClassMirror(cls)->isa);
}

// Buckets no table of the refreshed classes reads any more go once no
// other thread may hold them; one a removed class still reads stays.
void retireOrphans(const std::vector<Orphan> &orphans) {
    if (orphans.empty())
        return;
    std::vector<char> reached(orphans.size(), 0);
    unsafeOrphans = &orphans;
    orphanReached = &reached;
    ZNRt_ForEachRemovedClass(markReachedPair);
    unsafeOrphans = nullptr;
    orphanReached = nullptr;
    for (size_t i = 0; i < orphans.size(); i++)
        if (!reached[i])
            ZNRt_Retire(orphans[i].bucket, sizeof(ZNRtBucket), objc_free);
}

// Calls `refresh` with `cls` and every subclass whose table is built, each
// after its superclass: a class's table reads its superclass's refreshed
// one.
template <class F> void refreshTree(Class cls, F refresh) {
    RuntimeLock lock;
    reserveSelectors();
    clearUninstalled();
    std::vector<Orphan> orphans;
    std::vector<ZNRtClass *> pending{ZNRt_ClassMirror(cls)};
    while (!pending.empty()) {
        ZNRtClass *next = pending.back();
        pending.pop_back();
        if (ZNRtSparseArray *live = liveTable(next)) {
            ClassRefresh one(next, live, orphans);
            refresh(one);
        }
        for (ZNRtClass *sub = next->subclassList; sub; sub = sub->siblingClass)
            pending.push_back(sub);
    }
    retireOrphans(orphans);
}

// ---- Self-test ----

long probeOneFn(id, SEL) { return 1; }
long probeTwoFn(id, SEL) { return 2; }
IMP toImp(long (*function)(id, SEL)) { return (IMP)(void (*)(void))function; }

// Stage 1: a built table reads back, through the mirrors, as the runtime
// answers lookups.
bool tablesReadBack() {
    Class object = objc_lookUpClass("NSObject");
    if (!object)
        return false;
    SEL selectors[] = {
        @selector(description),
        @selector(hash),
        @selector(isEqual:),
        @selector(respondsToSelector:)
    };
    IMP imps[4];
    for (int i = 0; i < 4; i++)
        imps[i] = class_getMethodImplementation(object, selectors[i]); // builds the table
    ZNRtSparseArray *table = ZNRt_TableOf(object);
    if (!isBuilt(table) || table->refCount < 1 || !table->emptyBucket ||
        table->capacity % kBucketSize || !table->indices)
        return false;
    for (int i = 0; i < 4; i++)
        if (!imps[i] || ZNRt_DispatchEntry(object, selectors[i]) != imps[i])
            return false;
    return ZNRt_DispatchEntry(object, sel_registerName("znRtDispatchNoSuchMethod")) == nullptr;
}

// Stage 3: on a class and a subclass whose tables are built, a changed
// implementation and a removed method are seen in the subclass through the
// same tables.
bool refreshInPlace() {
    Class base = ZNRt_NewScratchClass(objc_lookUpClass("NSObject"), "__ZNRtTableProbe");
    Class sub = base ? ZNRt_NewScratchClass(base, "__ZNRtTableProbeSub") : Nil;
    bool worked = false;
    if (sub) {
        SEL shared = sel_registerName("znRtDispatchShared");
        class_addMethod(base, shared, toImp(probeOneFn), "q@:");
        class_getMethodImplementation(sub, shared); // builds both tables
        ZNRtSparseArray *baseTable = ZNRt_TableOf(base), *subTable = ZNRt_TableOf(sub);
        ZNRtMethod *entry = ZNRt_MethodMirror(class_getInstanceMethod(base, shared));
        entry->imp = toImp(probeTwoFn);
        ZNRt_RefreshTables(base);
        bool changed = ZNRt_DispatchEntry(sub, shared) == toImp(probeTwoFn);
        ZNRtMethodList *list = ZNRt_ClassMirror(base)->methods;
        int count = list->count;
        list->count = 0;
        ZNRt_RefreshTables(base);
        bool removed = !ZNRt_DispatchEntry(sub, shared) && !ZNRt_DispatchEntry(base, shared);
        list->count = count;
        worked = isBuilt(baseTable) && isBuilt(subTable) && changed && removed &&
                 ZNRt_TableOf(base) == baseTable && ZNRt_TableOf(sub) == subTable;
    }
    if (sub)
        ZNRt_ClassTableRemove(sub);
    if (base)
        ZNRt_ClassTableRemove(base);
    return worked;
}

int runSelfTest() {
    if (!runtime().complete())
        return 2;
    if (!tablesReadBack())
        return 1;
    {
        RuntimeLock lock;
        reserveSelectors();
    }
    return refreshInPlace() ? 0 : 3;
}
} // namespace
} // namespace zn_dtable

extern "C" int ZNRt_DispatchSelfTest(void) {
    static const int result = zn_dtable::runSelfTest();
    return result;
}

extern "C" void ZNRt_RefreshTables(Class cls) {
    if (!cls || !zn_dtable::runtime().complete())
        return;
    zn_dtable::refreshTree(cls, [](zn_dtable::ClassRefresh &one) { one.all(); });
    ZNRt_ReclaimRetired();
}

extern "C" void ZNRt_RefreshEntries(Class cls, const uintptr_t *indices, size_t count) {
    if (!cls || !zn_dtable::runtime().complete() || (count && !indices))
        return;
    std::vector<size_t> slots;
    for (size_t i = 0; i < count; i++)
        slots.push_back((uint32_t)indices[i]);
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    zn_dtable::refreshTree(cls, [&](zn_dtable::ClassRefresh &one) {
        for (size_t slot : slots)
            one.bucket(slot);
    });
    ZNRt_ReclaimRetired();
}

extern "C" IMP ZNRt_DispatchEntry(Class cls, SEL selector) {
    if (!cls || !selector || !zn_dtable::runtime().complete())
        return nullptr;
    zn_dtable::RuntimeLock lock;
    ZNRtSparseArray *table = ZNRt_TableOf(cls);
    return zn_dtable::isBuilt(table) ? (IMP)zn_dtable::entryAt(table, ZNRt_SelectorIndex(selector))
                                     : nullptr;
}

extern "C" IMP ZNRt_DispatchEntryUnlocked(Class cls, SEL selector, int *known) {
    static const bool readable = ZNRt_DispatchSelfTest() == 0;
    *known = readable;
    if (!readable || !cls || !selector)
        return nullptr;
    ZNRtSparseArray *table = ZNRt_TableOf(cls);
    return zn_dtable::isBuilt(table) ? (IMP)zn_dtable::entryAt(table, ZNRt_SelectorIndex(selector))
                                     : nullptr;
}

extern "C" void ZNRt_Retire(void *block, size_t bytes, void (*release)(void *)) {
    if (!block || !release)
        return;
    {
        std::lock_guard<std::mutex> guard(zn_dtable::retiredLock);
        zn_dtable::retired.push_back({block, bytes, release});
    }
    ZNRt_ReclaimRetired();
}

extern "C" size_t ZNRt_RetiredBlocks(size_t *bytes) {
    std::lock_guard<std::mutex> guard(zn_dtable::retiredLock);
    if (bytes) {
        *bytes = 0;
        for (const zn_dtable::Retired &r : zn_dtable::retired)
            *bytes += r.bytes;
    }
    return zn_dtable::retired.size();
}

extern "C" void ZNRt_ReclaimRetired(void) {
    std::vector<zn_dtable::Retired> blocks;
    {
        std::lock_guard<std::mutex> guard(zn_dtable::retiredLock);
        // Alone, no thread can be inside a lookup, nor start one before
        // this one returns.
        if (zn_dtable::retired.empty() || ZNPlat_ThreadCount() != 1)
            return;
        blocks.swap(zn_dtable::retired);
    }
    for (const zn_dtable::Retired &r : blocks)
        r.release(r.block);
}
