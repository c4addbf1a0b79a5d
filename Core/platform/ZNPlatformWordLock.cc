// The wait and wake of ZNWordLock on Linux: a private futex.

#include <KelCore/Bridge/ZNWordLock.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" void ZNWordLock_Wait(int *word, int value) {
    // Returns at once when the word changed meanwhile, and on a signal: the
    // caller looks at the word again either way.
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

extern "C" void ZNWordLock_Wake(int *word) {
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
