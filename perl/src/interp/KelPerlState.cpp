// The bridge's per-interpreter state: one record per Perl interpreter that
// booted the module, named in the interpreter's per-module list and in its
// PL_modglobal, and cached in the core's per-thread slot.  A thread's clone
// copies both, so a record serves only the interpreter it names.  Records
// are never freed: an interpreter's end clears its record for the next
// one, so a cached pointer is always safe to compare.
#include "dispatch/KelPerlDispatch.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"

#include <atomic>

#include <KelCore/Bridge/ZNThread.h>

#include <initializer_list>
#include <mutex>

namespace {

const char kModglobalKey[] = "KelPerl::State";

std::recursive_mutex sLock;
KelPerlState *sRecords; // every record, live or cleared

int stateSlot() {
    static const int slot = ZNThread_NewSlot([](ZNThreadState *, void *) {});
    return slot;
}

// Takes a record off its interpreter: what it kept live goes with it.
void interpEnds(pTHX_ void *pointer) {
    auto *state = static_cast<KelPerlState *>(pointer);
    std::lock_guard<std::recursive_mutex> hold(sLock);
    if (state->interp != aTHX)
        return;
    (void)hv_delete(PL_modglobal, kModglobalKey, sizeof kModglobalKey - 1, G_DISCARD);
    if (int index = KelPerl_StateIndex.load(std::memory_order_relaxed);
        index >= 0 && index < PL_my_cxt_size)
        PL_my_cxt_list[index] = nullptr;
    // What other threads handed over; none comes while the lock is held.
    KelPerl_TakeMailbox(aTHX_ state);
    for (SV **held :
         {&state->copySub, &state->stringSub, &state->flatArraySub, &state->flatHashSub}) {
        SvREFCNT_dec(*held);
        *held = nullptr;
    }
    KelPerl_ForgetInterpBodies(aTHX);
    KelPerl_ClearObjectTable(aTHX_ state);
    void *pool = KelPerlObjC_PushPool();
    KelPerlObjC_InterpEnded(aTHX);
    (void)KelPerlObjC_PopPool(pool);
    state->interp = nullptr;
    state->objectStash = state->magicStash = state->configStash = nullptr;
    state->iterating = nullptr;
    state->fastSendGV = state->classSendGV = nullptr;
    state->pendingName = nullptr;
    state->pendingQualifier = nullptr;
    state->pendingClass = Nil;
}

KelPerlState *fromModglobal(pTHX) {
    SV **entry = hv_fetch(PL_modglobal, kModglobalKey, sizeof kModglobalKey - 1, 0);
    if (!entry || !SvIOK(*entry))
        return nullptr;
    auto *state = INT2PTR(KelPerlState *, SvIVX(*entry));
    return state->interp == aTHX ? state : nullptr;
}

} // namespace

namespace {
std::atomic<bool> sStarted;
} // namespace

PerlInterpreter *KelPerl_Current(void) {
    return sStarted.load(std::memory_order_acquire)
               ? static_cast<PerlInterpreter *>(PERL_GET_CONTEXT)
               : nullptr;
}

void KelPerl_MarkStarted(void) { sStarted.store(true, std::memory_order_release); }

namespace {
// The record this thread found last: a plain thread-local read on every send.
thread_local KelPerlState *tLastState;
} // namespace

std::atomic<int> KelPerl_StateIndex{-1};
std::atomic<KelPerlState *> KelPerl_NumberedRecords[kKelPerlNumberedRecords];

KelPerlState *KelPerl_LookUpState(pTHX) {
    if (KelPerlState *last = tLastState; last && last->interp == aTHX)
        return last;
    ZNThreadState *thread = ZNThread_Find();
    int slot = stateSlot();
    if (thread) {
        auto *cached = static_cast<KelPerlState *>(ZNThread_SlotValue(thread, slot));
        if (cached && cached->interp == aTHX)
            return tLastState = cached;
    }
    KelPerlState *state = fromModglobal(aTHX);
    if (state && thread)
        ZNThread_SetSlotValue(thread, slot, state);
    if (state)
        tLastState = state;
    return state;
}

KelPerlState *KelPerl_BootState(pTHX) {
    if (KelPerlState *state = KelPerl_State(aTHX))
        return state;
    KelPerlState *state = nullptr;
    {
        std::lock_guard<std::recursive_mutex> hold(sLock);
        for (KelPerlState *each = sRecords; each && !state; each = each->next)
            if (!each->interp)
                state = each;
        if (!state) {
            // A cleared record's tables are ready again.
            state = new KelPerlState();
            KelPerl_InitStateObjects(state);
            state->next = sRecords;
            sRecords = state;
            for (unsigned i = 0; i < kKelPerlNumberedRecords && !state->number; i++)
                if (!KelPerl_NumberedRecords[i].load(std::memory_order_relaxed)) {
                    state->number = i + 1;
                    KelPerl_NumberedRecords[i].store(state, std::memory_order_release);
                }
        }
        state->interp = aTHX;
        KelPerl_InitMailbox(state);
    }
    (void)hv_store(PL_modglobal, kModglobalKey, sizeof kModglobalKey - 1, newSViv(PTR2IV(state)),
                   0);
    // Perl's slot holds the record's number in place of the block it made.
    static int index = -1; // Perl's to set, once
    (void)Perl_my_cxt_init(aTHX_ & index, sizeof(void *));
    PL_my_cxt_list[index] = reinterpret_cast<void *>(static_cast<uintptr_t>(state->number));
    KelPerl_StateIndex.store(index, std::memory_order_relaxed);
    call_atexit(interpEnds, state);
    return state;
}

void KelPerl_NoState(pTHX_ const char *name) {
    Perl_croak(aTHX_ "%s: KelPerl is not loaded in this interpreter (a thread's copy of it "
                     "cannot use it)",
               name);
}

void KelPerl_ForEachState(void (*function)(KelPerlState *, void *), void *context) {
    std::lock_guard<std::recursive_mutex> hold(sLock);
    for (KelPerlState *each = sRecords; each; each = each->next)
        if (each->interp)
            function(each, context);
}

bool KelPerl_InterpIsLive(PerlInterpreter *interp) {
    if (!interp)
        return false;
    std::lock_guard<std::recursive_mutex> hold(sLock);
    for (KelPerlState *each = sRecords; each; each = each->next)
        if (each->interp == interp)
            return true;
    return false;
}

bool KelPerl_RunsHere(PerlInterpreter *interp) {
    if (!interp)
        return false;
    if (KelPerl_Current() == interp)
        return true;
    std::lock_guard<std::recursive_mutex> hold(sLock);
    for (KelPerlState *each = sRecords; each; each = each->next)
        if (each->interp == interp)
            return KelPerl_OnInterpThread(each);
    return false;
}

namespace {

HV *lookup(pTHX_ HV *KelPerlState::*member, const char *name) {
    KelPerlState *state = KelPerl_State(aTHX);
    if (!state)
        return gv_stashpv(name, GV_ADD);
    HV *&stash = state->*member;
    if (!stash)
        stash = gv_stashpv(name, GV_ADD);
    return stash;
}

} // namespace

HV *KelPerl_ObjectStash(pTHX) {
    return lookup(aTHX_ & KelPerlState::objectStash, "KelPerl::Object");
}
HV *KelPerl_MagicStash(pTHX) { return lookup(aTHX_ & KelPerlState::magicStash, "KelPerl::Magic"); }
HV *KelPerl_ConfigStash(pTHX) {
    return lookup(aTHX_ & KelPerlState::configStash, "KelPerl::Config");
}

CV *KelPerl_NewXS(pTHX_ const char *name, XSUBADDR_t function) {
    // A second load registers the same functions again: no redefinition.
    CV *existing = get_cv(name, 0);
    if (existing && CvISXSUB(existing) && CvXSUB(existing) == function)
        return existing;
    return newXS(name, function, "KelPerl");
}
