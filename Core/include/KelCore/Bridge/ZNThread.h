/*
 * Per-thread state and temporary memory.
 *
 * Every thread that uses the core has one record, found by the thread's
 * identifier.  A record is released when its use count falls to 0, when
 * another thread releases it (ZNThread_DetachThread), or when its thread
 * ends, whatever its use count (the main thread's lasts for the process;
 * a thread ending once the process has begun to exit leaves its record).
 * At a thread's end the release runs among the C library's thread-exit
 * destructors, after the thread's C++ thread-local objects are destroyed:
 * what a thread does on its way out before that (Tcl_FinalizeThread, the
 * exit notification of +[NSThread exit]) still finds its record, and a
 * record made again by a later destructor is released in turn.
 * Temporary C memory comes from three allocators: autoreleased
 * buffers, per-call arenas freed as a whole, and a cyclic pool per thread
 * whose blocks are reused after 32 further cyclic allocations.
 *
 * The allocators raise NSMallocException when memory cannot be had.
 */
#ifndef KELCORE_ZNTHREAD_H
#define KELCORE_ZNTHREAD_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>

ZN_BEGIN_DECLS

/* An allocation arena: every block it hands out is freed when it is popped. */
typedef struct ZNArena {
    struct ZNArena *previous; /* the next outer arena of the thread */
    int32_t count;            /* blocks in use */
    int32_t capacity;         /* slots of `blocks` */
    void **blocks;
    void *zone; /* NSZone * all of the arena's memory comes from */
} ZNArena;

#define ZNTHREAD_SCRATCH_POINTERS 8
#define ZNTHREAD_BRIDGE_WORDS 8
/* Language tables whose current context word is kept per thread (by serial). */
#define ZNTHREAD_LANG_SLOTS 8

/*
 * Private to the core: where the thread's autorelease-pool variables are,
 * so that a send's place in the current pool need not ask GNUstep for the
 * thread's NSThread.  What it holds is dropped when any NSThread's exit
 * notification is posted (GSUnregisterCurrentThread, +exit, a thread's
 * end), and nothing is kept on a thread from its NSThread's exit
 * notification on while that NSThread is still its current one: the
 * NSThread may be freed then, and the thread given a new one.
 */
typedef struct ZNThreadPoolPlace {
    void *vars;          /* the pool variables, or null */
    unsigned long epoch; /* the exit notifications posted when they were kept */
} ZNThreadPoolPlace;

typedef struct ZNThreadState {
    uintptr_t thread;           /* ZNThread_Self() of the owning thread */
    int32_t useCount;           /* attaches not yet detached */
    struct ZNThreadState *next; /* the global list (private) */
    ZNHashTable blocks;         /* name -> zero-filled block (ZNThread_Block) */
    ZNDStr scratch;
    ZNDStr error;
    ZNArena *arenas;         /* innermost arena, null when none */
    void *returnBuffer;      /* result storage of incoming script calls (in ZNZone_Temp) */
    void *methodFrame;       /* current script-method frame: {receiver, class, ...} */
    int32_t methodListDepth; /* method lists of the class below the running method */
    int32_t superDepth;      /* requested by a super send, reset by the dispatch */
    void *scratchPointers[ZNTHREAD_SCRATCH_POINTERS]; /* malloc'd; freed at release */
    void *bridgeWords[ZNTHREAD_BRIDGE_WORDS];         /* owned by the bridges */
    uint64_t owner;                                   /* private: which thread created the record */
    void *langCurrent[ZNTHREAD_LANG_SLOTS]; /* ZNLang_SetCurrent of this thread, by table serial */
    uintptr_t stackLimit; /* lowest usable stack address; 0 until asked, 1 when unknown */
    int32_t
        ignoredReports; /* warnings being written of a script -release or -dealloc that failed */
    ZNThreadPoolPlace poolPlace; /* private to the core */
} ZNThreadState;

typedef void (*ZNThreadReleaseObserver)(ZNThreadState *record);
typedef void (*ZNThreadSlotDestructor)(ZNThreadState *record, void *value);

/* The calling thread's identifier. */
ZN_EXPORT uintptr_t ZNThread_Self(void);

/* The calling thread's current autorelease pool, or nil: read without a message. */
ZN_EXPORT id ZNThread_CurrentPool(void);
/*
 * Where the calling thread's current pool is kept, for a caller that asks
 * often on one thread to read it there without a call: valid while the
 * thread's NSThread lives (until the thread ends).  Null while the thread
 * has no NSThread, or where the pool cannot be read without a message.
 */
ZN_EXPORT void *const *ZNThread_CurrentPoolWord(void);

/* The calling thread's record, or null when it has none. */
ZN_EXPORT ZNThreadState *ZNThread_Find(void);
/* The calling thread's record, created (use count 1) when missing. */
ZN_EXPORT ZNThreadState *ZNThread_State(void);
/* Creates the calling thread's record (returns 1) or counts one more use of it (returns 0). */
ZN_EXPORT int ZNThread_Attach(void);
/* Counts one use less; returns 1 when that released the record, else 0 (also without a record). */
ZN_EXPORT int ZNThread_Detach(void);
/*
 * Releases the record of the thread `thread` whatever its use count; returns
 * 1, or 0 when that thread has no record.  The thread must not be using its
 * record meanwhile.
 */
ZN_EXPORT int ZNThread_DetachThread(uintptr_t thread);

/*
 * Observers are called, newest first, with each record being released, on
 * the thread that releases it.  Removal drops the newest entry of that
 * function; adding one function twice makes it be called twice.
 */
ZN_EXPORT void ZNThread_AddReleaseObserver(ZNThreadReleaseObserver observer);
ZN_EXPORT void ZNThread_RemoveReleaseObserver(ZNThreadReleaseObserver observer);

/*
 * Slots: words of bridgeWords claimed for per-thread state (by a bridge or
 * by the core), each with a destructor.  When a record is released, after
 * the release observers, the destructor of each claimed slot whose word is
 * set is called with the record and the word, newest slot first, and the
 * word is cleared; a destructor that raises does not stop the release.
 * Slots are handed out from the last word down: words nobody claims stay
 * free for a bridge's own use.  Returns the index of the word; raises
 * NSInternalInconsistencyException when every word is claimed (slots are
 * claimed once per process, each by one unit: the words suffice).
 */
ZN_EXPORT int ZNThread_NewSlot(ZNThreadSlotDestructor destructor);
/* The value of a slot in a record (null when none is set). */
static inline void *ZNThread_SlotValue(ZNThreadState *record, int slot) {
    return record->bridgeWords[slot];
}
/* Sets the value of a slot in a record (its destructor frees it at the release). */
static inline void ZNThread_SetSlotValue(ZNThreadState *record, int slot, void *value) {
    record->bridgeWords[slot] = value;
}

/*
 * The process's exit and the ends of threads.  Once the process has begun
 * to exit, a thread that ends leaves its record (and its slots' values) to
 * the process's end: their release would touch shared state the exit is
 * tearing down.  Any other teardown the exit could overtake, such as a
 * bridge's end of a thread, is bracketed the same way: ZNThread_BeginTeardown
 * returns 0 when the process is exiting (skip the teardown), else 1, to be
 * matched by ZNThread_EndTeardown on the same thread.  The exit waits a
 * bounded time (two seconds) for the teardowns in progress to end.
 */
ZN_EXPORT int ZNThread_BeginTeardown(void);
ZN_EXPORT void ZNThread_EndTeardown(void);
/*
 * Whether the calling thread is ending: its record's release among the
 * thread-exit destructors has begun.  Lasting state made now (a record, an
 * autorelease pool) would outlive what the thread's libraries have ended.
 */
ZN_EXPORT int ZNThread_Ending(void);
/* Whether the process has begun to exit. */
ZN_EXPORT int ZNThread_ProcessExiting(void);

/* The number of records not yet released (for tests of what threads leave behind). */
ZN_EXPORT int ZNThread_RecordCount(void);

/*
 * The calling thread's block named `name`: the existing one whatever `size`
 * says, else a new zero-filled block of `size` bytes when size >= 1, else
 * null.  Null (with an assertion warning) when the thread has no record.
 */
ZN_EXPORT void *ZNThread_Block(const char *name, long size);

/* The receiver and class of the current script-method frame; nil when none. */
ZN_EXPORT id ZNThread_MethodReceiver(void);
ZN_EXPORT Class ZNThread_MethodClass(void);
/* Method lists of the frame's class above the running method's; 0 without a frame. */
ZN_EXPORT int ZNThread_MethodListIndex(void);
/*
 * The current script-method frame of `record` (a thread's record, or null):
 * 1 with its receiver, class and method-list depth (each out pointer may be
 * null), or 0 without a frame.
 */
ZN_EXPORT int ZNThread_MethodFrame(ZNThreadState *record, id *receiver, Class *cls, int *depth);
/*
 * Asks the script method that the next call on the record's thread reaches
 * to run its definition at `depth` (0: the newest); the dispatch of that
 * call reads and clears the request.  A send sets it just before its call
 * and clears it again afterwards.
 */
ZN_EXPORT void ZNThread_SetSuperDepth(ZNThreadState *record, int depth);
/* The request ZNThread_SetSuperDepth left on the record, not yet read; 0 without a record. */
ZN_EXPORT int ZNThread_SuperDepth(ZNThreadState *record);

/*
 * Whether the calling thread's stack has less than `reserve` bytes left
 * below the caller's frame (false when the thread's stack bounds are not
 * known).  `record` is the calling thread's (ZNThread_State()) or null.
 */
ZN_EXPORT int ZNThread_StackLow(ZNThreadState *record, size_t reserve);

/* A flag byte no part of the core reads; the setter returns the previous value. */
ZN_EXPORT extern unsigned char ZNThreadFlag;
ZN_EXPORT unsigned char ZNThreadFlag_Set(unsigned char value);
ZN_EXPORT unsigned char ZNThreadFlag_Get(void);

/* A zero-filled buffer of `length` bytes (at least one) owned by the current autorelease pool. */
ZN_EXPORT void *ZNTemp_Bytes(size_t length);

/* Pushes a new arena for the calling thread; a capacity below 1 becomes 8. */
ZN_EXPORT void ZNArena_Push(int capacity);
/* Frees the calling thread's innermost arena and every block it handed out. */
ZN_EXPORT void ZNArena_Pop(void);

/*
 * A zero-filled block of `length` bytes from the calling thread's innermost
 * arena, or of length + 128 bytes from the cyclic pool when it has none.
 */
ZN_EXPORT void *ZNTemp_Alloc(size_t length);
/*
 * A zero-filled block of length + 128 bytes from the calling thread's
 * cyclic pool; it stays valid until 32 further cyclic allocations have been
 * made on that thread, or the thread ends.
 */
ZN_EXPORT void *ZNTemp_Cyclic(size_t length);

ZN_END_DECLS

#endif
