/*
 * Incoming dispatch: the road of every call of a script method, from its
 * closure to its body, the same for every language.
 *
 * The core's trampoline entries (one per class depth) lead each call to
 * ZNMethod_Dispatch with the method's language table.  The dispatch finds
 * the method and its script record (the closure's own record, or the one
 * of the definition depth a send asked for, ZNThread_SetSuperDepth, which
 * it reads and clears), pushes the method context (ZNMethodContext), makes
 * the bridge's context word the language's current one, converts the
 * arguments and the result (ZNMethod_CallScript) and raises on failure.
 * The bridge gives only its own steps, through a ZNDispatchTable: take the
 * body, make the body's words, run the body, turn its error into an
 * exception, release what it made.
 */
#ifndef KELCORE_ZNDISPATCH_H
#define KELCORE_ZNDISPATCH_H

#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNThread.h>

ZN_BEGIN_DECLS

#define ZNDISPATCH_MAGIC 50101u
/* The layout of ZNDispatchTable, versioned as ZNLang is (ZNLANG_VERSION):
   steps are only ever appended, which keeps the version, and the core
   takes a table of at most its size; an incompatible change raises it. */
#define ZNDISPATCH_VERSION 1u
/* The first three words of every dispatch table a bridge fills. */
#define ZNDISPATCH_HEADER ZNDISPATCH_MAGIC, ZNDISPATCH_VERSION, (uint32_t)sizeof(ZNDispatchTable)
/* The core's trampoline entries: a class of this depth or deeper takes no script methods. */
#define ZNDISPATCH_DEPTHS 32

/*
 * One incoming call, on the dispatch's stack.  The core sets the first
 * group; the bridge's steps set the second and may keep their own state in
 * `words`.  Everything starts zero.
 */
typedef struct ZNIncomingCall {
    ZNLang *lang;
    ZNThreadState *thread; /* the calling thread's record */
    ZNDStr *err;           /* the thread's error text, empty at first */
    id receiver;
    Class definingClass; /* the class the method is defined in */
    SEL selector;
    Method method;
    int depth; /* the definition depth asked for; 0: the newest */

    void *body;     /* the body this call runs, the run's body word */
    void *name;     /* the run's name word (what the bridge names the body by) */
    void *context;  /* the language's current word while the body runs; null leaves it */
    int count;      /* values: self, _cmd and the arguments; left 0, the signature's count */
    void *self;     /* the bridge's own value of the receiver for value 0, or null */
    void *cmd;      /* the bridge's own value of the selector for value 1, or null */
    void **values;  /* the core's `count` value cells; each starts null but 0 and 1 */
    void *result;   /* the body's result (the run's result slot) */
    void *words[4]; /* the bridge's */
} ZNIncomingCall;

/*
 * A bridge's steps of an incoming call.  Every function but `run` may be
 * null.
 */
typedef struct ZNDispatchTable {
    uint32_t magic;   /* ZNDISPATCH_MAGIC */
    uint32_t version; /* ZNDISPATCH_VERSION */
    uint32_t size;    /* sizeof(ZNDispatchTable) */
    /*
     * Called with the registry's lock held (another thread may remove the
     * method once it is dropped) and the record's handle: sets call->body
     * (null: the handle itself) and takes what the call needs to keep it.
     * 0, or 1 with a message in call->err.
     */
    int (*take)(ZNIncomingCall *call, void *handle);
    /*
     * Without the lock: makes the body's words (name, context, count, self,
     * cmd).  0, or 1 with a message in call->err.
     */
    int (*prepare)(ZNIncomingCall *call);
    /* Runs the body (ZNMethod_CallScript's call function). */
    ZNScriptCallFunc run;
    /*
     * The exception a failed call raises, given the exception name
     * ZNMethod_CallScript named; nil raises that name with call->err as
     * reason.  Called before `release`.
     */
    id (*exception)(ZNIncomingCall *call, id name);
    /*
     * Releases what take and prepare made and whatever values the cells and
     * the result still hold; called once on every way out after a
     * successful take, `failed` 1 when the call raises.
     */
    void (*release)(ZNIncomingCall *call, int failed);
} ZNDispatchTable;

/*
 * Makes `table` the bridge's steps of `lang`'s script methods (kept, not
 * copied; an older bridge's shorter table is copied, the steps it did not
 * know null) and the core's trampoline entries the language's.  0, or 1
 * with an assertion warning when the table's magic or run function is
 * missing, or with the language's warning "dispatch table of <name>
 * refused: ..." when its version is not the core's or its size is larger
 * (or too small to hold `run`).
 */
ZN_EXPORT int ZNLang_SetDispatch(ZNLang *lang, const ZNDispatchTable *table);
/* The steps ZNLang_SetDispatch gave `lang`, or null. */
ZN_EXPORT const ZNDispatchTable *ZNLang_Dispatch(ZNLang *lang);

/*
 * The dispatch of one incoming call (what the trampoline entries run):
 * the return buffer of the calling thread, or it raises, after the method
 * context and the current word are given back.  ZNKelSysException with
 * the thread's error text: "unknown method description for %s", "method
 * -[Class sel] has been removed from runtime", "%s method -[Class sel] is
 * not implemented" (the language's name; a record of another language or
 * without body), a failed take or prepare, or a failed body; a conversion
 * failure ZNTypeConversionException; unless the bridge's exception step
 * gives an exception of its own.
 */
ZN_EXPORT void *ZNMethod_Dispatch(ZNLang *lang, id receiver, Class definingClass, SEL selector,
                                  void *frame);

/* Appends "-[Class sel]": '+' for a metaclass, "Nil" without a class. */
ZN_EXPORT void ZNMethod_AppendName(ZNDStr *out, Class cls, SEL selector);
/*
 * Whether one more nested script call would leave the calling thread's
 * stack too short to report a failure and unwind: 1 with "too many nested
 * calls: the thread's stack is nearly exhausted" appended to `err`, else
 * 0.  `thread` is the calling thread's record.
 */
ZN_EXPORT int ZNMethod_StackExhausted(ZNThreadState *thread, ZNDStr *err);

/*
 * A script's -release or -dealloc that fails does not raise (the code that
 * sends them expects no exception): the dispatch reports the failure as a
 * warning, and so may a bridge that handles it itself, between these two
 * calls.  Meanwhile the thread's -release and -dealloc sends to script
 * methods run the implementations those stand in front of, so that the
 * report's own releases cannot fail and report again.
 */
ZN_EXPORT void ZNMethod_IgnoredReportBegin(void);
ZN_EXPORT void ZNMethod_IgnoredReportEnd(void);

ZN_END_DECLS

#ifdef __cplusplus
/* The report scope of ZNMethod_IgnoredReportBegin/End for a C++ block. */
class ZNIgnoredReport {
  public:
    ZNIgnoredReport() { ZNMethod_IgnoredReportBegin(); }
    ~ZNIgnoredReport() { ZNMethod_IgnoredReportEnd(); }
    ZNIgnoredReport(const ZNIgnoredReport &) = delete;
    ZNIgnoredReport &operator=(const ZNIgnoredReport &) = delete;
};
#endif

#endif
