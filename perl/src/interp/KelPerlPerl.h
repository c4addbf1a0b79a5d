// The bridge's Perl side: Perl's headers and the units that use them.
// Only plain C++ files include this (Perl's macros clash with GNUstep's).
#ifndef KELPERL_KELPERLPERL_H
#define KELPERL_KELPERLPERL_H

#ifdef __OBJC__
#error "Perl's headers are for the bridge's C++ files only"
#endif

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include "interp/KelPerlTableLock.h"
#include "objects/KelPerlIdTable.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelPerl/KelPerl.h>

#include <pthread.h>

#include <atomic>

// ---- Per-interpreter state (KelPerlState.cpp) ----

// Perl's current interpreter, or null: also null until Perl runs in the
// process (before PERL_SYS_INIT3 its thread key names nothing of Perl's).
PerlInterpreter *KelPerl_Current(void);
// Perl runs: a perl booted the bridge, or the bridge started Perl.
void KelPerl_MarkStarted(void);

struct KelPerlMailbox;

// Everything the bridge keeps for one interpreter: its object table, cached
// stashes and globs, and the Perl values it holds live.
struct KelPerlState {
    PerlInterpreter *interp; // null once that interpreter ended
    KelPerlState *next;      // every record of the process
    KelPerlIdTable objects;  // object address -> its shared integer
    ZNHashTable sides;       // object address -> KelPerlSideRecord *
    long unowned;            // side records marked unowned
    HV *objectStash, *magicStash, *configStash;
    HV *iterating; // the hash storage of the last FIRSTKEY or NEXTKEY
    SV *copySub, *stringSub, *flatArraySub, *flatHashSub;
    GV *fastSendGV, *classSendGV;
    SV *pendingName;              // the method name the hook chose (the op's)
    const char *pendingQualifier; // a class name, "SUPER" or "EX", or null
    Class pendingClass;           // the class of a class-name call, or Nil
    pthread_t thread;             // the thread that booted the interpreter
    KelPerlMailbox *mailbox;      // made with the record, never freed
    KelPerlTableLock tableLock;   // guards the object table and the mailbox
    std::atomic<bool> posted;     // something is in the mailbox
    // Plain values (SVt_IV, no flags) that were object references nobody
    // kept at the end of a call of Perl: the next references are made in them.
    SV *spares[32];
    int spareCount;
    unsigned number = 0; // in KelPerl_NumberedRecords (less one), or 0
};

// Per object, made on first use: the key enumerator of a hash walk, the
// hash and array tied to the object (one each, so that an iteration over
// the object keeps its place), and whether the object's integer holds no
// retain (a receiver of its own -retain, -release or -dealloc).
struct KelPerlSideRecord {
    id enumerator; // retained
    HV *hash;      // its tie holds a weak reference to the object's integer
    AV *array;
    bool unowned;
};

// The running interpreter's record, or null (not booted there, a thread's
// copy).  Each of the first records has a number, which an interpreter
// that booted the bridge keeps in its per-module list (PL_my_cxt_list) at
// KelPerl_StateIndex; a thread's clone copies that list, so a record
// serves only the interpreter it names.  Another interpreter's list may
// hold anything there: the word is read as a number, never followed.
// KelPerl_LookUpState finds the record where the list does not.
constexpr unsigned kKelPerlNumberedRecords = 8;
extern std::atomic<int> KelPerl_StateIndex;
extern std::atomic<KelPerlState *> KelPerl_NumberedRecords[kKelPerlNumberedRecords];
KelPerlState *KelPerl_LookUpState(pTHX);
inline KelPerlState *KelPerl_State(pTHX) {
    int index = KelPerl_StateIndex.load(std::memory_order_relaxed);
    if (index >= 0 && index < PL_my_cxt_size) {
        uintptr_t number = reinterpret_cast<uintptr_t>(PL_my_cxt_list[index]);
        if (number - 1 < kKelPerlNumberedRecords)
            if (KelPerlState *state =
                    KelPerl_NumberedRecords[number - 1].load(std::memory_order_acquire);
                state && state->interp == aTHX)
                return state;
    }
    return KelPerl_LookUpState(aTHX);
}
// The record, made when missing (boot).
KelPerlState *KelPerl_BootState(pTHX);
// The record, else croaks "<name>: KelPerl is not loaded in this interpreter ...".
[[noreturn]] void KelPerl_NoState(pTHX_ const char *name);
inline KelPerlState *KelPerl_NeedState(pTHX_ const char *name) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state)
        KelPerl_NoState(aTHX_ name);
    return state;
}
// Calls `function` for each live record (a recursive lock held).
void KelPerl_ForEachState(void (*function)(KelPerlState *, void *), void *context);
bool KelPerl_InterpIsLive(PerlInterpreter *interp);
// Cached stashes of the bridge's packages (created when missing).
HV *KelPerl_ObjectStash(pTHX);
HV *KelPerl_MagicStash(pTHX);
HV *KelPerl_ConfigStash(pTHX);
// Registers an XSUB with the bridge's file name.
CV *KelPerl_NewXS(pTHX_ const char *name, XSUBADDR_t function);

// ---- What other threads hand an interpreter (KelPerlMailbox.cpp) ----
//
// Only a thread that runs an interpreter touches its Perl values and its
// record.  Other threads hand over what concerns it: objects they
// deallocate that its object table holds (taken out before the table is
// next read) and Perl values whose holders they free (dropped at the next
// safe point: the start of a send from Perl or of a call of a Perl
// method).  Other threads read the object table only under the record's
// table lock, which the interpreter's thread takes to change the table.

// Whether the calling thread runs the record's interpreter: it is current
// here, or none is and this thread booted it.
bool KelPerl_OnInterpThread(const KelPerlState *state);
// The same for an interpreter, found by its record (false when it ended).
bool KelPerl_RunsHere(PerlInterpreter *interp);
void KelPerl_InitMailbox(KelPerlState *state);
// Brackets each change of the record's object table (not its reads).
class KelPerlTableChange {
  public:
    explicit KelPerlTableChange(KelPerlState *state) : state_(state) { state_->tableLock.lock(); }
    ~KelPerlTableChange() { state_->tableLock.unlock(); }
    KelPerlTableChange(const KelPerlTableChange &) = delete;
    KelPerlTableChange &operator=(const KelPerlTableChange &) = delete;

  private:
    KelPerlState *state_;
};
// From another thread: the object is being deallocated (queued when the table holds it).
void KelPerl_PostFreed(KelPerlState *state, id object);
// From another thread: a value of `interp` whose holder went (one
// reference), or a counterpart whose object went (retained); false when
// the interpreter ended.
bool KelPerl_PostDrop(PerlInterpreter *interp, SV *value);
bool KelPerl_PostCounterpartGone(PerlInterpreter *interp, id counterpart);
// Takes the objects other threads deallocated out of the object table.
void KelPerl_TakeFreed(KelPerlState *state);
inline void KelPerl_Settle(KelPerlState *state) {
    if (state && state->posted.load(std::memory_order_acquire))
        KelPerl_TakeFreed(state);
}
// Also drops what was handed over: only at a safe point, in the interpreter.
void KelPerl_TakeMailbox(pTHX_ KelPerlState *state);
inline void KelPerl_DrainMailbox(pTHX_ KelPerlState *state) {
    if (state && state->posted.load(std::memory_order_acquire))
        KelPerl_TakeMailbox(aTHX_ state);
}

// ---- Configuration (KelPerlConfig.cpp) and errors (KelPerlErrors.cpp) ----
void KelPerl_InitConfig(pTHX);
// Croaks with `prefix` and the message (the message is copied first).
[[noreturn]] void KelPerl_CroakDStr(pTHX_ const char *prefix, ZNDStr *err);
// That croak's text as a new mortal value, freeing `err`.
SV *KelPerl_DStrMessage(pTHX_ const char *prefix, ZNDStr *err);
// The exception's message (KelPerl_ErrorFromException's text) as a new mortal value.
SV *KelPerl_ExceptionMessage(pTHX_ const char *prefix, id exception);
// Croaks the guarded send's exception (KelPerl_ErrorFromException), freeing `err` first.
[[noreturn]] void KelPerl_CroakException(pTHX_ const char *prefix, id exception, ZNDStr *err);

#endif
