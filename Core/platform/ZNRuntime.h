/*
 * The runtime layer: everything the core knows about the inside of gcc's
 * Objective-C runtime and of GNUstep Base beyond their public interfaces.
 * The structure mirrors below are checked at compile time against the
 * layout of this ABI and at start-up against the live runtime
 * (ZNRt_SelfTest); nothing outside this layer reads them directly except
 * through these declarations.
 */
#ifndef KELCORE_ZNRUNTIME_H
#define KELCORE_ZNRUNTIME_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* libobjc's struct objc_method, one entry of a method list. */
typedef struct ZNRtMethod {
    SEL name;
    const char *types;
    IMP imp;
} ZNRtMethod;

/* libobjc's struct objc_method_list: lists are chained newest first. */
typedef struct ZNRtMethodList {
    struct ZNRtMethodList *next;
    int count;
    ZNRtMethod methods[1]; /* `count` entries */
} ZNRtMethodList;

/* libobjc's struct objc_class (module ABI 8). */
typedef struct ZNRtClass {
    struct ZNRtClass *isa;       /* the metaclass; for a metaclass the root metaclass */
    struct ZNRtClass *superclass;
    const char *name;
    long version;
    unsigned long info;          /* ZNRT_CLS_* flags; the class number in the high half */
    long instanceSize;
    void *ivars;
    ZNRtMethodList *methods;
    void *dtable;
    struct ZNRtClass *subclassList;
    struct ZNRtClass *siblingClass;
    void *protocols;
    void *gcObjectType;
} ZNRtClass;

#define ZNRT_CLS_CLASS 0x1UL
#define ZNRT_CLS_META 0x2UL

/*
 * Checks the mirrors against the running runtime, once; later calls
 * return the first result.  0 when usable, else the failed stage:
 * 1 a known class does not read back as the public functions describe it,
 * 2 a private runtime function the core needs is missing,
 * 3 refreshing the dispatch table of a scratch class did not take effect.
 */
ZN_EXPORT int ZNRt_SelfTest(void);

/*
 * A symbol that libobjc exports but no installed header declares, looked up
 * in libobjc itself (the core may be loaded without RTLD_GLOBAL, so the
 * global scope is not enough); null when it is missing.
 */
void *ZNRt_RuntimeSymbol(const char *name);

/* The class of that name, without autoload; Nil when there is none. */
Class ZNRt_LookUpClass(const char *name);

/*
 * Whether `pointer` is a class or metaclass in the runtime's class table.
 * Never dereferences `pointer`: safe for any word.
 */
int ZNRt_IsKnownClass(const void *pointer);

/*
 * Whether an isa word is what GNUstep leaves in a freed object: 0xdeadface,
 * or the NSZombie class when zombies are enabled.
 */
int ZNRt_IsFreedMarker(const void *isa);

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
