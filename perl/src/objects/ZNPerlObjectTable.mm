// The object-to-counterpart table: each instance of a class bound to a
// Perl package gets its counterpart when it is allocated, in the class
// record's interpreter and only on a thread running it; the counterpart
// goes when the object is freed.  Classes map to their class records.
#import <KelPerl/ZNPerlObject.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNKelPerlInterp.h>
#import <KelPerl/ZNPerlClass.h>

#include "interp/KelPerlEmbed.h"
#include "objects/KelPerlObject.h"
#include "objects/KelPerlSVRefs.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <pthread.h>

#include <atomic>
#include <mutex>

@interface ZNPerlSV (KelPerlObjectTablePrivate)
- (void *)_liveInterp;
@end

namespace {

std::mutex sTableLock;
ZNHashTable sTable;
bool sTableReady;
std::atomic<long> sClasses{0}; // entries whose key is a class
std::atomic<long> sEntries{0};

id lookup(id object) {
    std::lock_guard<std::mutex> hold(sTableLock);
    ZNHashEntry *entry = sTableReady ? ZNHash_FindEntry(&sTable, object) : nullptr;
    return entry ? static_cast<id>(ZNHash_GetValue(entry)) : nil;
}

// Takes the object's entry out; its counterpart (the table's reference), or nil.
id takeOut(id object) {
    std::lock_guard<std::mutex> hold(sTableLock);
    ZNHashEntry *entry = sTableReady ? ZNHash_FindEntry(&sTable, object) : nullptr;
    if (!entry)
        return nil;
    id counterpart = static_cast<id>(ZNHash_GetValue(entry));
    ZNHash_DeleteEntry(entry);
    sEntries--;
    return counterpart;
}

void objectAllocated(id object) {
    if (!sClasses.load(std::memory_order_relaxed))
        return;
    id record = lookup(reinterpret_cast<id>(object_getClass(object)));
    if (!record || ![record isKindOfClass:[ZNPerlClass class]])
        return;
    // Only where the record's interpreter runs: elsewhere the object has none.
    // (A host's main thread may have none current between its entries into the default one.)
    void *interp = nullptr;
    if (ZNGuard([&] { interp = [record _liveInterp]; }))
        return;
    void *running = KelPerlSV_RunningInterp();
    if (running != interp && (running || ![NSThread isMainThread] ||
                              interp != [[ZNKelPerlInterp getDefaultInterp] perlInterpreter]))
        return;
    id raised = ZNGuard([&] {
        ZNPerlObject *made = [[ZNPerlObject alloc] initInInterp:nil
                                                      stashName:[record stashName]
                                                         pflags:[record _pflags] & 0xffff];
        KelPerl_POSetObject(object, made);
        [made setCounterpartObject:object];
        [made release];
    });
    if (raised)
        ZNLogFunction("cannot make the Perl counterpart of a %s: %s",
                      class_getName(object_getClass(object)), [[raised description] UTF8String]);
}

void release(id counterpart) {
    if (id raised = ZNGuard([&] { [counterpart release]; }))
        ZNLogFunction("releasing a Perl counterpart: %s", [[raised description] UTF8String]);
}

void objectFreed(id object) {
    if (!sEntries.load(std::memory_order_relaxed))
        return;
    id counterpart = takeOut(object);
    if (!counterpart)
        return;
    // Perl may still hold the hash: its "selfObject" must not name the freed
    // object.  Another thread hands that to the interpreter's, with the
    // table's reference.
    if ([counterpart isKindOfClass:[ZNPerlObject class]]) {
        void *interp = nullptr;
        if (!ZNGuard([&] { interp = [counterpart _liveInterp]; })) {
            if (KelPerlSV_RunsHere(interp)) {
                KelPerlInInterp in(interp);
                KelPerlObject_SelfGone([counterpart perlSValue]);
            } else if (KelPerlSV_PostCounterpartGone(interp, counterpart)) {
                return;
            }
        }
    }
    release(counterpart);
}

} // namespace

// On the interpreter's thread, a counterpart that another thread handed over.
extern "C" void KelPerlObjC_CounterpartGone(id counterpart) {
    void *interp = nullptr;
    if (!ZNGuard([&] { interp = [counterpart _liveInterp]; })) {
        KelPerlInInterp in(interp);
        KelPerlObject_SelfGone([counterpart perlSValue]);
    }
    release(counterpart);
}

void KelPerl_Category2Init(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        {
            std::lock_guard<std::mutex> hold(sTableLock);
            ZNHash_Init(&sTable, ZNHASH_ONE_WORD_KEYS);
            sTableReady = true;
        }
        ZNId_AddAllocObserver(objectAllocated);
        ZNId_AddDeallocObserver(objectFreed);
    });
}

id KelPerl_POGetObject(id object) {
    if (!object || !sEntries.load(std::memory_order_relaxed))
        return nil;
    return lookup(object);
}

void KelPerl_POSetObject(id object, id counterpart) {
    if (!object)
        return;
    KelPerl_Category2Init();
    bool isClass = class_isMetaClass(object_getClass(object));
    id old = nil;
    {
        std::lock_guard<std::mutex> hold(sTableLock);
        int isNew = 0;
        ZNHashEntry *entry = counterpart ? ZNHash_CreateEntry(&sTable, object, &isNew)
                                         : ZNHash_FindEntry(&sTable, object);
        if (!entry)
            return;
        old = isNew ? nil : static_cast<id>(ZNHash_GetValue(entry));
        if (old == counterpart)
            return;
        if (counterpart) {
            ZNHash_SetValue(entry, [counterpart retain]);
            if (isNew) {
                sEntries++;
                if (isClass)
                    sClasses++;
            }
        } else {
            ZNHash_DeleteEntry(entry);
            sEntries--;
            if (isClass)
                sClasses--;
        }
    }
    if (old)
        if (id raised = ZNGuard([&] { [old release]; }))
            ZNLogFunction("releasing a Perl counterpart: %s", [[raised description] UTF8String]);
}

@implementation NSObject (ZNKelPerlStuff)

- (id)_perlObject {
    return KelPerl_POGetObject(self);
}

- (void)_setPerlObject:(id)counterpart {
    KelPerl_POSetObject(self, counterpart);
}

@end
