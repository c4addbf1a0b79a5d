// The platform layer on Linux.

#include "ZNPlatform.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

// The program's arguments, exported under the names of their C-function
// registry entries: a line of a registry dump finds them again by symbol.
extern "C" {
__attribute__((visibility("default"))) int NSArgc = 0;
__attribute__((visibility("default"))) char **NSArgv = nullptr;
}

namespace {
// glibc hands (argc, argv, envp) to the functions of .init_array, which is
// how a library learns the program's arguments without help from main().
void recordArguments(int argc, char **argv, char **) {
    NSArgc = argc;
    NSArgv = argv;
}
__attribute__((section(".init_array"),
               used)) void (*recordArgumentsEntry)(int, char **, char **) = recordArguments;
} // namespace

extern "C" int *ZNPlat_ArgcAddress(void) { return &NSArgc; }
extern "C" char ***ZNPlat_ArgvAddress(void) { return &NSArgv; }

extern "C" int ZNPlat_SocketStartup(void) { return 0; }
extern "C" void ZNPlat_SocketCleanup(void) {}

extern "C" int ZNPlat_OSVersion(int *major, int *minor) {
    struct utsname name;
    if (uname(&name) != 0)
        return 1;
    int maj = 0, min = 0;
    if (sscanf(name.release, "%d.%d", &maj, &min) < 1)
        return 1;
    *major = maj;
    *minor = min;
    return 0;
}

extern "C" int ZNPlat_HostName(char *buffer, size_t size) {
    if (size == 0 || gethostname(buffer, size) != 0)
        return 1;
    buffer[size - 1] = '\0';
    return 0;
}

extern "C" uintptr_t ZNPlat_ThreadSelf(void) { return (uintptr_t)pthread_self(); }

extern "C" int ZNPlat_ThreadCount(void) {
    // Field 20 of /proc/self/stat, counted from the ')' that ends the
    // command name (which may itself hold spaces and parentheses).
    FILE *stat = fopen("/proc/self/stat", "re");
    if (!stat)
        return -1;
    char text[1024];
    size_t length = fread(text, 1, sizeof text - 1, stat);
    fclose(stat);
    text[length] = '\0';
    const char *at = strrchr(text, ')');
    if (!at)
        return -1;
    int field = 2;
    while (field < 20 && (at = strchr(at + 1, ' ')) != nullptr)
        field++;
    if (!at)
        return -1;
    char *end = nullptr;
    long threads = strtol(at + 1, &end, 10);
    return end != at + 1 && threads > 0 ? (int)threads : -1;
}

namespace {
pthread_key_t exitKey;
pthread_once_t exitKeyOnce = PTHREAD_ONCE_INIT;

// The key's value is the function itself; the C library clears it before
// the call, and calls again when the function arms it anew.
void callAtExit(void *value) { reinterpret_cast<void (*)(void)>(value)(); }
void makeExitKey() { pthread_key_create(&exitKey, callAtExit); }
} // namespace

extern "C" void ZNPlat_AtThreadExit(void (*function)(void)) {
    pthread_once(&exitKeyOnce, makeExitKey);
    pthread_setspecific(exitKey, reinterpret_cast<void *>(function));
}

extern "C" int ZNPlat_AtProcessExit(void (*function)(void)) { return atexit(function); }

extern "C" void ZNPlat_AtForkChild(void (*function)(void)) {
    pthread_atfork(nullptr, nullptr, function);
}

extern "C" uintptr_t ZNPlat_StackLimit(void) {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void *low = nullptr;
    size_t size = 0;
    int failed = pthread_attr_getstack(&attr, &low, &size);
    size_t guard = 0;
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    // The main thread's reported stack may reach into the guard area below it.
    return failed || !low ? 0 : (uintptr_t)low + guard;
}

extern "C" __attribute__((noinline)) uintptr_t ZNPlat_StackPosition(void) {
    return (uintptr_t)__builtin_frame_address(0);
}
