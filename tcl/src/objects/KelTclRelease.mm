// The release that a canonical value owes its object when it goes.
//
// Canonical values go inside Tcl's own work: in TclFreeObj (whose nested
// frees wait until it ends), inside a bytecode instruction (the evaluation
// stack not written back), or while Tcl rewrites an interpreter's result
// and error state.  A -release or -dealloc written in Tcl that ran there
// would evaluate a script on that stack, or set the error state Tcl is
// freeing.  So the release waits in the thread's queue for a safe point:
// the start of the bridge's next message send, the end of a Tcl method
// called from Objective-C, Tcl's idle time, or KelTcl_RunPendingReleases.
// The states of the interpreters in the middle of a command are kept around
// the releases, once a release is about to run Tcl code (most run none, and
// keeping the states was a large part of a send).  (Tcl's asynchronous
// handlers are no safe point: a bytecode check for them between a caught
// error and the end of its catch raises the error again.)
//
// A -release written in Tcl needs its receiver as a value: while the bridge
// releases an object, a canonical value made for it holds no retain (else
// freeing that value would release once more, and so on for ever).
#include "objects/KelTclValuesPrivate.h"
#include "interp/KelTclThreads.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>

namespace {

constexpr size_t kTakeWindow = 16;
// Canonical values kept after they were handed out: those of the last few
// results, which a loop asks for again.  One still held elsewhere at two
// safe points in a row (a variable's, say) needs no keeping: it goes with
// its holder, as any value does.
constexpr size_t kKept = 8;
constexpr unsigned char kKeptSweeps = 2;
// Twins of lends kept for the next lend of their canonical values.
constexpr size_t kLentTwins = 4;

struct KeptValue {
    Tcl_Obj *value;
    unsigned char sweeps; // safe points passed while held elsewhere too
};

struct SavedStates;

} // namespace

struct KelTclReleases {
    std::vector<id> pending;
    std::vector<id> batch;          // the releases a drain runs (kept for its room)
    std::vector<id> running;        // objects the bridge is releasing now
    std::vector<Tcl_Obj *> unowned; // canonical values made without a retain
    KeptValue kept[kKept];          // oldest first, one reference each
    size_t keptCount = 0;
    Tcl_Obj *twins[kLentTwins]; // oldest first, one reference each
    size_t twinCount = 0;
    std::vector<Tcl_Interp *> watched;
    bool scheduled = false; // an idle call is due
    bool draining = false;
    int held = 0; // safe points pass by while a string form runs a script
    // While draining: the interpreter the drain runs for, and where the
    // states go once Tcl code is about to run (null once they are kept).
    Tcl_Interp *drainFor = nullptr;
    SavedStates *keep = nullptr;
};

void KelTclReleases_Free(KelTclReleases *releases) { delete releases; }

namespace {

using ThreadReleases = KelTclReleases;

// The calling thread's, in the bridge's per-thread state.
ThreadReleases &releases() {
    KelTclThread *t = KelTcl_Thread();
    if (!t->releases)
        t->releases = new ThreadReleases;
    return *t->releases;
}

bool busy(ThreadReleases &t) {
    for (Tcl_Interp *interp : t.watched)
        if (Tcl_InterpActive(interp))
            return true;
    ZNThreadState *thread = ZNThread_Find();
    return ZNThread_MethodFrame(thread, nullptr, nullptr, nullptr);
}

// Runs inside a pool of the drain (or of the send that drains).
void releaseNow(ThreadReleases &t, id object) {
    t.running.push_back(object);
    id raised = ZNGuard([&] { [object release]; });
    t.running.pop_back();
    if (raised)
        ZNWarning("Exception in KelTclObject::free during -release: %s: %s",
                  [[raised name] UTF8String], [[raised reason] UTF8String]);
}

struct SavedStates {
    std::vector<std::pair<Tcl_Interp *, Tcl_InterpState>> states;
    void save(Tcl_Interp *interp) {
        for (auto &s : states)
            if (s.first == interp)
                return;
        Tcl_Preserve(interp);
        states.emplace_back(interp, Tcl_SaveInterpState(interp, TCL_OK));
    }
    ~SavedStates() {
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            if (Tcl_InterpDeleted(it->first))
                Tcl_DiscardInterpState(it->second);
            else
                Tcl_RestoreInterpState(it->first, it->second);
            Tcl_Release(it->first);
        }
    }
};

// Before Tcl code runs in a drain: an interpreter in the middle of a
// command keeps its result and error state.
void keepStates(ThreadReleases &t) {
    SavedStates *saved = t.keep;
    t.keep = nullptr;
    if (t.drainFor)
        saved->save(t.drainFor);
    for (Tcl_Interp *watched : t.watched)
        if (Tcl_InterpActive(watched))
            saved->save(watched);
}

// The root class's -release and -retainCount as compiled, or null when a
// script had replaced either before they were first asked for.
struct RootCounting {
    IMP release = nullptr;
    IMP retainCount = nullptr;
    RootCounting() {
        Class root = [NSObject class];
        IMP r = class_getMethodImplementation(root, @selector(release));
        IMP c = class_getMethodImplementation(root, @selector(retainCount));
        if (!ZNClosure_Info(r, nullptr, nullptr, nullptr) &&
            !ZNClosure_Info(c, nullptr, nullptr, nullptr)) {
            release = r;
            retainCount = c;
        }
    }
};

// Whether releasing the object only gives a retain back: its class counts
// references as the root class does and others still retain it, so the
// release runs no code that could autorelease, raise or run a script.
// (Another thread's release between the count and ours makes ours the last
// one: its deallocation then autoreleases into the pool outside, and a
// raise is still caught.)
bool onlyGivesBack(id object) {
    static const RootCounting root;
    if (!root.release)
        return false;
    Class cls = object_getClass(object);
    if (class_isMetaClass(cls) ||
        class_getMethodImplementation(cls, @selector(release)) != root.release ||
        class_getMethodImplementation(cls, @selector(retainCount)) != root.retainCount)
        return false;
    return [object retainCount] > 1;
}

// Whether a batch of releases needs a pool of its own: one release at
// least may deallocate.
bool needsPool(const std::vector<id> &batch) {
    for (id object : batch)
        if (!onlyGivesBack(object))
            return true;
    return false;
}

// `pooled`: a pool of the bridge is open around the drain already (the
// send's), which then takes what the releases autorelease.
void drain(ThreadReleases &t, Tcl_Interp *interp, bool pooled = false) {
    if (t.held || t.draining || t.pending.empty())
        return;
    t.draining = true;
    {
        // Looked up once: a class message looks its class up by name each time.
        static Class poolClass = [NSAutoreleasePool class];
        SavedStates saved;
        t.drainFor = interp;
        t.keep = &saved;
        while (!t.pending.empty()) {
            // One pool per batch: what its releases queue runs in the next.
            t.batch.swap(t.pending);
            id pool = pooled || !needsPool(t.batch) ? nil : [poolClass new];
            for (size_t k = 0; k < t.batch.size(); k++)
                releaseNow(t, t.batch[k]);
            t.batch.clear();
            KelTcl_ReleasePool(pool);
        }
        t.keep = nullptr;
        t.drainFor = nullptr;
    }
    t.draining = false;
}

// The canonical value a kept twin still refers to, or null once the
// twin changed type.
Tcl_Obj *twinTarget(Tcl_Obj *twin) {
    if (twin->typePtr != &KelTclObjectType || twin->internalRep.twoPtrValue.ptr1)
        return nullptr;
    return static_cast<Tcl_Obj *>(twin->internalRep.twoPtrValue.ptr2);
}

// Kept twins go unless nothing else holds them and their canonical values
// are held elsewhere too (all of them with `all`).
void sweepTwins(ThreadReleases &t, bool all) {
    Tcl_Obj *gone[kLentTwins];
    size_t to = 0, count = 0;
    for (size_t k = 0; k < t.twinCount; k++) {
        Tcl_Obj *twin = t.twins[k];
        Tcl_Obj *target = twin->refCount == 1 ? twinTarget(twin) : nullptr;
        if (!all && target && target->refCount > 1)
            t.twins[to++] = twin;
        else
            gone[count++] = twin;
    }
    t.twinCount = to;
    for (size_t k = 0; k < count; k++)
        Tcl_DecrRefCount(gone[k]);
}

// Kept values that nothing else holds go (all of them with `all`): freeing
// a value runs no script, and queues its release for the drain that
// follows.  They are taken out first, as freeing one may free others.
// Twins go first: the last reference to a canonical value may be theirs.
void sweep(ThreadReleases &t, bool all = false) {
    if (t.twinCount)
        sweepTwins(t, all);
    if (!t.keptCount)
        return;
    Tcl_Obj *gone[kKept];
    size_t to = 0, count = 0;
    for (size_t k = 0; k < t.keptCount; k++) {
        KeptValue kept = t.kept[k];
        if (!all && kept.value->refCount > 1 && ++kept.sweeps < kKeptSweeps)
            t.kept[to++] = kept;
        else
            gone[count++] = kept.value;
    }
    t.keptCount = to;
    for (size_t k = 0; k < count; k++)
        Tcl_DecrRefCount(gone[k]);
}

// The kept value's index, or kKept.
size_t keptIndex(const ThreadReleases &t, Tcl_Obj *value) {
    for (size_t k = 0; k < t.keptCount; k++)
        if (t.kept[k].value == value)
            return k;
    return kKept;
}

void idleRun(ClientData);

void scheduleIdle(ThreadReleases &t) {
    if (!t.scheduled) {
        t.scheduled = true;
        Tcl_DoWhenIdle(idleRun, nullptr);
    }
}

// Idle time ends every keeping: a value still held elsewhere then goes
// when that holder lets it go, as any value does.
void idleRun(ClientData) {
    KelTclThread *thread = KelTcl_Thread();
    ThreadReleases &t = releases();
    t.scheduled = false;
    KelTclRing_SafePoint(thread, true);
    sweep(t, true);
    drain(t, nullptr);
}

void forgetInterp(ClientData, Tcl_Interp *interp) {
    ThreadReleases &t = releases();
    t.watched.erase(std::remove(t.watched.begin(), t.watched.end(), interp), t.watched.end());
}

} // namespace

extern "C" void KelTclRelease_Object(KelTclThread *thread, id object) {
    if (!thread->releases)
        thread->releases = new ThreadReleases;
    ThreadReleases &t = *thread->releases;
    t.pending.push_back(object);
    scheduleIdle(t);
}

extern "C" void KelTclRelease_Keep(KelTclThread *thread, Tcl_Obj *canonical) {
    if (!thread->releases)
        thread->releases = new ThreadReleases;
    ThreadReleases &t = *thread->releases;
    Tcl_IncrRefCount(canonical);
    if (t.keptCount == kKept) {
        // The oldest goes; nothing runs while it is freed.
        Tcl_Obj *oldest = t.kept[0].value;
        memmove(t.kept, t.kept + 1, (kKept - 1) * sizeof(KeptValue));
        t.keptCount--;
        Tcl_DecrRefCount(oldest);
    }
    t.kept[t.keptCount++] = KeptValue{canonical, 0};
    scheduleIdle(t);
}

extern "C" Tcl_Obj *KelTclRelease_ReuseTwin(KelTclThread *thread, Tcl_Obj *canonical) {
    ThreadReleases *t = thread->releases;
    if (!t)
        return nullptr;
    for (size_t k = 0; k < t->twinCount; k++) {
        Tcl_Obj *twin = t->twins[k];
        if (twin->refCount == 1 && twinTarget(twin) == canonical) {
            // Nothing else holds it: its text, if any, is made anew.
            if (twin->bytes)
                Tcl_InvalidateStringRep(twin);
            return twin;
        }
    }
    return nullptr;
}

extern "C" void KelTclRelease_KeepTwin(KelTclThread *thread, Tcl_Obj *twin) {
    if (!thread->releases)
        thread->releases = new ThreadReleases;
    ThreadReleases &t = *thread->releases;
    Tcl_Obj *target = twinTarget(twin);
    if (!target)
        return;
    // One twin a canonical value; the oldest goes when there is no room.
    Tcl_Obj *gone = nullptr;
    size_t k = 0;
    while (k < t.twinCount && twinTarget(t.twins[k]) != target)
        k++;
    if (k == t.twinCount && t.twinCount == kLentTwins)
        k = 0;
    if (k < t.twinCount) {
        gone = t.twins[k];
        memmove(t.twins + k, t.twins + k + 1, (t.twinCount - k - 1) * sizeof(Tcl_Obj *));
        t.twinCount--;
    }
    Tcl_IncrRefCount(twin);
    t.twins[t.twinCount++] = twin;
    scheduleIdle(t);
    // Nothing runs while it is freed.
    if (gone)
        Tcl_DecrRefCount(gone);
}

extern "C" void KelTclRelease_Touch(KelTclThread *thread, Tcl_Obj *canonical) {
    ThreadReleases *t = thread->releases;
    if (!t || !t->keptCount)
        return;
    size_t k = keptIndex(*t, canonical);
    if (k < kKept)
        t->kept[k].sweeps = 0;
}

extern "C" void KelTclRelease_Unkeep(KelTclThread *thread, Tcl_Obj *value) {
    ThreadReleases *t = thread->releases;
    size_t k = t ? keptIndex(*t, value) : kKept;
    if (k == kKept)
        return;
    memmove(t->kept + k, t->kept + k + 1, (t->keptCount - k - 1) * sizeof(KeptValue));
    t->keptCount--;
    ZNAssert(value->refCount > 1);
    value->refCount--;
}

extern "C" void KelTclRelease_DropKept(KelTclThread *thread) {
    if (thread->releases)
        sweep(*thread->releases, true);
}

extern "C" void KelTclRelease_Hold(int on) { releases().held += on ? 1 : -1; }

extern "C" void KelTclRelease_CommandStart(Tcl_Interp *interp, int pooled) {
    KelTclRelease_CommandStartIn(KelTcl_Thread(), interp, pooled);
}

extern "C" void KelTclRelease_CommandStartIn(KelTclThread *thread, Tcl_Interp *interp, int pooled) {
    // Entries of values that changed type may hold the last references to
    // canonical values: theirs go first, and their releases with the rest.
    if (thread->ring)
        KelTclRing_SafePoint(thread, false);
    ThreadReleases *t = thread->releases;
    if (!t)
        return;
    sweep(*t);
    if (!t->pending.empty())
        drain(*t, interp, pooled != 0);
}

extern "C" void KelTclRelease_SafePoint(void) { KelTclRelease_SafePointIn(KelTcl_Thread()); }

extern "C" void KelTclRelease_SafePointIn(KelTclThread *thread) {
    if (!thread->releases)
        thread->releases = new ThreadReleases;
    ThreadReleases &t = *thread->releases;
    if (thread->ring)
        KelTclRing_SafePoint(thread, false);
    sweep(t);
    if (!t.pending.empty() && !busy(t))
        drain(t, nullptr);
}

extern "C" void KelTcl_RunPendingReleases(void) {
    KelTclRing_SafePoint(KelTcl_Thread(), true);
    ThreadReleases &t = releases();
    sweep(t);
    drain(t, nullptr);
}

extern "C" void KelTclRelease_BeforeScript(void) {
    KelTclRelease_BeforeScriptIn(KelTcl_FindThread());
}

extern "C" void KelTclRelease_BeforeScriptIn(KelTclThread *thread) {
    if (thread && thread->releases && thread->releases->keep)
        keepStates(*thread->releases);
}

extern "C" int KelTclRelease_TakePending(KelTclThread *thread, id object) {
    if (!thread->releases)
        return 0;
    std::vector<id> &pending = thread->releases->pending;
    // The newest few: a value made again soon after its last one went.
    size_t n = pending.size(), stop = n > kTakeWindow ? n - kTakeWindow : 0;
    for (size_t k = n; k-- > stop;)
        if (pending[k] == object) {
            pending.erase(pending.begin() + (long)k);
            return 1;
        }
    return 0;
}

extern "C" int KelTclRelease_Running(KelTclThread *thread, id object) {
    if (!thread->releases)
        return 0;
    const std::vector<id> &running = thread->releases->running;
    return std::find(running.begin(), running.end(), object) != running.end();
}

extern "C" void KelTclRelease_AddUnowned(Tcl_Obj *canonical) {
    releases().unowned.push_back(canonical);
}

extern "C" int KelTclRelease_TakeUnowned(KelTclThread *thread, Tcl_Obj *canonical) {
    if (!thread->releases)
        return 0;
    std::vector<Tcl_Obj *> &unowned = thread->releases->unowned;
    if (unowned.empty())
        return 0;
    auto found = std::find(unowned.begin(), unowned.end(), canonical);
    if (found == unowned.end())
        return 0;
    unowned.erase(found);
    return 1;
}

extern "C" void KelTclRelease_WatchInterp(Tcl_Interp *interp) {
    ThreadReleases &t = releases();
    if (!interp || std::find(t.watched.begin(), t.watched.end(), interp) != t.watched.end())
        return;
    t.watched.push_back(interp);
    Tcl_CallWhenDeleted(interp, forgetInterp, nullptr);
}
