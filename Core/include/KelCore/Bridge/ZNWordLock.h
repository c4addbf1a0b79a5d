/*
 * A lock of one word for short sections that are entered very often (a
 * bridge's identity table is asked on every incoming call): taken and given
 * back by one atomic step each while no thread waits, where a mutex of the
 * thread library takes a call and a check of its kind each way.  A thread
 * that finds it taken sleeps on the word in the platform layer, so a holder
 * that is preempted costs its waiters no spin.
 *
 * Not recursive; lock(), try_lock() and unlock() as std::lock_guard and
 * std::unique_lock want them.
 */
#ifndef KELCORE_ZNWORDLOCK_H
#define KELCORE_ZNWORDLOCK_H

#include <KelCore/KelCore.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Sleeps while *word holds `value` (or returns at once if it no longer
 * does); wakes one sleeper on *word.  The platform's wait and wake. */
ZN_EXPORT void ZNWordLock_Wait(int *word, int value);
ZN_EXPORT void ZNWordLock_Wake(int *word);

#ifdef __cplusplus
}

#include <atomic>

class ZNWordLock {
  public:
    ZNWordLock() = default;
    ZNWordLock(const ZNWordLock &) = delete;
    ZNWordLock &operator=(const ZNWordLock &) = delete;

    void lock() {
        if (!try_lock())
            wait();
    }

    bool try_lock() {
        int expected = kFree;
        return state_.compare_exchange_strong(expected, kTaken, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void unlock() {
        if (state_.exchange(kFree, std::memory_order_release) == kWaited)
            ZNWordLock_Wake(word());
    }

  private:
    // kWaited: taken, and a thread may sleep on the word.
    enum : int { kFree = 0, kTaken = 1, kWaited = 2 };

    void wait() {
        // Whoever takes it here marks it waited: its unlock wakes the next.
        while (state_.exchange(kWaited, std::memory_order_acquire) != kFree)
            ZNWordLock_Wait(word(), kWaited);
    }

    int *word() { return reinterpret_cast<int *>(&state_); }

    std::atomic<int> state_{kFree};
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the platform waits on one int");
};
#endif

#endif
