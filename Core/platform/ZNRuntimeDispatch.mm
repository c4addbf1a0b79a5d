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
#include <vector>

namespace {
// libobjc's sparse-array functions and data, exported but declared in no
// installed header.
typedef ZNRtSparseArray *(*NewArrayFn)(int size, void *defaultElement);
typedef ZNRtSparseArray *(*LazyCopyFn)(ZNRtSparseArray *);
typedef void (*AtPutFn)(ZNRtSparseArray *, uintptr_t index, void *element);
typedef void (*FreeArrayFn)(ZNRtSparseArray *);
typedef void (*UpdateFn)(Class);

struct Runtime {
    NewArrayFn newArray = nullptr;
    LazyCopyFn lazyCopy = nullptr;
    AtPutFn atPut = nullptr;
    AtPutFn atPutSafe = nullptr;
    FreeArrayFn freeArray = nullptr;
    UpdateFn update = nullptr;
    ZNRtSparseArray **uninstalled = nullptr; // the table of every class not yet messaged
    int *selectorMaxIndex = nullptr;
    bool complete() const {
        return newArray && lazyCopy && atPut && atPutSafe && freeArray && update && uninstalled &&
               selectorMaxIndex;
    }
};

Runtime resolve() {
    Runtime r;
    r.newArray = (NewArrayFn)ZNRt_RuntimeSymbol("sarray_new");
    r.lazyCopy = (LazyCopyFn)ZNRt_RuntimeSymbol("sarray_lazy_copy");
    r.atPut = (AtPutFn)ZNRt_RuntimeSymbol("sarray_at_put");
    r.atPutSafe = (AtPutFn)ZNRt_RuntimeSymbol("sarray_at_put_safe");
    r.freeArray = (FreeArrayFn)ZNRt_RuntimeSymbol("sarray_free");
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

// ---- Tables built aside ----

// Tables built aside, freed newest first: each holds a count on the one it
// was copied from.
class Scratch {
  public:
    Scratch() = default;
    ~Scratch() {
        for (auto at = tables_.rbegin(); at != tables_.rend(); ++at)
            runtime().freeArray(*at);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;
    ZNRtSparseArray *keep(ZNRtSparseArray *table) {
        tables_.push_back(table);
        return table;
    }

  private:
    std::vector<ZNRtSparseArray *> tables_;
};

// As the runtime installs a class's methods: oldest list first, each list
// in order, so that a newer list and a later entry win.
void installMethods(ZNRtSparseArray *table, const ZNRtMethodList *lists) {
    std::vector<const ZNRtMethodList *> chain;
    for (const ZNRtMethodList *list = lists; list; list = list->next)
        chain.push_back(list);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        for (int i = 0; i < (*at)->count; i++) {
            const ZNRtMethod &method = (*at)->methods[i];
            if (method.name)
                runtime().atPutSafe(table, ZNRt_SelectorIndex(method.name), (void *)method.imp);
        }
}

// The table the runtime would build for `cls` now: a lazy copy of its
// superclass's table (built aside as well when the superclass has none)
// with the class's own methods put in.
ZNRtSparseArray *expectedTable(ZNRtClass *cls, Scratch &scratch) {
    ZNRtSparseArray *table;
    if (!cls->superclass) {
        table = runtime().newArray(*runtime().selectorMaxIndex + 1, nullptr);
    } else {
        auto *above = static_cast<ZNRtSparseArray *>(cls->superclass->dtable);
        if (!isBuilt(above))
            above = expectedTable(cls->superclass, scratch);
        table = runtime().lazyCopy(above);
    }
    scratch.keep(table);
    installMethods(table, cls->methods);
    return table;
}

bool holdsEntries(const ZNRtBucket *bucket) {
    return std::any_of(std::begin(bucket->elems), std::end(bucket->elems),
                       [](void *entry) { return entry != nullptr; });
}

// Writes into `live` every entry in which it differs from `wanted`.
void applyDifferences(ZNRtSparseArray *live, const ZNRtSparseArray *wanted) {
    size_t wantedSlots = slotsOf(wanted);
    for (size_t slot = wantedSlots; slot-- > slotsOf(live);)
        if (wanted->indices[slot] != wanted->emptyBucket && holdsEntries(wanted->indices[slot])) {
            grow(live, (slot + 1) * kBucketSize);
            break;
        }
    for (size_t slot = 0, slots = slotsOf(live); slot < slots; slot++) {
        const ZNRtBucket *want = slot < wantedSlots ? wanted->indices[slot] : nullptr;
        if (live->indices[slot] == want)
            continue;
        for (size_t element = 0; element < kBucketSize; element++) {
            void *entry = want ? want->elems[element] : nullptr;
            // A bucket the table shares is copied before the write.
            if (live->indices[slot]->elems[element] != entry)
                runtime().atPut(live, indexOf(slot, element), entry);
        }
    }
}

void refreshOne(ZNRtClass *cls) {
    auto *live = static_cast<ZNRtSparseArray *>(cls->dtable);
    if (!live)
        return; // not registered yet
    if (live == uninstalledTable()) {
        // Nothing to read without a lock: the runtime redoes the table it
        // may be preparing for +initialize, which it reads under its lock.
        runtime().update(reinterpret_cast<Class>(cls));
        return;
    }
    Scratch scratch;
    applyDifferences(live, expectedTable(cls, scratch));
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
// implementation, a method the subclass overrides and a removed method are
// seen through the same tables.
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

extern "C" int ZNRt_DispatchSelfTest(void) {
    static const int result = runSelfTest();
    return result;
}

extern "C" void ZNRt_RefreshTables(Class cls) {
    if (!cls || !runtime().complete())
        return;
    {
        RuntimeLock lock;
        reserveSelectors();
        clearUninstalled();
        // Parents before children: a child's expected table copies its
        // parent's refreshed one.
        std::vector<ZNRtClass *> pending{ZNRt_ClassMirror(cls)};
        while (!pending.empty()) {
            ZNRtClass *next = pending.back();
            pending.pop_back();
            refreshOne(next);
            for (ZNRtClass *sub = next->subclassList; sub; sub = sub->siblingClass)
                pending.push_back(sub);
        }
    }
    ZNRt_ReclaimRetired();
}

extern "C" IMP ZNRt_DispatchEntry(Class cls, SEL selector) {
    if (!cls || !selector || !runtime().complete())
        return nullptr;
    RuntimeLock lock;
    ZNRtSparseArray *table = ZNRt_TableOf(cls);
    return isBuilt(table) ? (IMP)entryAt(table, ZNRt_SelectorIndex(selector)) : nullptr;
}

extern "C" void ZNRt_Retire(void *block, size_t bytes, void (*release)(void *)) {
    if (!block || !release)
        return;
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        retired.push_back({block, bytes, release});
    }
    ZNRt_ReclaimRetired();
}

extern "C" size_t ZNRt_RetiredBlocks(size_t *bytes) {
    std::lock_guard<std::mutex> guard(retiredLock);
    if (bytes) {
        *bytes = 0;
        for (const Retired &r : retired)
            *bytes += r.bytes;
    }
    return retired.size();
}

extern "C" void ZNRt_ReclaimRetired(void) {
    std::vector<Retired> blocks;
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        // Alone, no thread can be inside a lookup, nor start one before
        // this one returns.
        if (retired.empty() || ZNPlat_ThreadCount() != 1)
            return;
        blocks.swap(retired);
    }
    for (const Retired &r : blocks)
        r.release(r.block);
}
