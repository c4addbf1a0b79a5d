// The GIL around a sent method, and the turn of the threads that send.
//
// A sent method may wait for a thread that calls Python, so every send
// gives the GIL up while its method runs.  Python's release of the GIL
// wakes a thread waiting for it, which then mostly finds it taken again by
// the sender, back from a short method: with threads sending at once,
// nearly all their time goes to those wake-ups.  So a thread back from a
// send first waits for the sending threads' turn, which one of them holds
// at a time; the others wait on the turn, not on the GIL, and a release of
// the GIL wakes nobody.  The holder passes the turn on once it has held it
// for a switch interval while others wait; a waiter that has not had it
// within that time takes it, which bounds every wait (the holder may be
// waiting in its method for the waiter, or running Python code that sends
// nothing).
#include "interp/KelPyPrivate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// Python's own switch interval.
constexpr Clock::duration kInterval = std::chrono::milliseconds(5);

// Marks the turn as passed on: the next waiter to wake takes it.
constexpr uintptr_t kPassed = 1;

struct Turn {
    std::mutex lock;
    std::condition_variable changed;
    std::atomic<uintptr_t> holder{0}; // ZNThread_Self() of the holder, 0 or kPassed
    std::atomic<int> waiting{0};
    Clock::time_point since; // when the holder took it (under the lock)
    uintptr_t passer = 0;    // who passed it on last (under the lock)
};

// Never destroyed: threads may still send while the process exits.
Turn &sTurn = *new Turn;

void take(uintptr_t self) {
    sTurn.holder.store(self, std::memory_order_relaxed);
    sTurn.since = Clock::now();
}

// Whether the thread must leave the turn to another, under the lock: it is
// held, or this thread passed it on to the others waiting.
bool heldFrom(uintptr_t self) {
    uintptr_t holder = sTurn.holder.load(std::memory_order_relaxed);
    if (holder == kPassed)
        return sTurn.passer == self && sTurn.waiting.load(std::memory_order_relaxed) > 1;
    return holder != 0 && holder != self;
}

void waitForTurn(uintptr_t self) {
    std::unique_lock<std::mutex> guard(sTurn.lock);
    sTurn.waiting.fetch_add(1, std::memory_order_relaxed);
    Clock::time_point until = Clock::now() + kInterval;
    while (heldFrom(self))
        if (sTurn.changed.wait_until(guard, until) == std::cv_status::timeout)
            break;
    sTurn.waiting.fetch_sub(1, std::memory_order_relaxed);
    take(self);
}

// Called by the holder with the GIL given up.
void passTurnIfDue(uintptr_t self) {
    std::lock_guard<std::mutex> guard(sTurn.lock);
    if (sTurn.holder.load(std::memory_order_relaxed) != self ||
        sTurn.waiting.load(std::memory_order_relaxed) == 0 ||
        Clock::now() - sTurn.since < kInterval)
        return;
    sTurn.holder.store(kPassed, std::memory_order_relaxed);
    sTurn.passer = self;
    sTurn.changed.notify_one();
}

// A thread that ends holding the turn leaves it free.
struct TurnRelease {
    uintptr_t self = 0;
    ~TurnRelease() {
        if (!self || sTurn.holder.load(std::memory_order_relaxed) != self)
            return;
        std::lock_guard<std::mutex> guard(sTurn.lock);
        if (sTurn.holder.load(std::memory_order_relaxed) == self) {
            sTurn.holder.store(sTurn.waiting.load(std::memory_order_relaxed) ? kPassed : 0,
                               std::memory_order_relaxed);
            sTurn.changed.notify_one();
        }
    }
};
thread_local TurnRelease tTurnRelease;

} // namespace

__thread PyThreadState *KelPy_SendGaveUp = nullptr;

// A send made without the GIL (by Objective-C code holding none) keeps none.
// The thread holds it when the current thread state is one of its own
// (none is current once Python has been finalised).
extern "C" void *KelPy_InvokeBegin(void) {
    PyThreadState *current = _PyThreadState_UncheckedGet();
    if (!current || current->thread_id != PyThread_get_thread_ident())
        return nullptr;
    PyThreadState *state = PyEval_SaveThread();
    KelPy_SendGaveUp = state;
    if (sTurn.waiting.load(std::memory_order_relaxed) != 0)
        passTurnIfDue(ZNThread_Self());
    return state;
}

extern "C" void KelPy_InvokeEnd(void *word) {
    if (!word)
        return;
    KelPy_SendGaveUp = nullptr;
    uintptr_t self = ZNThread_Self();
    if (sTurn.holder.load(std::memory_order_relaxed) != self) {
        waitForTurn(self);
        tTurnRelease.self = self;
    }
    PyEval_RestoreThread(static_cast<PyThreadState *>(word));
}

extern "C" void *KelPy_LockWaitBegin(void) {
    if (KelPy_PythonFinalized() || !PyGILState_Check())
        return nullptr;
    return PyEval_SaveThread();
}

extern "C" void KelPy_LockWaitEnd(void *word) {
    if (word)
        PyEval_RestoreThread(static_cast<PyThreadState *>(word));
}
