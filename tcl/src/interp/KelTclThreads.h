/*
 * Per-thread state of the bridge.
 *
 * A Tcl value and a Tcl interpreter belong to the thread that made them, so
 * everything the bridge keeps of them is kept per thread, in the core's
 * per-thread record: the identity table and its canonical values, the
 * shared nil and NULL values, the private interpreter, the definition being
 * evaluated, the interpreters of the thread and the thread's copies of
 * methods that other threads' interpreters define.
 *
 * Other threads never touch that state.  What they must hand over goes
 * through the thread's mailbox: objects deallocated elsewhere (taken out of
 * the identity table before its next use), and Tcl values and method procs
 * to release (released at the next safe point: the start of a send from
 * Tcl or of an incoming call).
 */
#ifndef KELTCL_KELTCLTHREADS_H
#define KELTCL_KELTCLTHREADS_H

#include "objects/KelTclIdTable.h"

#include <tcl.h>
#include <objc/runtime.h>
#include <KelCore/ZNCategory.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/Bridge/ZNThread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>
#include <utility>

struct KelTclMethodProc;
struct KelTclMailbox;
// The parts of the state kept by the units that use them.
struct KelTclRing;
struct KelTclReleases;
struct KelTclDescriptions;
struct KelTclObjCommands;

// What the bridge asks of an instance's class when it makes and frees a
// value (objects/KelTclObjType.mm), kept with the class and its superclass.
struct KelTclClassFlags {
    Class cls = Nil;
    Class super = Nil;
    unsigned char flags = 0;
};
constexpr int kKelTclClassFlagBits = 6;

struct KelTclThread {
    Tcl_ThreadId id;
    KelTclIdTable ids;            // id -> canonical value (or no value)
    ZNHashTable wrappers;         // Tcl_Obj -> its ZNTclObject (not retained)
    Tcl_Obj *nilValue;            // the canonical value of nil
    Tcl_Obj *nullDatum;           // the NULL datum, made on first use
    Tcl_Interp *privateInterp;    // made on first use
    ZNCategoryRecord *definition; // the definition whose body is being evaluated
    unsigned char removing;       // a method proc's deletion is removing its method
    unsigned char releasing;      // the core's release is deleting a method proc
    Tcl_Obj *selfName;            // "self", for the lookups of instance variables
    Tcl_Obj *ivarLastRead;        // the instance-variable hooks' caches
    Tcl_Obj *ivarLastWritten;
    ZNDStr linkError;    // the message text of linked C variables' traces
    int invokeDepth;     // nested -invoke... of interpreter objects
    void *defaultInterp; // this thread's own ZNKelTclInterp, retained, when it needed one
    bool closed;         // the thread ended: nobody posts to it any more
    std::atomic<bool> posted{false}; // something is in the mailbox
    KelTclMailbox *mailbox;
    // The thread's interpreters that have the bridge.
    std::unordered_set<Tcl_Interp *> interps;
    // This thread's copies of methods whose procs other threads own: (serial, interp) -> copy.
    std::map<std::pair<uint64_t, Tcl_Interp *>, KelTclMethodProc *> copies;
    // Made on first use; freed with the state (no Tcl call is made then).
    KelTclRing *ring = nullptr;                 // recently converted values
    KelTclReleases *releases = nullptr;         // object releases waiting for a safe point
    KelTclDescriptions *descriptions = nullptr; // string forms being made
    KelTclObjCommands *objCommands = nullptr;   // object words made commands
    std::string ivarError;                      // the message of a failed ivar access
    // Canonical values a lending scope handed out as they are, one reference
    // each until the scope ends; whether one is open; the marks of the
    // scopes incoming calls opened (their start in `lent`, the flag before).
    std::vector<Tcl_Obj *> lent;
    bool lending = false;
    std::vector<std::pair<size_t, bool>> lendMarks;
    // The class flags of the values this thread makes and frees: read here
    // by those that have the state at hand, without a thread-local look-up.
    KelTclClassFlags classFlags[1 << kKelTclClassFlagBits];
};

// The slot of the core's per-thread record that holds the bridge's state.
int KelTcl_ThreadSlot();
// That slot once made (-1 before), read without a call: every send reads it.
extern std::atomic<int> KelTcl_ThreadSlotMade;
// The state in a thread's record (null when it has none).
inline KelTclThread *KelTcl_ThreadOf(ZNThreadState *record) {
    int slot = KelTcl_ThreadSlotMade.load(std::memory_order_relaxed);
    return static_cast<KelTclThread *>(
        ZNThread_SlotValue(record, slot >= 0 ? slot : KelTcl_ThreadSlot()));
}

// The calling thread's state, made on first use.
KelTclThread *KelTcl_Thread();
// The calling thread's state, or null when it has none.
KelTclThread *KelTcl_FindThread();

// Whether the interpreter belongs to the calling thread (the bridge was installed there).
bool KelTcl_InterpIsOwnedHere(Tcl_Interp *interp);
// Records that the interpreter belongs to the calling thread, until it is deleted.
void KelTcl_NoteInterp(Tcl_Interp *interp);

// Threads whose state is open.
extern std::atomic<int> KelTcl_OpenThreads;
// Tells every other thread that has state that the object was deallocated
// (`self`: the calling thread's state, or null).
void KelTcl_PostDeallocatedElsewhere(KelTclThread *self, id object);
inline void KelTcl_PostDeallocated(KelTclThread *self, id object) {
    if (KelTcl_OpenThreads.load(std::memory_order_relaxed) > (self && !self->closed ? 1 : 0))
        KelTcl_PostDeallocatedElsewhere(self, object);
}
// Hands a Tcl value (one reference) or a method proc (the core's hold on
// it) to the thread that owns it.  False when that thread has ended.
bool KelTcl_PostRelease(Tcl_ThreadId owner, Tcl_Obj *value);
bool KelTcl_PostProcRelease(Tcl_ThreadId owner, KelTclMethodProc *proc);
// A wrapper of one of the owner's values was freed elsewhere: its entry
// goes before the owner's next use of its wrapper table, then the value.
bool KelTcl_PostWrapperGone(Tcl_ThreadId owner, Tcl_Obj *value, id wrapper);

// Takes what other threads deallocated out of the thread's identity and
// wrapper tables.
void KelTcl_TakeDeallocated(KelTclThread *thread);
inline void KelTcl_DrainDeallocated(KelTclThread *thread) {
    if (thread->posted.load(std::memory_order_acquire))
        KelTcl_TakeDeallocated(thread);
}
// Also runs the releases other threads handed over: only at a safe point.
void KelTcl_TakeMailbox(KelTclThread *thread);
inline void KelTcl_DrainMailbox(KelTclThread *thread) {
    if (thread && thread->posted.load(std::memory_order_acquire))
        KelTcl_TakeMailbox(thread);
}

// Ends the calling thread's state: its own interpreters go, nobody posts
// to it.  False when it had none or ended already, or the process exits.
bool KelTcl_CloseThread();

// Called once by the module's start-up: the hooks that end a thread's state.
void KelTcl_InitThreads();

#endif
