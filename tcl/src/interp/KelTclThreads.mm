// Per-thread state of the bridge, the list of threads that have it, and
// the mailboxes through which threads hand each other what only the owner
// of a Tcl value or interpreter may touch.
#include "interp/KelTclThreads.h"
#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "dispatch/KelTclDispatch.h"

#import <Foundation/Foundation.h>
#import <KelTcl/ZNKelTclInterp.h>

#include <atomic>
#include <initializer_list>
#include <mutex>
#include <new>
#include <vector>

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNThread.h>

// What other threads handed over.  `dead` is bounded: past the bound only
// `sweep` is set, and the owner checks its whole table against the registry.
struct KelTclMailbox {
    std::mutex lock;
    std::atomic<bool> deadPending{false};
    std::atomic<bool> workPending{false};
    std::vector<id> dead;
    bool sweep = false;
    std::vector<std::pair<Tcl_Obj *, id>> wrappersGone; // (value, its freed wrapper)
    std::vector<Tcl_Obj *> values;
    std::vector<KelTclMethodProc *> procs;
};

std::atomic<int> KelTcl_OpenThreads{0};

namespace {

constexpr size_t kDeadBound = 4096;

// Threads whose state is open, for posting; changed at a thread's first
// use of the bridge and at its end.  Never destroyed: other threads may
// still end while the process exits.
std::mutex &listLock = *new std::mutex;
std::vector<KelTclThread *> &openThreads = *new std::vector<KelTclThread *>;
std::atomic<int> &openCount = KelTcl_OpenThreads; // counted with openThreads

// Fills the mailbox of the thread `owner`, locked; false when it has none.
template <class Fn> bool withMailbox(Tcl_ThreadId owner, Fn fn) {
    std::lock_guard<std::mutex> guard(listLock);
    for (KelTclThread *t : openThreads)
        if (t->id == owner) {
            std::lock_guard<std::mutex> box(t->mailbox->lock);
            fn(t->mailbox);
            t->posted.store(true, std::memory_order_release);
            return true;
        }
    return false;
}

void unlinkThread(KelTclThread *t) {
    std::lock_guard<std::mutex> guard(listLock);
    for (auto at = openThreads.begin(); at != openThreads.end(); ++at)
        if (*at == t) {
            openThreads.erase(at);
            openCount.fetch_sub(1, std::memory_order_relaxed);
            break;
        }
}

void threadExitHandler(ClientData) { KelTcl_CloseThread(); }

// The record goes (on any thread, maybe long after its thread ended): the
// state's memory goes with it, but no Tcl call is made, as the thread that
// owned its values may be gone.  Values still naming its canonical values
// find no entry for them any more when they are freed.
void freeState(ZNThreadState *, void *state) {
    auto *t = static_cast<KelTclThread *>(state);
    if (!t->closed)
        unlinkThread(t);
    ZNHash_Delete(&t->wrappers);
    ZNDStr_Clear(&t->linkError);
    KelTclRing_Free(t->ring);
    KelTclReleases_Free(t->releases);
    KelTclDescriptions_Free(t->descriptions);
    KelTclObjCommands_Free(t->objCommands);
    delete t->mailbox;
    delete t;
}

KelTclThread *makeState(ZNThreadState *record) {
    auto *t = new KelTclThread();
    t->id = Tcl_GetCurrentThread();
    ZNHash_Init(&t->wrappers, ZNHASH_ONE_WORD_KEYS);
    ZNDStr_Init(&t->linkError);
    t->mailbox = new KelTclMailbox;
    ZNThread_SetSlotValue(record, KelTcl_ThreadSlot(), t);
    t->nilValue = KelTclObject_NewNilValue();
    {
        std::lock_guard<std::mutex> guard(listLock);
        openThreads.push_back(t);
        openCount.fetch_add(1, std::memory_order_relaxed);
    }
    // The main thread's state lasts as long as the process; a Tcl thread's
    // ends with Tcl's end of the thread, an Objective-C thread's with its
    // exit notification.
    if (![NSThread isMainThread])
        Tcl_CreateThreadExitHandler(threadExitHandler, nullptr);
    return t;
}

} // namespace

@interface KelTclThreadExitObserver : NSObject
@end

@implementation KelTclThreadExitObserver
- (void)threadWillExit:(NSNotification *)notification {
    (void)notification;
    // Tcl ends its own threads' state (Tcl_ExitThread, which closed ours
    // already); an Objective-C thread's Tcl state goes with it here.
    if (KelTcl_CloseThread() && ![NSThread isMainThread])
        Tcl_FinalizeThread();
}
@end

std::atomic<int> KelTcl_ThreadSlotMade{-1};

int KelTcl_ThreadSlot() {
    static const int slot = [] {
        int made = ZNThread_NewSlot(freeState);
        KelTcl_ThreadSlotMade.store(made, std::memory_order_relaxed);
        return made;
    }();
    return slot;
}

KelTclThread *KelTcl_FindThread() {
    ZNThreadState *record = ZNThread_Find();
    return record ? KelTcl_ThreadOf(record) : nullptr;
}

KelTclThread *KelTcl_Thread() {
    ZNThreadState *record = ZNThread_State();
    if (KelTclThread *t = KelTcl_ThreadOf(record))
        return t;
    return makeState(record);
}

bool KelTcl_InterpIsOwnedHere(Tcl_Interp *interp) {
    KelTclThread *t = interp ? KelTcl_FindThread() : nullptr;
    return t && t->interps.count(interp) != 0;
}

static void interpGone(ClientData, Tcl_Interp *interp) {
    if (KelTclThread *t = KelTcl_FindThread())
        t->interps.erase(interp);
}

void KelTcl_NoteInterp(Tcl_Interp *interp) {
    if (!interp)
        return;
    if (KelTcl_Thread()->interps.insert(interp).second)
        Tcl_CallWhenDeleted(interp, interpGone, nullptr);
}

void KelTcl_PostDeallocatedElsewhere(KelTclThread *self, id object) {
    std::lock_guard<std::mutex> guard(listLock);
    for (KelTclThread *t : openThreads) {
        if (t == self)
            continue;
        KelTclMailbox *box = t->mailbox;
        std::lock_guard<std::mutex> lock(box->lock);
        if (box->sweep)
            continue;
        if (box->dead.size() < kDeadBound)
            box->dead.push_back(object);
        else
            box->sweep = true;
        box->deadPending.store(true, std::memory_order_release);
        t->posted.store(true, std::memory_order_release);
    }
}

bool KelTcl_PostRelease(Tcl_ThreadId owner, Tcl_Obj *value) {
    return withMailbox(owner, [&](KelTclMailbox *box) {
        box->values.push_back(value);
        box->workPending.store(true, std::memory_order_release);
    });
}

bool KelTcl_PostWrapperGone(Tcl_ThreadId owner, Tcl_Obj *value, id wrapper) {
    return withMailbox(owner, [&](KelTclMailbox *box) {
        box->wrappersGone.emplace_back(value, wrapper);
        box->values.push_back(value);
        box->deadPending.store(true, std::memory_order_release);
        box->workPending.store(true, std::memory_order_release);
    });
}

bool KelTcl_PostProcRelease(Tcl_ThreadId owner, KelTclMethodProc *proc) {
    return withMailbox(owner, [&](KelTclMailbox *box) {
        box->procs.push_back(proc);
        box->workPending.store(true, std::memory_order_release);
    });
}

void KelTcl_TakeDeallocated(KelTclThread *t) {
    KelTclMailbox *box = t->mailbox;
    if (!box->deadPending.load(std::memory_order_acquire))
        return;
    std::vector<id> dead;
    std::vector<std::pair<Tcl_Obj *, id>> wrappersGone;
    bool sweep;
    {
        std::lock_guard<std::mutex> lock(box->lock);
        dead.swap(box->dead);
        wrappersGone.swap(box->wrappersGone);
        sweep = box->sweep;
        box->sweep = false;
        box->deadPending.store(false, std::memory_order_relaxed);
        if (!box->workPending.load(std::memory_order_relaxed))
            t->posted.store(false, std::memory_order_relaxed);
    }
    // The values stay counted until the releases run.
    for (auto &gone : wrappersGone) {
        ZNHashEntry *e = ZNHash_FindEntry(&t->wrappers, gone.first);
        if (e && ZNHash_GetValue(e) == (void *)gone.second)
            ZNHash_DeleteEntry(e);
    }
    for (id object : dead)
        KelTclObject_ForgetDeallocated(t, object);
    if (!sweep)
        return;
    // Too many to list: every entry whose object the registry lost is gone.
    std::vector<id> all;
    t->ids.collect(all);
    for (id object : all)
        if (!ZNId_Lookup(object))
            KelTclObject_ForgetDeallocated(t, object);
}

void KelTcl_TakeMailbox(KelTclThread *t) {
    KelTcl_TakeDeallocated(t);
    KelTclMailbox *box = t->mailbox;
    if (!box->workPending.load(std::memory_order_acquire))
        return;
    std::vector<Tcl_Obj *> values;
    std::vector<KelTclMethodProc *> procs;
    {
        std::lock_guard<std::mutex> lock(box->lock);
        values.swap(box->values);
        procs.swap(box->procs);
        box->workPending.store(false, std::memory_order_relaxed);
        if (!box->deadPending.load(std::memory_order_relaxed))
            t->posted.store(false, std::memory_order_relaxed);
    }
    for (Tcl_Obj *value : values)
        Tcl_DecrRefCount(value);
    for (KelTclMethodProc *proc : procs)
        KelTcl_ReleaseProcHere(proc);
}

bool KelTcl_CloseThread() {
    KelTclThread *t = KelTcl_FindThread();
    if (!t || t->closed)
        return false;
    // Once the process exits, what the thread holds stays to its end: the
    // releases below would reach tables the exit is tearing down.
    if (!ZNThread_BeginTeardown())
        return false;
    struct Ended {
        ~Ended() { ZNThread_EndTeardown(); }
    } ended;
    unlinkThread(t);
    t->closed = true;
    // Unlinked, nothing more arrives: what did still runs here.
    KelTcl_TakeMailbox(t);
    KelTclDirectCache_Clear(t);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    if (ZNKelTclInterp *own = (ZNKelTclInterp *)t->defaultInterp) {
        t->defaultInterp = nullptr;
        // Its own variable "interp" holds the object: the Tcl interpreter goes first.
        if (Tcl_Interp *interp = [own tclInterp])
            Tcl_DeleteInterp(interp);
        [own release];
    }
    if (Tcl_Interp *interp = t->privateInterp) {
        t->privateInterp = nullptr;
        Tcl_DeleteInterp(interp);
    }
    [pool release];
    t->lendMarks.clear();
    KelTclLend_End(t, 0, false);
    KelTclRelease_DropKept(t);
    KelTclRing_Clear();
    for (Tcl_Obj **held : {&t->selfName, &t->ivarLastRead, &t->ivarLastWritten})
        if (Tcl_Obj *value = *held) {
            *held = nullptr;
            Tcl_DecrRefCount(value);
        }
    if (Tcl_Obj *datum = t->nullDatum) {
        t->nullDatum = nullptr;
        Tcl_DecrRefCount(datum);
    }
    if (Tcl_Obj *nilValue = t->nilValue) {
        t->nilValue = nullptr;
        Tcl_DecrRefCount(nilValue);
    }
    // The releases that waited for a safe point (the freed values' among
    // them): no later one comes on this thread.
    pool = [NSAutoreleasePool new];
    KelTcl_RunPendingReleases();
    [pool release];
    return true;
}

void KelTcl_InitThreads() {
    static bool done = false;
    if (done)
        return;
    done = true;
    KelTcl_ThreadSlot();
    static KelTclThreadExitObserver *observer = [KelTclThreadExitObserver new];
    [[NSNotificationCenter defaultCenter] addObserver:observer
                                             selector:@selector(threadWillExit:)
                                                 name:NSThreadWillExitNotification
                                               object:nil];
}

/* ---- The per-thread names of the public interface ---- */

extern "C" int KelTcl_HasIdEntry(id object) { return KelTcl_Thread()->ids.find(object) != nullptr; }
extern "C" ZNHashTable *KelTcl_ThreadWrapperTable(void) { return &KelTcl_Thread()->wrappers; }
extern "C" Tcl_Obj **KelTcl_ThreadNilValue(void) { return &KelTcl_Thread()->nilValue; }
extern "C" Tcl_Obj **KelTcl_ThreadNullDatum(void) { return &KelTcl_Thread()->nullDatum; }

extern "C" Tcl_Interp *KelTcl_ThreadPrivateInterp(void) {
    KelTclThread *t = KelTcl_Thread();
    if (!t->privateInterp && !t->closed) {
        Tcl_Interp *interp = Tcl_CreateInterp();
        if (!interp || !Tcl_CreateNamespace(interp, "::c", nullptr, nullptr))
            ZNAssertFailed(__FILE__, __LINE__);
        t->privateInterp = interp;
    }
    return t->privateInterp;
}
