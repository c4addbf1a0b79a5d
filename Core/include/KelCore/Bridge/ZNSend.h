/*
 * The send engine and incoming calls of script methods.
 *
 * Outgoing: every bridge's message sends and C-function calls go through
 * ZNSend_FindMethod and ZNSend_Call, which lay the arguments out in an
 * argument frame by the signature's offsets, call through libffi (the
 * implementation found with objc_msg_lookup or objc_msg_lookup_super, a
 * given implementation, or the function) and convert the result back.
 *
 * Incoming: each method a script defines gets its own libffi closure as
 * implementation.  The closure lays the call's arguments out as an argument
 * frame, finds the defining class (the ancestor of the receiver's class at
 * the depth the method was installed for) and calls the language's
 * trampoline entry of that depth (ZNTrampolineFunc), which is the bridge's
 * dispatch; the dispatch hands the work to ZNMethod_CallScript and raises
 * the exception it names on failure.  The closure returns the value the
 * dispatch left in the thread's return buffer.
 *
 * Argument frame: a 16-byte header followed by the argument area.  Word 0
 * of the header points at the argument area, where each argument lies at
 * its signature offset (ZNSig_FirstArg, ZNSig_NextArg); in outgoing frames
 * word 1 points at the area that receives the result.
 */
#ifndef KELCORE_ZNSEND_H
#define KELCORE_ZNSEND_H

#include <objc/message.h>
#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNThread.h>

ZN_BEGIN_DECLS

/*
 * A method description: the runtime's method entry (a ZNMethodDesc * may be
 * passed where a Method is taken) and one more word.  For a C function the
 * first three words hold its name (a C string, or null), its signature and
 * its address.
 */
typedef struct ZNMethodDesc {
    SEL selector;
    const char *types;
    IMP imp;
    intptr_t synthesized; /* 1: built for a message the class forwards */
} ZNMethodDesc;

/* Super target: lookup starts at `super_class`; the receiver is `self`. */
typedef struct objc_super ZNSuperTarget;

/* Send modes. */
#define ZNSEND_PLAIN 0    /* a message to the receiver */
#define ZNSEND_SUPER 1    /* a message to a super target */
#define ZNSEND_EX 2       /* the description's implementation, with a super target */
#define ZNSEND_FUNCTION 3 /* the C function of the description */

/*
 * Finds the method `selector` for `receiver`.  With *cls set, lookup starts
 * there (a non-nil receiver must be a kind of it); else at the receiver's
 * class, which is written to *cls.  With a nonzero *index (outRecord must
 * be given) the method is taken from the class's method list at that index
 * or a later one (a negative index counts from the end and is written
 * back).  With outRecord, *cls becomes the class that owns the
 * implementation, *outRecord its script record (or null) and *index that
 * record's list index.  A class that forwards the message gets a
 * synthesized description from -methodSignatureForSelector: (or from
 * -descriptionForMethod: when it answers -respondsToSelector: only).
 * Returns `buffer`, filled, or null with the message appended to `err`.
 */
ZN_EXPORT ZNMethodDesc *ZNSend_FindMethod(id receiver, Class *cls, SEL selector, int *index,
                                          ZNMethodDesc *buffer, ZNMethodRecord **outRecord,
                                          ZNDStr *err);

/*
 * ZNSend_FindMethod for a selector given by its name, into *outSel (null
 * while the name has none).  A name the runtime has no selector for is
 * registered only when the class where lookup starts may still take such a
 * message (forwarding or method resolution of its own): no method can have
 * it otherwise, and the failure reads as for any missing method.
 */
ZN_EXPORT ZNMethodDesc *ZNSend_FindMethodNamed(id receiver, Class *cls, const char *name,
                                               SEL *outSel, int *index, ZNMethodDesc *buffer,
                                               ZNMethodRecord **outRecord, ZNDStr *err);

/*
 * Sends a message (modes 0 to 2) or calls a C function (mode 3).  `target`
 * is the receiver (mode 0), a ZNSuperTarget * (modes 1 and 2) or unused.
 * For modes 0 to 2, values[0] and values[1] stand for the receiver and the
 * selector and are not converted; for mode 3 the values are the C arguments.
 * Arguments are stored with ZNCValue_Store and `argFlags`; the result is
 * fetched into *(void **)outResult with `resultFlags` | ZNCONV_PROMOTED;
 * with the option BadObjectCheck on, an object or class result that fails
 * ZNId_Check is refused ("%s (object at 0x%lx)") before it is converted.
 * Returns 0; or 1 with a message appended to `err`; or 1 with `err`
 * untouched and the callee's exception (autoreleased) in *outException.
 * A nil receiver gives nil without a call.
 */
ZN_EXPORT int ZNSend_Call(ZNDStr *err, ZNLang *lang, int mode, void *target, ZNMethodDesc *desc,
                          int count, void **values, void *outResult, id *outException,
                          unsigned long argFlags, unsigned long resultFlags);

/* ---- The cached find and the autorelease-pool rule ---- */

/*
 * Method descriptions of plain sends are kept per thread (in a slot of the
 * thread's record, freed with it), keyed by the receiver's class and the
 * selector.  An entry is used only while objc_msg_lookup still gives its
 * implementation, so added, replaced and removed methods are seen at once.
 */
typedef struct ZNSendCacheEntry ZNSendCacheEntry;

/*
 * The implementation a plain send of `selector` to `receiver` runs now, or
 * null when its class lacks the method.  Checking a cached method with it
 * never goes through the runtime's forwarding, which asks the receiver for a
 * signature and may run script code or raise.
 */
ZN_EXPORT IMP ZNSend_CurrentImp(id receiver, SEL selector);

/*
 * The cached description of a plain send of `selector` to `receiver`
 * (copied into `buffer`, its entry into *outEntry), or null when the cache
 * has none.  With `recordFree` only a method known to have no script
 * record and to be no script's closure is taken: a send that needs the
 * method's record looks it up on a miss.
 */
ZN_EXPORT ZNMethodDesc *ZNSend_CachedMethod(id receiver, SEL selector, int recordFree,
                                            ZNMethodDesc *buffer, ZNSendCacheEntry **outEntry);

/*
 * Keeps what ZNSend_FindMethod found for a plain send of `selector` to
 * `receiver`.  `recordLookedUp` says the find was given outRecord, and
 * `record` is what it gave.  Returns the entry, or null for a description
 * that is not kept (synthesized, or not what the runtime dispatches to).
 */
ZN_EXPORT ZNSendCacheEntry *ZNSend_CacheMethod(id receiver, SEL selector, const ZNMethodDesc *desc,
                                               int recordLookedUp, ZNMethodRecord *record);

/*
 * ZNSend_FindMethod for a plain send that needs no record, through the
 * cache: the two calls above around it.  *outEntry is the entry (or null).
 */
ZN_EXPORT ZNMethodDesc *ZNSend_FindCached(id receiver, SEL selector, ZNMethodDesc *buffer,
                                          ZNSendCacheEntry **outEntry, ZNDStr *err);

/*
 * The autorelease pool of one send.  Objects a method autoreleases go with
 * its send, but a pool costs as much as the rest of a short send, so:
 * - a send to an autorelease pool or its class has none (the pools a script
 *   makes and releases nest with the script's own);
 * - a plain send through the cache whose last send inside a pool
 *   autoreleased nothing (its argument conversions and its method alike)
 *   goes without one; such a send is checked inside a pool again after a
 *   fixed number of sends without (what a method autoreleases may change
 *   with its data and arguments), and any send of it that autoreleases or
 *   fails at a check brings the pool back for the sends after it; one
 *   found autoreleasing at such a check, or failing without a pool (its
 *   exception goes to the pool outside), keeps its pool while its cache
 *   entry holds the method, and a thread that has had a number of such
 *   failures makes no send quiet again;
 * - every other send has its own pool.
 * What a send without a pool autoreleases goes with the next pool out.
 * What the script can still reach is kept, whatever the rule gives:
 * - while a script method that Objective-C called runs, or while a pool
 *   the script made (sent +new or -init to the pool class) is the thread's
 *   current pool, a send has no pool or place of its own: what it
 *   autoreleases stays until that method's caller or that pool ends;
 * - an object a send stores through a pointer argument (id *, or a pointer
 *   to a structure or array holding objects; not const) is retained for
 *   the script before the send's pool goes, and let go once a later send
 *   stores another object in that place, once the block of C data that
 *   holds the place is freed (ZNCData_Release, ZNCData_Reallocate), or
 *   when the thread ends.
 */
typedef struct ZNSendPool {
    id pool;                 /* the send's pool, or nil */
    ZNSendCacheEntry *entry; /* the entry whose rule is checked or kept, or null */
    Class cls;               /* what the entry held when the send began */
    SEL selector;
    void *markPool;          /* with a place in the thread's pool: that pool, else null */
    unsigned markCount;      /* the objects it held when the send began */
    int toPool;              /* a send to a pool or the pool class */
    void *poolBefore;        /* for such a send: the thread's current pool when it began */
    ZNThreadPoolPlace place; /* private: with a place, where the thread's pools were found */
} ZNSendPool;

/*
 * Begins the pool of a send to `receiver`; `entry` is the send's cache
 * entry, or null when it has none (sends other than plain ones always have
 * a pool, except to pools).  Call ZNSend_PoolEnd once the send's result has
 * been taken.
 */
ZN_EXPORT void ZNSend_PoolBegin(ZNSendPool *pool, id receiver, ZNSendCacheEntry *entry);
/*
 * ZNSend_PoolBegin for a caller that releases what ZNSend_PoolEnd returns
 * as soon as it returns it.  A cached send that needs a pool, on a thread
 * that has one, takes a place in the thread's current pool instead of a
 * pool of its own; ZNSend_PoolEnd then lets go of what the send added
 * after that place (pools it left open first, as releasing a pool of its
 * own would) and returns nil.
 */
ZN_EXPORT void ZNSend_PoolBeginMarked(ZNSendPool *pool, id receiver, ZNSendCacheEntry *entry);
/*
 * Notes whether the send autoreleased anything (when it had a pool and its
 * entry still holds the same method) and returns the pool for the caller
 * to release (nil when the send had none).
 */
ZN_EXPORT id ZNSend_PoolEnd(ZNSendPool *pool, int failed);

/*
 * Releases an autorelease pool of the calling thread (a send's, or any).
 * An exception a -release or -dealloc raises while the pool empties is
 * reported as a warning ("Exception while an autorelease pool was emptied:
 * <name>: <reason>") and the emptying goes on with the objects after it,
 * so that the pool goes and never raises.  Returns the number of
 * exceptions.  ZNSend_EmptyPool does the same for -emptyPool, which keeps
 * the pool (its inner pools go with their objects).
 */
ZN_EXPORT int ZNSend_ReleasePool(id pool);
ZN_EXPORT int ZNSend_EmptyPool(id pool);
/*
 * The number of objects `pool` holds (those autoreleased into it, not yet
 * released), asked without a message.  ZNSend_PoolCountAddress gives the
 * word that counts them, for a caller that checks a pool of its own at
 * every send (valid while the pool lives; null when this Foundation keeps
 * no such word: ask ZNSend_PoolObjectCount then).
 */
ZN_EXPORT long ZNSend_PoolObjectCount(id pool);
ZN_EXPORT const unsigned *ZNSend_PoolCountAddress(id pool);

/*
 * ZNSend_Call of a plain send whose description `desc` came from the cache
 * entry `entry` (ZNSend_CachedMethod, ZNSend_FindCached, ZNSend_CacheMethod):
 * what a send through the entry learnt of the method's signature is used
 * while the entry still holds that method.  A null entry is ZNSend_Call.
 */
ZN_EXPORT int ZNSend_CallEntry(ZNDStr *err, ZNLang *lang, ZNSendCacheEntry *entry, id receiver,
                               ZNMethodDesc *desc, int count, void **values, void *outResult,
                               id *outException, unsigned long argFlags, unsigned long resultFlags);

/*
 * A plain send through the cached path, as a bridge makes one: the cached
 * find, then ZNSend_Call (whose arguments these are) inside the pool the
 * rule gives, with the language's send steps (ZNLang.sendSteps) around
 * the call.  An exception in *outException stays valid after the pool;
 * with outException null it goes with the send's pool (for a bridge whose
 * after step took it).  The pool itself is released with
 * ZNSend_ReleasePool.
 */
ZN_EXPORT int ZNSend_CallCached(ZNDStr *err, ZNLang *lang, id receiver, SEL selector, int count,
                                void **values, void *outResult, id *outException,
                                unsigned long argFlags, unsigned long resultFlags);

/*
 * What a language's send steps (ZNSendSteps, Bridge/ZNLang.h) are shown
 * of a send through ZNSend_CallCached or ZNSend_CallSuper: the entry's
 * own words first; the method and the pool from `before` on; the call's
 * outcome in `after`.  `word` is the bridge's: null until a step sets it
 * (or what the bridge gave ZNSend_CallStaged or ZNSend_CallSuperStaged),
 * then kept for the steps after.
 */
typedef struct ZNSendStage {
    ZNLang *lang;
    ZNThreadState *thread; /* the sending thread's record (ZNThread_State()) */
    id receiver;
    SEL selector;
    Class cls; /* super or ex: where the look-up starts; Nil for a plain send */
    int index; /* ex: the list index; 0 for super and plain sends */
    int count;
    void **values;
    void *outResult;
    const ZNMethodDesc *desc; /* before, after: the method called */
    const ZNSendPool *pool;   /* before, after: the send's pool, begun */
    int failed;               /* after: the call's result */
    id exception;             /* after: the callee's exception, or nil */
    void *word;
} ZNSendStage;

/*
 * ZNSend_CallCached with the stage its steps see filled by the bridge:
 * lang, thread (the sending thread's record), receiver, selector, count,
 * values, outResult and word (the bridge's own words of the send, which
 * its steps then find from the first), with cls Nil and index 0; the entry
 * fills the rest.  For a bridge that has the record and its words at hand.
 */
ZN_EXPORT int ZNSend_CallStaged(ZNDStr *err, ZNSendStage *stage, id *outException,
                                unsigned long argFlags, unsigned long resultFlags);

/*
 * Whether what is autoreleased now stays for the script: a script method
 * that Objective-C called is running, or the thread's current pool is one
 * the script made (a send then has no pool or place of its own).  A
 * bridge's own work that lets objects go keeps no pool of its own then
 * either.
 */
ZN_EXPORT int ZNSend_KeepsForScript(void);

/* Whether `receiver` is an autorelease pool or a class of pools. */
ZN_EXPORT int ZNSend_IsPoolReceiver(id receiver);

/*
 * The two words of a language table's send hooks (ZNLang.sendHooks), when set, are
 * called before each send with its arguments; 0 lets the send go on, 2
 * ends it as a success, any other value ends it with that result.
 */
typedef int (*ZNSendHookFunc)(ZNDStr *err, int mode, void *target, ZNMethodDesc *desc, int count,
                              void **values, void *outResult, ZNLang *lang);

/*
 * The send interceptor sees each send after its frame is built (frame
 * size rounded up to 8); a nonzero result ends the send as for the hooks.
 */
typedef int (*ZNSendInterceptor)(ZNDStr *err, ZNLang *lang, int mode, void *target,
                                 ZNMethodDesc *desc, int count, void **values, void *frame,
                                 long frameSize, void *outResult);
ZN_EXPORT extern ZNSendInterceptor ZNSendInterceptorFunction; /* null by default */
ZN_EXPORT void ZNSend_SetInterceptor(ZNSendInterceptor interceptor);
ZN_EXPORT ZNSendInterceptor ZNSend_Interceptor(void);

/* ---- Incoming calls ---- */

/*
 * A language's trampoline entry k: called by the closure of every script
 * method installed at depth k with the receiver, the defining class, the
 * selector and the argument frame; returns the return buffer (null gives
 * the caller a zero result).  Bridges store their entries in the
 * language table's trampoline array.
 */
typedef void *(*ZNTrampolineFunc)(id receiver, Class definingClass, SEL selector, void *frame);

/*
 * Runs a script method body: (the bridge's name word and body word, error
 * string, argument count, value slots, result slot) -> 0, or 1 with a
 * message in the error string.
 */
typedef int (*ZNScriptCallFunc)(void *name, void *body, ZNDStr *err, int count, void **valueSlots,
                                void **resultSlot);

/*
 * Converts the arguments of an incoming call into script values (slot i
 * receives argument i; the receiver and the selector first; every slot
 * starts null, except that the bridge may put its own value of the receiver
 * or the selector in slot 0 or 1, which is then used as it is), calls `call`
 * with `name` and `body`, and stores the body's result (*resultSlot; null: no
 * value) as the method's return type in the calling thread's return
 * buffer.  `count` 0 takes the count from the signature.  Returns the
 * buffer, or null with *outExceptionName set to ZNTypeConversionException
 * (a conversion failed) or ZNKelSysException (the body failed) and the
 * message in `err`.  For a structure, union or array of more than 8 bytes
 * the buffer's first word holds the address of the value.
 */
ZN_EXPORT void *ZNMethod_CallScript(void *name, void *body, ZNDStr *err, ZNLang *lang,
                                    ZNScriptCallFunc call, id *outExceptionName, int count,
                                    void **valueSlots, void **resultSlot, id receiver,
                                    Method method, void *frame);

/*
 * Whether `imp` is the closure of a script method: 1 with its language
 * table, depth and record (each out pointer may be null), else 0.  The
 * record is null once it has been freed.
 */
ZN_EXPORT int ZNClosure_Info(IMP imp, ZNLang **lang, int *depth, ZNMethodRecord **record);

ZN_END_DECLS

#endif
