/*
 * The platform layer: everything the core knows about Linux and about the
 * process it runs in.  The rest of the core reaches the operating system
 * only through these functions.
 */
#ifndef KELCORE_ZNPLATFORM_H
#define KELCORE_ZNPLATFORM_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The program's argument count and vector, recorded when the core is loaded. */
int *ZNPlat_ArgcAddress(void);
char ***ZNPlat_ArgvAddress(void);

/* Socket start-up and clean-up: nothing to do here; 0 is success. */
int ZNPlat_SocketStartup(void);
void ZNPlat_SocketCleanup(void);

/* Major and minor version numbers of the running kernel; 0 on success. */
int ZNPlat_OSVersion(int *major, int *minor);

/* The host name into buffer (NUL-terminated); 0 on success. */
int ZNPlat_HostName(char *buffer, size_t size);

/* Path of the shared object that holds the given address, or null. */
const char *ZNPlat_ObjectPathOfAddress(const void *address);
/*
 * The span [*low, *high) of the loaded segments of the shared object that
 * holds the given address (code and data alike); 0, or -1 when no loaded
 * object holds it.
 */
int ZNPlat_ObjectExtentOfAddress(const void *address, uintptr_t *low, uintptr_t *high);

/* The calling thread's identifier (its pthread_t; reused after the thread ends). */
uintptr_t ZNPlat_ThreadSelf(void);

/*
 * The number of threads of the process as the kernel counts them, or -1
 * when it cannot be read.  Reads /proc: about ten microseconds.
 */
int ZNPlat_ThreadCount(void);

/*
 * Has `function` called when the calling thread ends, among the C library's
 * thread-exit destructors (after the thread's C++ thread-local objects are
 * destroyed; not for the main thread, whose end is the process's).  One
 * function per thread: arming again replaces it; arming while the
 * destructors run calls it once more.
 */
void ZNPlat_AtThreadExit(void (*function)(void));

/*
 * Has `function` called when the process begins to exit (exit() or the
 * return from main), on the exiting thread, before the static objects
 * constructed so far are destroyed; 0 on success.
 */
int ZNPlat_AtProcessExit(void (*function)(void));
/* Has `function` called in the child of every later fork, on its one thread. */
void ZNPlat_AtForkChild(void (*function)(void));

/*
 * The lowest address of the calling thread's stack (stacks grow down on
 * this platform), or 0 when it cannot be had.  Asking is slow: keep it.
 */
uintptr_t ZNPlat_StackLimit(void);
/* The address of a local of the caller's frame, for comparing with the limit. */
uintptr_t ZNPlat_StackPosition(void);

/*
 * Copies `size` bytes at `address` into `buffer` without touching the
 * memory directly: an unmapped or unreadable range gives -1 (buffer
 * unspecified) instead of a signal; 0 on success.
 */
int ZNPlat_ReadMemory(const void *address, void *buffer, size_t size);

/*
 * Whether `address` is the start of a block of the C library's heap that
 * is in use, so that free() may take it: 1 or 0.  Read from the heap's own
 * bookkeeping without touching it; an interior or foreign address gives 0.
 */
int ZNPlat_IsHeapBlock(const void *address);

/* The size of a page of memory. */
size_t ZNPlat_PageSize(void);

/*
 * Whether the C string at `s` can be read up to its NUL, probed page by
 * page through ZNPlat_ReadMemory: 1 when it can, 0 when some byte before
 * the NUL is unreadable (or `s` is null).
 */
int ZNPlat_StringIsReadable(const char *s);

#ifdef __cplusplus
}
#endif

#endif
