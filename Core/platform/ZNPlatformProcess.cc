// Child processes through posix_spawn, fed and read through pipes, bounded
// in output, memory and time.
#include "ZNPlatformProcess.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <initializer_list>

extern char **environ;

namespace {

// Owns one descriptor, with -1 for none. Copying is deleted because two owners would both close
// the same number, and the second close could hit a descriptor opened since.
struct Fd {
    int fd = -1;
    Fd() = default;
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// The monotonic clock keeps deadlines unaffected when the system's time of day is set.
long long nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// The resident bytes of `pid` and of its descendants, from /proc.
size_t residentBytes(pid_t pid, int depth) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", (int)pid);
    size_t total = 0;
    if (FILE *f = fopen(path, "re")) {
        long size = 0, resident = 0;
        // The second field of statm counts resident pages, not bytes: 300 pages of 4096 bytes give
        // 1228800. A process that has already gone adds 0.
        if (fscanf(f, "%ld %ld", &size, &resident) == 2 && resident > 0)
            total = (size_t)resident * (size_t)sysconf(_SC_PAGESIZE);
        fclose(f);
    }
    // Bounds the recursion: a process at depth 8 is still counted, its children are not.
    if (depth >= 8)
        return total;
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return total;
    // The kernel lists children under the thread that created them, so every thread's list has to
    // be read.
    while (struct dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char children[320];
        snprintf(children, sizeof children, "/proc/%d/task/%s/children", (int)pid, task->d_name);
        if (FILE *f = fopen(children, "re")) {
            int child;
            while (fscanf(f, "%d", &child) == 1)
                total += residentBytes(child, depth + 1);
            fclose(f);
        }
    }
    closedir(tasks);
    return total;
}

// The flag belongs to the open file description. The program's end of a pipe or socket pair has
// its own, so the program still sees ordinary blocking streams.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Returns 0 or an error number and leaves errno out of it. Each step runs only while rc is 0, so
// the first failure falls through to the two destroy calls.
int spawn(pid_t *pid, const char *path, char *const argv[], int input, int output, int error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc != 0)
        return rc;
    rc = posix_spawnattr_init(&attributes);
    if (rc != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return rc;
    }
    // The copies made by dup2 lose close-on-exec, so the program keeps 0, 1 and 2 while the
    // original descriptors close at exec.
    if (input >= 0)
        rc = posix_spawn_file_actions_adddup2(&actions, input, 0);
    else
        rc = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, output, 1);
    if (rc == 0)
        rc = posix_spawn_file_actions_adddup2(&actions, error, 2);
    // A group of its own, so that a program that runs others (the compiler
    // driver) is stopped whole; SIGPIPE as a shell would leave it.
    sigset_t none, pipeSignal;
    sigemptyset(&none);
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK |
                                                       POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered like the child's pid, which is what lets kill(-pid) reach
    // the program and its descendants in that group.
    if (rc == 0)
        rc = posix_spawnattr_setpgroup(&attributes, 0);
    // A signal mask is inherited through exec; without the empty one, signals blocked in the
    // calling thread would stay blocked in the program.
    if (rc == 0)
        rc = posix_spawnattr_setsigmask(&attributes, &none);
    if (rc == 0)
        rc = posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
    if (rc == 0)
        rc = posix_spawn(pid, path, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// Reaps the program; one still running at the deadline is killed.
int reap(pid_t pid, long long deadline, int *outcome, int *status) {
    int wstatus = 0;
    for (;;) {
        // A negative deadline blocks until the program ends; otherwise this polls, with a pause of
        // 5 ms between looks.
        pid_t got = waitpid(pid, &wstatus, deadline < 0 ? 0 : WNOHANG);
        if (got == pid)
            break;
        if (got < 0 && errno != EINTR)
            return -1;
        if (got == 0) {
            if (nowMs() >= deadline) {
                kill(-pid, SIGKILL);
                *outcome = ZNPLAT_RUN_TIMED_OUT;
                // After SIGKILL the end is certain, so the next turn waits without a limit and
                // collects the process instead of leaving a zombie.
                deadline = -1;
                continue;
            }
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }
    // A program that was stopped leaves *status untouched. Exit code 3 gives 3; an end by signal 9
    // gives 137.
    if (status && *outcome == ZNPLAT_RUN_DONE)
        *status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return 0;
}

} // namespace

extern "C" const char *ZNPlat_PreprocessorPath(void) { return "/usr/bin/cpp"; }

// Starts the program, then serves its pipes from one poll loop, so that neither side can block on
// a full pipe while the other waits. The loop ends by setting *outcome or when both output streams
// have closed; reap then collects the process.
extern "C" int ZNPlat_RunProgram(const char *path, char *const argv[], const ZNPlatRun *run,
                                 int *outcome, int *status) {
    if (!path || path[0] != '/' || !argv || !run || !run->sink || !outcome) {
        errno = EINVAL;
        return -1;
    }
    *outcome = ZNPLAT_RUN_DONE;
    // These owners close whatever has been opened on every return path, early failures included.
    Fd outRead, outWrite, errRead, errWrite, inOurs, inTheirs;
    int fds[2];
    // Close-on-exec from the start keeps a program spawned by another thread from inheriting a
    // write end, which would hold back the end of file here.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    outRead.fd = fds[0];
    outWrite.fd = fds[1];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    errRead.fd = fds[0];
    errWrite.fd = fds[1];
    // The input goes through a socket: a send to a program that has gone
    // fails instead of raising SIGPIPE in this process.
    if (run->input) {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            return -1;
        inOurs.fd = fds[0];
        inTheirs.fd = fds[1];
    }
    pid_t pid = -1;
    int rc = spawn(&pid, path, argv, inTheirs.fd, outWrite.fd, errWrite.fd);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    // The program's ends must be closed here: while this process held a write end, reading would
    // never report end of file.
    outWrite.reset();
    errWrite.reset();
    inTheirs.reset();
    setNonBlocking(outRead.fd);
    setNonBlocking(errRead.fd);
    if (inOurs.fd >= 0) {
        setNonBlocking(inOurs.fd);
        // With nothing to send, closing at once gives the program its end of input.
        if (run->inputLength == 0)
            inOurs.reset();
    }

    const long long deadline =
        run->timeoutSeconds > 0 ? nowMs() + run->timeoutSeconds * 1000LL : -1;
    const int memoryEveryMs = 50;
    long long memoryCheck = nowMs() + memoryEveryMs;
    size_t sent = 0, received = 0;
    char buffer[65536];
    // Only the two output streams keep the loop going; unsent input alone does not.
    while (*outcome == ZNPLAT_RUN_DONE && (outRead.fd >= 0 || errRead.fd >= 0)) {
        struct pollfd polled[3];
        Fd *owners[3];
        nfds_t count = 0;
        for (Fd *fd : {&outRead, &errRead, &inOurs})
            if (fd->fd >= 0) {
                // Closed descriptors are left out, so positions shift; owners[i] tells which
                // stream polled[i] stands for.
                polled[count] = {fd->fd, (short)(fd == &inOurs ? POLLOUT : POLLIN), 0};
                owners[count++] = fd;
            }
        long long now = nowMs();
        // -1 waits for as long as it takes, and a passed deadline gives 0. With 1500 ms left and a
        // memory bound set, the wait is cut to 50 ms so that a silent program is still measured.
        long long wait = deadline < 0 ? -1 : deadline > now ? deadline - now : 0;
        if (run->maxMemory && (wait < 0 || wait > memoryEveryMs))
            wait = memoryEveryMs;
        int ready = poll(polled, count, (int)wait);
        // An interrupted poll goes on to the checks below with ready at -1, which skips the
        // reading loop. On other errors errno is saved, since kill and reap may change it.
        if (ready < 0 && errno != EINTR) {
            kill(-pid, SIGKILL);
            int saved = errno;
            int ignored = 0;
            reap(pid, -1, &ignored, nullptr);
            errno = saved;
            return -1;
        }
        now = nowMs();
        // Checked on every turn, so a program that writes without pause cannot put the deadline
        // off.
        if (deadline >= 0 && now >= deadline) {
            *outcome = ZNPLAT_RUN_TIMED_OUT;
            break;
        }
        if (run->maxMemory && now >= memoryCheck) {
            // Spaces out the walks through /proc, which would otherwise run each time a piece of
            // output woke the poll.
            memoryCheck = now + memoryEveryMs;
            if (residentBytes(pid, 0) > run->maxMemory) {
                *outcome = ZNPLAT_RUN_TOO_MUCH_MEMORY;
                break;
            }
        }
        for (nfds_t i = 0; ready > 0 && i < count && *outcome == ZNPLAT_RUN_DONE; i++) {
            // Any event counts, hang-up and error too: the read or send that follows then finds
            // out about the end.
            if (!polled[i].revents)
                continue;
            Fd *fd = owners[i];
            if (fd == &inOurs) {
                size_t piece = run->inputLength - sent;
                ssize_t n =
                    send(fd->fd, run->input + sent, piece < sizeof buffer ? piece : sizeof buffer,
                         MSG_NOSIGNAL | MSG_DONTWAIT);
                // A send may take only part of the piece; the rest goes out from the new offset on
                // a later turn.
                if (n > 0)
                    sent += (size_t)n;
                // A program that stops reading has what it wanted.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || sent == run->inputLength)
                    fd->reset();
                continue;
            }
            ssize_t n = read(fd->fd, buffer, sizeof buffer);
            if (n > 0) {
                // Counted before the sink sees it, so the piece that crosses the bound is dropped:
                // with a bound of 100000, two reads of 65536 make 131072 and the second is not
                // delivered.
                received += (size_t)n;
                if (run->maxOutput && received > run->maxOutput)
                    *outcome = ZNPLAT_RUN_TOO_MUCH_OUTPUT;
                else if (run->sink(run->context, fd == &outRead ? 1 : 2, buffer, (size_t)n))
                    *outcome = ZNPLAT_RUN_SINK_STOPPED;
            } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                fd->reset();
            }
        }
    }
    // The program has not been waited for yet, so its pid cannot have been reused and still names
    // this group.
    if (*outcome != ZNPLAT_RUN_DONE)
        kill(-pid, SIGKILL);
    // A program may close its outputs and run on, so the deadline still applies after a normal end
    // of the loop; after a kill, reap simply blocks.
    return reap(pid, *outcome == ZNPLAT_RUN_DONE ? deadline : -1, outcome, status);
}
