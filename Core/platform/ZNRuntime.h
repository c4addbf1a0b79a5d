/*
 * The runtime layer: everything the core knows about the inside of gcc's
 * Objective-C runtime and of GNUstep Base beyond their public interfaces.
 * Its structure mirrors (ZNRuntimeMirrors.h) are checked at compile time
 * against the layout of this ABI and at start-up against the live runtime
 * (ZNRt_SelfTest); the rest of the core reaches the runtime's structures
 * only through the functions of this layer.
 */
#ifndef KELCORE_ZNRUNTIME_H
#define KELCORE_ZNRUNTIME_H

#include <KelCore/ZNDefs.h>

#include <stddef.h>

ZN_BEGIN_DECLS

/*
 * The runtime's structures, opaque outside the layer (their mirrors are in
 * ZNRuntimeMirrors.h): a class's method lists, which the runtime chains
 * newest first and whose entries are the runtime's Method; protocol lists,
 * chained the same way; a protocol's method description list.
 */
typedef struct ZNRtMethodList ZNRtMethodList;
typedef struct ZNRtProtocolList ZNRtProtocolList;
typedef struct ZNRtMethodDescriptionList ZNRtMethodDescriptionList;

/* Flags of a class's info word (ZNRt_ClassFlags). */
#define ZNRT_CLS_CLASS 0x1UL
#define ZNRT_CLS_META 0x2UL
#define ZNRT_CLS_INITIALIZED 0x4UL
#define ZNRT_CLS_RESOLVED 0x8UL /* its superclass word points to the class, not its name */

/*
 * Checks the mirrors against the running runtime, once; later calls
 * return the first result.  0 when usable, else the failed stage:
 * 1 a known class or dispatch table does not read back as the public
 * functions describe it, 2 a private runtime function the core needs is
 * missing, 3 refreshing the dispatch table of a scratch class did not take
 * effect or replaced the table.
 * Start-up ends the process with "Cannot initialize DTable kludge (n)."
 * when it is not 0.
 */
ZN_EXPORT int ZNRt_SelfTest(void);

/*
 * Stage 1 of the self-test on one class, for testing the test: `image` is
 * read through the class mirror and compared with what the public
 * functions report of `cls`.  0 when they agree, else 1, the stage the
 * self-test reports (at start-up the live class is its own image).
 */
ZN_EXPORT int ZNRt_SelfTestClassImage(const void *image, Class cls);

/*
 * A symbol that libobjc exports but no installed header declares, looked up
 * in libobjc itself (the core may be loaded without RTLD_GLOBAL, so the
 * global scope is not enough); null when it is missing.
 */
void *ZNRt_RuntimeSymbol(const char *name);

/* The class of that name, without autoload; Nil when there is none. */
Class ZNRt_LookUpClass(const char *name);

/*
 * Whether the address lies in the platform's own libraries, the runtime's
 * or Foundation's (their code, or their compiled classes): a quick range
 * test once the first call has found them.
 */
int ZNRt_IsPlatformAddress(const void *address);

/*
 * Whether `pointer` is a class or metaclass in the runtime's class table.
 * Never dereferences `pointer`: safe for any word.
 */
int ZNRt_IsKnownClass(const void *pointer);

/*
 * Whether `pointer` is among the classes and metaclasses already seen by
 * ZNRt_IsKnownClass, without asking the runtime (whose class count takes a
 * walk of its whole table): a quick first test, 0 for a class made since.
 */
int ZNRt_IsListedClass(const void *pointer);

/*
 * Whether an isa word is what GNUstep leaves in a freed object: 0xdeadface,
 * or the NSZombie class when zombies are enabled.
 */
int ZNRt_IsFreedMarker(const void *isa);

/*
 * Whether the word at `pointer`, which may be anything, reads as a class
 * structure that carries the class or metaclass flag: 1 when it does, 0
 * when it does not, -1 when the structure cannot be read.
 */
int ZNRt_ProbeClassFlags(const void *pointer);

/* Whether a class has been sent +initialize (or is being sent it). */
int ZNRt_ClassIsInitialized(Class cls);

/*
 * The runtime's own lock, which it holds around every +initialize (and
 * every first message of a class waits for): recursive per thread.  Does
 * nothing when libobjc does not export it.
 */
void ZNRt_LockRuntime(void);
void ZNRt_UnlockRuntime(void);

/*
 * The number of objects an autorelease pool holds, read from GNUstep's
 * count in the pool (no message, cheap enough for every send); -1 when this
 * GNUstep keeps no such count.
 */
extern ptrdiff_t ZNRtPoolCountOffset; /* -2 until looked up, -1 when there is none */
ptrdiff_t ZNRt_FindPoolCountOffset(void);
/* The address of that count in the pool (valid while the pool lives), or null. */
static inline const unsigned *ZNRt_PoolCountAddress(id pool) {
    ptrdiff_t offset = __atomic_load_n(&ZNRtPoolCountOffset, __ATOMIC_RELAXED);
    if (offset == -2)
        offset = ZNRt_FindPoolCountOffset();
    return pool && offset >= 0 ? (const unsigned *)((const char *)pool + offset)
                               : (const unsigned *)0;
}
static inline long ZNRt_PoolObjectCount(id pool) {
    const unsigned *count = ZNRt_PoolCountAddress(pool);
    return count ? (long)*count : -1;
}

/* Called with the class and the object, on the allocating thread. */
typedef void (*ZNRtObjectHook)(Class cls, id object);

/*
 * Makes GNUstep call `onAllocate` for every object NSAllocateObject creates
 * (after it is zeroed and its class set) and `onDeallocate` for every
 * object NSDeallocateObject frees (after its C++ destructors, before its
 * memory is released).  This takes over GNUstep's allocation statistics
 * (GSDebugAllocationCount and its kin stop counting).
 */
void ZNRt_InstallAllocationHooks(ZNRtObjectHook onAllocate, ZNRtObjectHook onDeallocate);

ZN_END_DECLS

#endif
