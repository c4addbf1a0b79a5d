// A lock of one word for short sections that are entered very often (the
// identity registry is asked twice for every incoming call of a bound
// instance's method): taken and given back by one atomic step each while no
// thread waits, where a mutex of the thread library takes a call and a
// check of its kind each way.  A thread that finds it taken sleeps on the
// word (a futex), so a holder that is preempted costs its waiters no spin.
//
// Not recursive; lock() and unlock() as std::lock_guard wants them.
#pragma once

#include <atomic>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#else
#include <sched.h>
#endif

class KelPyWordLock {
  public:
    KelPyWordLock() = default;
    KelPyWordLock(const KelPyWordLock &) = delete;
    KelPyWordLock &operator=(const KelPyWordLock &) = delete;

    void lock() {
        int expected = kFree;
        if (!state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            wait();
    }

    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaited)
            wake();
    }

  private:
    // kWaited: taken, and a thread may sleep on the word.
    enum : int { kFree = 0, kTaken = 1, kWaited = 2 };

    void wait() {
        // Whoever takes it here marks it waited: its unlock wakes the next.
        while (state_.exchange(kWaited, std::memory_order_acquire) != kFree) {
#if defined(__linux__)
            syscall(SYS_futex, word(), FUTEX_WAIT_PRIVATE, kWaited, nullptr, nullptr, 0);
#else
            sched_yield();
#endif
        }
    }

    void wake() {
#if defined(__linux__)
        syscall(SYS_futex, word(), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
#endif
    }

    int *word() { return reinterpret_cast<int *>(&state_); }

    std::atomic<int> state_{kFree};
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "a futex is one int");
};
