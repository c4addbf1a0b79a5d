// The lock of an interpreter's object table and mailbox (KelPerlPerl.h).
// The interpreter's thread takes it for each change of the table, twice for
// a send whose result is a new object, and other threads for a probe or a
// hand-over: a spin lock, which gives way to the scheduler when it waits
// long.  Never held while calling out.
#ifndef KELPERL_KELPERLTABLELOCK_H
#define KELPERL_KELPERLTABLELOCK_H

#include <sched.h>

#include <atomic>

class KelPerlTableLock {
  public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire))
            for (int spins = 0; held_.load(std::memory_order_relaxed);)
                if (++spins < 100) {
                    __builtin_ia32_pause();
                } else {
                    sched_yield();
                    spins = 0;
                }
    }
    void unlock() { held_.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> held_{false};
};

#endif
