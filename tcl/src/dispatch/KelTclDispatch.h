/*
 * Private interface of script methods written in Tcl: method procs, the
 * method slots of the language table, the direct runs of sends and the
 * dispatch that runs them for incoming calls.
 */
#ifndef KELTCL_KELTCLDISPATCH_H
#define KELTCL_KELTCLDISPATCH_H

#include <stdarg.h>
#include <tcl.h>
#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>

ZN_BEGIN_DECLS

/* ---- Method procs ---- */

/*
 * What any thread may read of a method proc: its texts, fixed when the proc
 * is made, counted by the proc and by each thread that copies it.
 */
typedef struct KelTclMethodSource KelTclMethodSource;
/* The types a direct run of the proc reads, worked out once per signature. */
typedef struct KelTclDirectPlan KelTclDirectPlan;

/*
 * The script handle of a Tcl method: a real Tcl procedure in the global
 * namespace, known by its command token.  The record outlives its command
 * while a call runs or while the core still holds the handle.  Only the
 * thread that owns its interpreter touches it, the source and the core's
 * hold (which the core changes under its method lock) apart; another thread
 * that calls the method runs its own copy (`copyOf` set), made from the
 * source in an interpreter of that thread.
 */
typedef struct KelTclMethodProc {
    Tcl_Interp *interp;
    int refCount;           /* 1 for the command, plus one per running call */
    Tcl_Command token;      /* NULL once the command is gone */
    Tcl_Obj *body;          /* the body as written (without any head) */
    Tcl_Obj *name;          /* the command's current simple name */
    const char *nameKey;    /* the command's name text when `name` was checked; NULL: renamed */
    Tcl_Obj *formals;       /* the formal argument list */
    int heldByCore;         /* between the core's retain and release */
    Tcl_Obj *selectorValue; /* _cmd of incoming calls, one reference; made on first call */
    int selectorColons;     /* the colons of that selector */
    SEL selectorSeen;       /* a selector last found to be that value's */
    Tcl_ThreadId owner;     /* the thread of `interp` */
    KelTclMethodSource *source;
    int isCopy;                        /* a thread's copy of another thread's method */
    KelTclDirectPlan *directPlan;      /* null until the first direct run */
    struct KelTclHeadNames *headNames; /* what the head traces; NULL when the body has none */
    Tcl_Command plainToken; /* hidden proc of the body without its head; NULL until needed */
    int plainFailed;        /* that proc could not be made: calls keep the head */
} KelTclMethodProc;

/* Fills the method slots of the language table, once. */
void KelTcl_InitMethodSupport(void);

/*
 * The method proc name into `out` (emptied first): "%s[%s %s]" with the
 * kind, class name and selector ("::" in the selector written ":_:"), and
 * with `unique` a "/%d" suffix when a global command of that name exists.
 * Returns a new string object of it.
 */
Tcl_Obj *KelTcl_MethodProcName(Tcl_Interp *interp, Class cls, const char *selector, int unique,
                               ZNDStr *out);

/* A new method proc, or NULL with the message in the interpreter result. */
KelTclMethodProc *KelTcl_CreateMethodProc(Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *formals,
                                          Tcl_Obj *body);

/* Compile slot: (class, selector, argument names text, types, body text) -> handle or NULL. */
void *KelTcl_CompileMethodSource(Class cls, SEL selector, const char *names, const char *types,
                                 const char *body, ZNDStr *err);

/* The same with the body as a Tcl value. */
KelTclMethodProc *KelTcl_CompileMethodBody(Class cls, SEL selector, const char *names,
                                           Tcl_Obj *body, ZNDStr *err);

/* Decompile slot: appends the body text; 0. */
int KelTcl_DecompileImp(void *handle, ZNDStr *text);

/* Release slot: deletes the method proc's command. */
void KelTcl_DeleteMethodProc(KelTclMethodProc *proc);

/* The release slot's work, on the proc's own thread. */
void KelTcl_ReleaseProcHere(KelTclMethodProc *proc);

/*
 * An interpreter of the calling thread: the one running now, else the
 * default interpreter when this thread owns it, else this thread's own
 * default.  With `make` the default is made when missing.
 */
Tcl_Interp *KelTcl_ThreadInterp(int make);

/* KelTcl_ThreadInterp(1): the interpreter for method bodies and definitions. */
Tcl_Interp *KelTcl_CurrentOrDefaultInterp(void);

/*
 * What the calling thread runs for `proc`, asked with the core's method
 * lock held (while the proc cannot go): on the proc's own thread the proc,
 * counted for the caller; on another thread NULL and (when `outSource` is
 * given) its source, counted, from which KelTcl_MethodProcCopy, without the
 * lock, gives this thread's
 * copy (made on first use; counted; NULL with the message in `err`).  Give
 * a counted proc back with KelTcl_UnrefMethodProc.
 */
KelTclMethodProc *KelTcl_MethodProcForThread(KelTclMethodProc *proc,
                                             KelTclMethodSource **outSource);
KelTclMethodProc *KelTcl_MethodProcCopy(KelTclMethodSource *source, ZNDStr *err);
void KelTcl_UnrefMethodProc(KelTclMethodProc *proc);

/*
 * Runs the method proc with objv[0] its name and then self, _cmd and the
 * arguments; errors carry the "(method ...)" line in their information.
 * `self` is the object objv[1] names: when the head would trace nothing for
 * it, the body runs without the head.
 */
int KelTcl_RunMethodProc(KelTclMethodProc *proc, id self, int objc, Tcl_Obj *const objv[]);

/* The retain, release, compile and decompile slots of the language table. */
void KelTcl_InstallMethodSlots(ZNLang *lang);

/* The command's current simple name as a value held by the record. */
Tcl_Obj *KelTcl_MethodProcCurrentName(KelTclMethodProc *proc);

/* The method proc the handle of a Tcl method record is, or NULL. */
KelTclMethodProc *KelTcl_MethodProcOf(ZNMethodRecord *record);

/* ---- Dispatch ---- */

/*
 * The Tcl method of this thread that a send runs directly, found by the
 * core (ZNDirect_FindMethod) with its body counted in out->body: 0, 1 with
 * the failure in `err`, or -1 when the send goes on through the runtime
 * (direct runs off, or no Tcl method of this thread's).  Plain sends keep
 * what they ran in the thread's cache, whose entries count as long as the
 * runtime still dispatches to their implementation and their method proc
 * was not deleted (a body replaced or removed deletes its proc, on this
 * thread or through the mailbox that sends drain first).
 */
int KelTcl_DirectFind(id receiver, Class cls, int index, SEL selector, struct ZNDirectMethod *out,
                      ZNDStr *err);

/*
 * Runs what KelTcl_DirectFind found for a send, giving its body's count
 * back: the Tcl code with the result or message set in `interp`.
 * values[0] is the receiver word, values[1] the selector slot, then the
 * arguments.
 */
int KelTcl_DirectInvoke(Tcl_Interp *interp, id receiver, Class cls, int index, SEL selector,
                        void *body, struct ZNMethodDesc *desc, int count, void **values,
                        ZNDStr *err);

/* Frees a method proc's plan of direct runs (null: nothing). */
void KelTcl_FreeDirectPlan(KelTclDirectPlan *plan);

/* The body run of the core's dispatch (the table's `run`). */
int KelTcl_InvokeMethodProc(void *nameObj, void *handle, ZNDStr *err, int count, void **valueSlots,
                            void **resultSlot);

/* The language table's warning handler. */
void KelTcl_Warning(const char *format, va_list args);

ZN_END_DECLS

#ifdef __cplusplus
struct KelTclThread;
// Lets go of the methods the cache holds (while the thread can make Tcl calls).
void KelTclDirectCache_Clear(KelTclThread *thread);
#endif

#endif
