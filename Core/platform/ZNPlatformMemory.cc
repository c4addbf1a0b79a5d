// Reading memory that may not be mapped, without taking a signal, and the
// page size that such reads go by.

#include "ZNPlatform.h"

#include <atomic>
#include <errno.h>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {
// The kernel copies from our own address space and reports a bad range
// as EFAULT.  A sandbox may forbid process_vm_readv; a pipe write is the
// fallback, since write() also fails with EFAULT on an unreadable source.
std::atomic<bool> vmReadUsable{true};

// Our own process id, read once (getpid is a system call) and again in a
// forked child.
std::atomic<pid_t> ownPid{0};

pid_t selfPid() {
    pid_t pid = ownPid.load(std::memory_order_relaxed);
    if (pid == 0) {
        static std::once_flag atFork;
        std::call_once(atFork, [] {
            pthread_atfork(nullptr, nullptr, [] { ownPid.store(0, std::memory_order_relaxed); });
        });
        pid = getpid();
        ownPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

int readThroughPipe(const void *address, void *buffer, size_t size) {
    static std::mutex lock;
    static int fds[2] = {-1, -1};
    std::lock_guard<std::mutex> guard(lock);
    if (fds[0] < 0 && pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds[0] = fds[1] = -1;
        return -1;
    }
    char *out = static_cast<char *>(buffer);
    const char *in = static_cast<const char *>(address);
    while (size > 0) {
        size_t chunk = size < 512 ? size : 512; // within PIPE_BUF: never split
        ssize_t written = write(fds[1], in, chunk);
        if (written <= 0)
            return -1;
        ssize_t got = read(fds[0], out, (size_t)written);
        if (got != written || (size_t)written != chunk)
            return -1;
        in += chunk;
        out += chunk;
        size -= chunk;
    }
    return 0;
}
} // namespace

extern "C" int ZNPlat_ReadMemory(const void *address, void *buffer, size_t size) {
    if (size == 0)
        return 0;
    if (!address)
        return -1;
    if (vmReadUsable) {
        struct iovec local = {buffer, size};
        struct iovec remote = {const_cast<void *>(address), size};
        ssize_t n = process_vm_readv(selfPid(), &local, 1, &remote, 1, 0);
        if (n == (ssize_t)size)
            return 0;
        if (n >= 0 || errno == EFAULT)
            return -1;
        if (errno != ENOSYS && errno != EPERM)
            return -1;
        vmReadUsable = false;
    }
    return readThroughPipe(address, buffer, size);
}

extern "C" size_t ZNPlat_PageSize(void) {
    static const size_t size = [] {
        long bytes = sysconf(_SC_PAGESIZE);
        return bytes > 0 ? (size_t)bytes : (size_t)4096;
    }();
    return size;
}

extern "C" int ZNPlat_StringIsReadable(const char *s) {
    if (!s)
        return 0;
    // A chunk never crosses a page boundary: a readable page is read whole.
    const uintptr_t page = ZNPlat_PageSize();
    char buffer[4096];
    for (;;) {
        size_t chunk = page - (uintptr_t)s % page;
        if (chunk > sizeof buffer)
            chunk = sizeof buffer;
        if (ZNPlat_ReadMemory(s, buffer, chunk) != 0)
            return 0;
        if (memchr(buffer, 0, chunk))
            return 1;
        s += chunk;
    }
}
