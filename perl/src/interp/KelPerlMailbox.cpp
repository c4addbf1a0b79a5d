// What other threads hand an interpreter's thread (see KelPerlPerl.h): the
// objects they deallocate that its table holds, the Perl values whose
// holders they free, and the counterparts whose objects they free.
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlPerl.h"
#include "objects/KelPerlRefs.h"

#include <KelCore/ZNLog.h>

#include <mutex>
#include <vector>

// Filled and emptied under the record's table lock.
struct KelPerlMailbox {
    std::atomic<bool> freedPending{false};
    std::atomic<bool> workPending{false};
    std::vector<id> freed;
    std::vector<SV *> drops;
    std::vector<id> counterparts;
};

// The bridge's C++ side of a counterpart whose object another thread freed
// (ZNPerlObjectTable.mm): its Perl hash no longer names the object, and the
// hand-over's retain goes.
extern "C" void KelPerlObjC_CounterpartGone(id counterpart);

bool KelPerl_OnInterpThread(const KelPerlState *state) {
    PerlInterpreter *current = KelPerl_Current();
    if (current)
        return current == state->interp;
    return pthread_equal(pthread_self(), state->thread);
}

void KelPerl_InitMailbox(KelPerlState *state) {
    if (!state->mailbox)
        state->mailbox = new KelPerlMailbox;
    state->thread = pthread_self();
}

void KelPerl_PostFreed(KelPerlState *state, id object) {
    KelPerlMailbox *box = state->mailbox;
    std::lock_guard<KelPerlTableLock> hold(state->tableLock);
    if (!state->objects.find(object))
        return;
    box->freed.push_back(object);
    box->freedPending.store(true, std::memory_order_release);
    state->posted.store(true, std::memory_order_release);
}

namespace {

// Finds the live record of `interp` and fills its mailbox; false when none.
template <class Fn> bool post(PerlInterpreter *interp, Fn fill) {
    bool posted = false;
    struct Context {
        PerlInterpreter *interp;
        Fn *fill;
        bool *posted;
    } context = {interp, &fill, &posted};
    KelPerl_ForEachState(
        [](KelPerlState *state, void *pointer) {
            auto *c = static_cast<Context *>(pointer);
            if (state->interp != c->interp || *c->posted)
                return;
            KelPerlMailbox *box = state->mailbox;
            std::lock_guard<KelPerlTableLock> hold(state->tableLock);
            (*c->fill)(box);
            box->workPending.store(true, std::memory_order_release);
            state->posted.store(true, std::memory_order_release);
            *c->posted = true;
        },
        &context);
    return posted;
}

} // namespace

bool KelPerl_PostDrop(PerlInterpreter *interp, SV *value) {
    return value && post(interp, [&](KelPerlMailbox *box) { box->drops.push_back(value); });
}

bool KelPerl_PostCounterpartGone(PerlInterpreter *interp, id counterpart) {
    return counterpart &&
           post(interp, [&](KelPerlMailbox *box) { box->counterparts.push_back(counterpart); });
}

void KelPerl_TakeFreed(KelPerlState *state) {
    KelPerlMailbox *box = state->mailbox;
    if (!box->freedPending.load(std::memory_order_acquire))
        return;
    std::vector<id> freed;
    {
        std::lock_guard<KelPerlTableLock> hold(state->tableLock);
        freed.swap(box->freed);
        box->freedPending.store(false, std::memory_order_relaxed);
        if (!box->workPending.load(std::memory_order_relaxed))
            state->posted.store(false, std::memory_order_relaxed);
    }
    for (id object : freed)
        KelPerl_ForgetFreed(state, object);
}

void KelPerl_TakeMailbox(pTHX_ KelPerlState *state) {
    KelPerl_TakeFreed(state);
    KelPerlMailbox *box = state->mailbox;
    if (!box->workPending.load(std::memory_order_acquire))
        return;
    std::vector<SV *> drops;
    std::vector<id> counterparts;
    {
        std::lock_guard<KelPerlTableLock> hold(state->tableLock);
        drops.swap(box->drops);
        counterparts.swap(box->counterparts);
        box->workPending.store(false, std::memory_order_relaxed);
        if (!box->freedPending.load(std::memory_order_relaxed))
            state->posted.store(false, std::memory_order_relaxed);
    }
    // A counterpart's value is among the drops when its release was the last.
    for (id counterpart : counterparts)
        KelPerlObjC_CounterpartGone(counterpart);
    for (SV *value : drops)
        SvREFCNT_dec(value);
}
