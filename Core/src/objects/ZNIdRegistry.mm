// The object registry: registered objects and their kept values, the
// allocation and deallocation hooks and their observers.
//
// The objects are words of a compact set; the few kept values have a table
// of their own, so that an object with none costs one word and entering
// and removing it costs no allocation.

#import <Foundation/Foundation.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include "objects/ZNIdPrivate.h"
#include "objects/ZNIdSet.h"
#include "ZNRuntime.h"

#include <atomic>
#include <mutex>
#include <new>
#include <objc/runtime.h>
#include <sched.h>
#include <stdio.h>
#include <vector>

Class ZNNSStringClass = Nil;
Class ZNNSMutableStringClass = Nil;
Class ZNNSArrayClass = Nil;
Class ZNNSMutableArrayClass = Nil;
Class ZNNSDictionaryClass = Nil;
Class ZNNSMutableDictionaryClass = Nil;
Class ZNNSNumberClass = Nil;
Class ZNNSSetClass = Nil;
Class ZNNSMutableSetClass = Nil;
Class ZNNSObjectClass = Nil;
Class ZNObjectClass = Nil;
Class ZNNSAutoreleasePoolClass = Nil;
Class ZNProtocolClass = Nil;

extern "C" void *ZNZone_Runtime;

namespace {
// Guards the set and the kept values.  Never held while calling out:
// releases, observers and enumerators may allocate or free objects, which
// re-enters the hooks.  Held for a few instructions on every allocation and
// deallocation of the process: a spin lock, which gives way to the
// scheduler when it waits long (a copy of the whole set holds it longer).
class RegistryLock {
  public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            for (int spins = 0; held_.load(std::memory_order_relaxed);)
                if (++spins < 100)
                    __builtin_ia32_pause();
                else {
                    sched_yield();
                    spins = 0;
                }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held_{false};
};
RegistryLock registryLock;
// Never destroyed: threads still ending while the process exits allocate
// and free objects after the static objects' destructors have begun.
znid::IdSet &registered = *new znid::IdSet;
// Registered object -> its kept value, for the objects whose value is not nil.
ZNHashTable keptValues;
bool keptReady = false;
// What ZNId_Table answers: a copy made by each call.
ZNHashTable snapshot;
bool snapshotReady = false;

ZNHashTable &keptTable() {
    if (!keptReady) {
        ZNHash_Init(&keptValues, ZNHASH_ONE_WORD_KEYS);
        keptReady = true;
    }
    return keptValues;
}

bool isRegistered(id object) { return registered.contains((uintptr_t)object); }

// Readers walk the lists without a lock while any thread may add or remove.
// A removed node stays allocated (a reader may stand on it); observers are
// added and removed a handful of times per process.
struct ObserverNode {
    ZNIdObserver function;
    std::atomic<ObserverNode *> next;
};

struct ObserverList {
    std::atomic<ObserverNode *> head{nullptr};
};

std::mutex observerWriteLock;
ObserverList allocObservers;
ObserverList deallocObservers;

void addObserver(ObserverList &list, ZNIdObserver function) {
    if (!function)
        return;
    std::lock_guard<std::mutex> guard(observerWriteLock);
    for (ObserverNode *n = list.head.load(); n; n = n->next.load())
        if (n->function == function)
            return;
    NSZone *zone = ZNZone_Runtime ? (NSZone *)ZNZone_Runtime : NSDefaultMallocZone();
    ObserverNode *node = (ObserverNode *)NSZoneMalloc(zone, sizeof(ObserverNode));
    node->function = function;
    new (&node->next) std::atomic<ObserverNode *>(list.head.load());
    list.head.store(node, std::memory_order_release);
}

int removeObserver(ObserverList &list, ZNIdObserver function) {
    std::lock_guard<std::mutex> guard(observerWriteLock);
    std::atomic<ObserverNode *> *link = &list.head;
    for (ObserverNode *n = link->load(); n; link = &n->next, n = link->load())
        if (n->function == function) {
            link->store(n->next.load(), std::memory_order_release);
            return 0;
        }
    return 1;
}

void notify(ObserverList &list, id object) {
    for (ObserverNode *n = list.head.load(std::memory_order_acquire); n;
         n = n->next.load(std::memory_order_acquire))
        n->function(object);
}

// Takes a registered object's kept value out (nil when none); false when
// the object is not registered.  With no value left, the object leaves the
// registry in the same step.  Only registered objects have kept values, so
// one without any is looked for once, by its removal.
bool takeKept(id object, id *value) {
    std::lock_guard<RegistryLock> guard(registryLock);
    *value = nil;
    if (ZNHash_Count(&keptTable()))
        if (ZNHashEntry *e = ZNHash_FindEntry(&keptTable(), object)) {
            *value = (id)ZNHash_GetValue(e);
            ZNHash_DeleteEntry(e);
            return true;
        }
    return registered.erase((uintptr_t)object);
}

// Hooked into NSAllocateObject: the object is zeroed and has its class.
void onAllocate(Class, id object) {
    if (!ZNOpt_RegisterAllIds)
        return;
    znid::enter(object);
    notify(allocObservers, object);
}

// Hooked into NSDeallocateObject, before the memory goes back.
void onDeallocate(Class cls, id object) {
    znid::forgetVouched(object);
    id value = nil;
    if (!takeKept(object, &value))
        return;
    // A release may store a new value for the dying object: drain them all.
    while (value) {
        znid::releaseKept(value);
        value = nil;
        if (!takeKept(object, &value))
            break;
    }
    notify(deallocObservers, object);
    const char *name = cls ? class_getName(cls) : nullptr;
    if (name && name[0] == '@')
        ZNClass_DisposePerObjectClass(cls);
}

bool isKindOfClassHere(id object, Class cls) {
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == cls)
            return true;
    return false;
}
} // namespace

namespace znid {

void enter(id object) {
    std::lock_guard<RegistryLock> guard(registryLock);
    registered.insert((uintptr_t)object);
}

bool isRegistryTable(const ZNHashTable *table) { return table && table == &snapshot; }

void cacheClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        ZNNSStringClass = [NSString class];
        ZNNSMutableStringClass = [NSMutableString class];
        ZNNSArrayClass = [NSArray class];
        ZNNSMutableArrayClass = [NSMutableArray class];
        ZNNSDictionaryClass = [NSDictionary class];
        ZNNSMutableDictionaryClass = [NSMutableDictionary class];
        ZNNSNumberClass = [NSNumber class];
        ZNNSSetClass = [NSSet class];
        ZNNSMutableSetClass = [NSMutableSet class];
        ZNNSObjectClass = [NSObject class];
        ZNObjectClass = ZNRt_LookUpClass("ZNObject");
        ZNNSAutoreleasePoolClass = [NSAutoreleasePool class];
        ZNProtocolClass = ZNRt_LookUpClass("Protocol");
    });
}

bool isRetainable(id value) {
    if (!value || value == ZNID_FAILED || ZNId_Check(value))
        return false;
    Class cls = object_getClass(value);
    if (class_isMetaClass(cls))
        return false;
    cacheClasses();
    if (isKindOfClassHere(value, ZNNSAutoreleasePoolClass) ||
        (ZNProtocolClass && isKindOfClassHere(value, ZNProtocolClass)))
        return false;
    return class_respondsToSelector(cls, @selector(retain)) &&
           class_respondsToSelector(cls, @selector(release));
}

void releaseKept(id value) {
    if (!isRetainable(value))
        return;
    id raised = ZNGuard([&] { [(NSObject *)value release]; });
    if (!raised)
        return;
    id failed = ZNGuard([&] {
        NSException *e = (NSException *)raised;
        ZNWarning("exception during release: %s: %s", [[e name] UTF8String],
                  [[e reason] UTF8String]);
    });
    if (failed)
        ZNWarning("exception while releasing object");
}

} // namespace znid

extern "C" id ZNId_RegisterRaw(id object, ZNDStr *err) {
    if (ZNId_Lookup(object))
        return object;
    // The failure value is refused even unchecked: it could never be told apart.
    if (ZNOpt_BadObjectCheck || object == ZNID_FAILED) {
        if (const char *reason = ZNId_Check(object)) {
            if (err)
                ZNDStr_Append(err, reason, -1);
            else
                ZNWarning("attempt to register illegal object 0x%lx: %s", (unsigned long)object,
                          reason);
            return ZNID_FAILED;
        }
    }
    znid::enter(object);
    return object;
}

extern "C" id ZNId_Register(id object) {
    ZNDStrHolder err;
    if (ZNId_RegisterRaw(object, &err) == ZNID_FAILED)
        ZNRaise(NSInvalidArgumentException, &err, @"%s", err.c_str());
    return object;
}

extern "C" id ZNId_Find(id object) { return ZNId_Lookup(object) ? object : ZNID_FAILED; }

extern "C" int ZNId_Lookup(id object) {
    // Every send asks: without the lock unless the set changes meanwhile.
    for (int attempt = 0; attempt < 4; attempt++) {
        bool decided = false;
        bool found = registered.containsUnlocked((uintptr_t)object, &decided);
        if (decided)
            return found;
    }
    std::lock_guard<RegistryLock> guard(registryLock);
    return isRegistered(object);
}

extern "C" id ZNId_KeptValue(id object) {
    std::lock_guard<RegistryLock> guard(registryLock);
    if (!isRegistered(object))
        return ZNID_FAILED;
    ZNHashEntry *e = ZNHash_Count(&keptTable()) ? ZNHash_FindEntry(&keptTable(), object) : nullptr;
    return e ? (id)ZNHash_GetValue(e) : nil;
}

extern "C" id ZNId_Keep(id object, id value) {
    if (value == ZNID_FAILED) {
        ZNAssertFailed(__FILE__, __LINE__);
        return ZNID_FAILED;
    }
    if (!ZNId_Lookup(object))
        return ZNID_FAILED;
    bool retained = znid::isRetainable(value);
    if (retained)
        [(NSObject *)value retain];
    id old = nil;
    {
        std::lock_guard<RegistryLock> guard(registryLock);
        if (isRegistered(object)) {
            ZNHashEntry *e = ZNHash_FindEntry(&keptTable(), object);
            old = e ? (id)ZNHash_GetValue(e) : nil;
            if (value) {
                if (!e)
                    e = ZNHash_CreateEntry(&keptTable(), object, nullptr);
                ZNHash_SetValue(e, (void *)value);
            } else if (e) {
                ZNHash_DeleteEntry(e);
            }
        } else {
            old = retained ? value : nil; // freed meanwhile: undo the retain
            value = ZNID_FAILED;
        }
    }
    if (old)
        znid::releaseKept(old);
    return value;
}

extern "C" int ZNId_Enumerate(void *context, ZNIdEnumerator function, void *data) {
    std::vector<uintptr_t> objects;
    {
        std::lock_guard<RegistryLock> guard(registryLock);
        registered.collect(objects);
    }
    for (uintptr_t object : objects)
        if (ZNId_Lookup((id)object))
            if (int result = function(context, (id)object, data))
                return result;
    return 0;
}

extern "C" ZNHashTable *ZNId_Table(void) {
    std::vector<uintptr_t> objects;
    std::lock_guard<RegistryLock> guard(registryLock);
    if (snapshotReady)
        ZNHash_Delete(&snapshot);
    ZNHash_Init(&snapshot, ZNHASH_ONE_WORD_KEYS);
    snapshotReady = true;
    registered.collect(objects);
    for (uintptr_t object : objects) {
        ZNHashEntry *e = ZNHash_CreateEntry(&snapshot, (const void *)object, nullptr);
        ZNHashEntry *k = ZNHash_FindEntry(&keptTable(), (const void *)object);
        ZNHash_SetValue(e, k ? ZNHash_GetValue(k) : nullptr);
    }
    return &snapshot;
}

extern "C" void ZNId_Print(void) {
    static const char rule[] = "-------------------------------------------";
    static_assert(sizeof(rule) == 44, "43 dashes");
    printf("%s\n", rule);
    ZNId_Enumerate(
        nullptr,
        [](void *, id object, void *) {
            id kept = ZNId_KeptValue(object);
            if (kept == ZNID_FAILED)
                return 0;
            printf("  %s", ZNId_Name(object));
            printf(": %s\n", ZNId_Name(kept));
            return 0;
        },
        nullptr);
    printf("%s\n", rule);
    fflush(stdout);
}

extern "C" void ZNId_Forgotten(void) {}

extern "C" void ZNId_AddDeallocObserver(ZNIdObserver function) {
    addObserver(deallocObservers, function);
}
extern "C" int ZNId_RemoveDeallocObserver(ZNIdObserver function) {
    return removeObserver(deallocObservers, function);
}
extern "C" void ZNId_AddAllocObserver(ZNIdObserver function) {
    addObserver(allocObservers, function);
}
extern "C" int ZNId_RemoveAllocObserver(ZNIdObserver function) {
    return removeObserver(allocObservers, function);
}

extern "C" void ZNInit_ObjectRegistry(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    znid::cacheClasses();
    ZNRt_InstallAllocationHooks(onAllocate, onDeallocate);
    znid::enter(nil);
}
