/*
 * Private interface of objects as Tcl values: the command table, object
 * words as commands, the identity ring, the releases a value owes, pools,
 * string forms, the value types and the utility commands.
 */
#ifndef KELTCL_KELTCLVALUESPRIVATE_H
#define KELTCL_KELTCLVALUESPRIVATE_H

#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNId.h>
#include <objc/runtime.h>

ZN_BEGIN_DECLS

/* ---- Command table ---- */

/* One row of KelTcl_Commands; a row with a null name ends the table. */
typedef struct KelTclCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
    long exported; /* read as one byte */
} KelTclCommand;

/* The commands of ::keltcl, created (and exported when flagged) in this order. */
ZN_EXPORT extern const KelTclCommand KelTcl_Commands[];

/* ---- Installation into an interpreter ---- */

/* The deallocation observer of the identity tables. */
void KelTcl_ObjectDeallocated(id object);
/* Takes a deallocated object out of the calling thread's identity table (its state is
   `thread`); its values name "illegal object". */
void KelTclObject_ForgetDeallocated(struct KelTclThread *thread, id object);
/* A new canonical value of nil, one reference counted (each thread has one). */
Tcl_Obj *KelTclObject_NewNilValue(void);

/* ---- Object words as commands ---- */

/*
 * Makes the word (an object value with its text, found by the unknown
 * handler) a command of the interpreter's global namespace that sends
 * messages to the object of each word it is called by, when no command has
 * the name and the text is a simple command name.
 */
void KelTclObjCommand_Make(Tcl_Interp *interp, Tcl_Obj *word);
/*
 * A canonical value goes (in the calling thread's state), or an object was
 * deallocated: the commands made for it go at the next send of the thread.
 */
void KelTclObjCommand_CanonicalGone(struct KelTclThread *thread, Tcl_Obj *canonical);
void KelTclObjCommand_ObjectGone(struct KelTclThread *thread, id object);
/* Deletes the commands whose canonical value went (a safe point). */
void KelTclObjCommand_DeleteGone(void);

/* ---- Re-attaching objects after Tcl changed a value's type ---- */

/*
 * Tcl frees an object value's internal representation when the value is
 * used as a command word or read as a list or a string.  The free procedure
 * hands (value, canonical value) to the thread's entries, which hold both
 * while the value lives; the lookups find the entry again and re-attach the
 * object to the same Tcl_Obj.
 */
void KelTclRing_Put(Tcl_Obj *value, Tcl_Obj *canonical);
/* Re-attaches the object when an entry has the value; its canonical value or null. */
Tcl_Obj *KelTclRing_Reattach(Tcl_Obj *value);
/* The canonical value an entry keeps for the value, leaving the value as it is; or null. */
Tcl_Obj *KelTclRing_Peek(Tcl_Obj *value);
/* Drops every entry of the thread (their references go). */
void KelTclRing_Clear(void);

/* ---- The release a canonical value owes its object ---- */

/* The calling thread's state of the bridge (KelTclThreads.h). */
struct KelTclThread;

/* KelTclRing_Peek with the calling thread's state at hand (or null). */
Tcl_Obj *KelTclRing_PeekIn(KelTclThread *thread, Tcl_Obj *value);
/*
 * A safe point of the releases: the ring's entries that alone hold their
 * values since the last safe point go, with the entries' references to
 * their canonical values; with `all` (idle time) also those of the table.
 */
void KelTclRing_SafePoint(KelTclThread *thread, bool all);
/* Whether commands wait for KelTclObjCommand_DeleteGone in the calling thread's state (or null). */
bool KelTclObjCommand_AnyGone(KelTclThread *thread);

/*
 * Queues the object's release for the thread's next safe point (the start
 * of a message send, the end of a Tcl method called from Objective-C, Tcl's
 * idle time, or KelTcl_RunPendingReleases); an exception of the release
 * becomes a warning.
 */
void KelTclRelease_Object(struct KelTclThread *thread, id object);
/*
 * A safe point at the end of a send of the interpreter; `pooled`: the
 * send's pool is still open and takes what the releases autorelease.
 */
void KelTclRelease_CommandStart(Tcl_Interp *interp, int pooled);
/* KelTclRelease_CommandStart with the calling thread's state at hand. */
void KelTclRelease_CommandStartIn(struct KelTclThread *thread, Tcl_Interp *interp, int pooled);
/* A safe point unless Tcl code runs on the thread (after a method call). */
void KelTclRelease_SafePoint(void);
/* The same with the calling thread's state at hand. */
void KelTclRelease_SafePointIn(struct KelTclThread *thread);
/* True when a release of the object was waiting: it is taken back (a new canonical value keeps its retain). */
int KelTclRelease_TakePending(struct KelTclThread *thread, id object);
/* Whether the bridge is releasing the object (its new values hold no retain). */
int KelTclRelease_Running(struct KelTclThread *thread, id object);
/* Notes a canonical value made without a retain while its object is released. */
void KelTclRelease_AddUnowned(Tcl_Obj *canonical);
/* True, and forgotten, for a canonical value that holds no retain. */
int KelTclRelease_TakeUnowned(struct KelTclThread *thread, Tcl_Obj *canonical);
/*
 * Keeps a canonical value just handed out (one reference of its own) until
 * a safe point finds that nothing else holds it, so that the next result
 * of the same object soon after is the same value, made once.  The value
 * then goes at that safe point, and the release it owes its object runs
 * there: where it would have run had the value gone when Tcl let it go.
 */
void KelTclRelease_Keep(struct KelTclThread *thread, Tcl_Obj *canonical);
/* A kept value handed out again: its keeping starts anew. */
void KelTclRelease_Touch(struct KelTclThread *thread, Tcl_Obj *canonical);
/*
 * Forgets a kept value that is no canonical value any more (its type
 * changed, and the ring of type changes holds it now): its reference goes
 * without freeing it, as another one holds it.
 */
void KelTclRelease_Unkeep(struct KelTclThread *thread, Tcl_Obj *value);
/*
 * Twins lent lately.  A twin a lend made is kept (one reference of its
 * own) while its canonical value is held elsewhere too; the next lend of
 * that canonical value that finds nothing else holding the twin hands it
 * out again, its text made anew, instead of a new one.  A safe point lets
 * a kept twin go once something else holds it (it is an ordinary value
 * then) or once it alone holds its canonical value (which then goes, with
 * its release, at that safe point as it would have gone without the twin).
 */
Tcl_Obj *KelTclRelease_ReuseTwin(struct KelTclThread *thread, Tcl_Obj *canonical);
void KelTclRelease_KeepTwin(struct KelTclThread *thread, Tcl_Obj *twin);
/* Lets every kept value go (the thread's end). */
void KelTclRelease_DropKept(struct KelTclThread *thread);
/* The interpreter's state is kept around releases while it runs a command. */
void KelTclRelease_WatchInterp(Tcl_Interp *interp);
/* Nonzero: releases wait even at safe points, until as many calls with 0. */
void KelTclRelease_Hold(int on);
/*
 * Called before Objective-C runs Tcl code or changes an interpreter (a Tcl
 * method, the interpreter object's evaluations and variables): inside a
 * drain of releases, the states of the interpreters in the middle of a
 * command are kept from here to the drain's end.
 */
void KelTclRelease_BeforeScript(void);
/* The same with the calling thread's state at hand. */
void KelTclRelease_BeforeScriptIn(struct KelTclThread *thread);

/* ---- The bridge's autorelease pools ---- */

/* Releases a pool; a release that raises in it is a warning, the rest is emptied still. */
void KelTcl_ReleasePool(id pool);

/* ---- String forms ---- */

/*
 * The object's -tclDescription (UTF-8) appended to `out`, a script one run
 * on an evaluation stack of its own: 0 when it answered; 1 when it raised
 * or could not run, with the "???" text in `out`; -1 when the object's
 * string form is being made already on this thread, or no describer of its
 * interpreter is free (the caller shows the plain name).
 */
int KelTcl_TclDescription(id object, ZNDStr *out);
/* The hidden command that runs a description inside its coroutine. */
int KelTcl_DescribeObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* Makes the interpreter's first describer coroutine (after the commands exist). */
int KelTcl_InstallDescriber(Tcl_Interp *interp);

/* The id word of a canonical value; ZNID_FAILED once the object was freed. */
static inline id KelTclObject_CanonicalId(Tcl_Obj *canonical) {
    return (id)canonical->internalRep.twoPtrValue.ptr1;
}

/* Whether a twin is a class or metaclass (not nil, not a marker). */
static inline int KelTcl_TwinIsClass(Tcl_Obj *twin) {
    id object = KelTclObject_CanonicalId(twin);
    return object && !((uintptr_t)object & 3) && object != ZNID_FAILED &&
           class_isMetaClass(object_getClass(object));
}
/*
 * For a value whose twin is a class: the twin while the value's text still
 * names that class (always, while no class was ever renamed, redefined or
 * removed), else the twin of what the text names now (attached to the
 * value), or null when it names nothing.
 */
Tcl_Obj *KelTcl_CheckClassTwin(Tcl_Obj *value, Tcl_Obj *twin);
/*
 * Whether `value` is a word of a live object (not nil, not a class) that a
 * new value of the object would equal in text and meaning.
 */
int KelTclObject_IsCurrentWord(Tcl_Obj *value);
/*
 * Whether `value`, of any type, is the plain word of the live object (not
 * nil, not a class), as a new value of it would read: for the word a send
 * already resolved to `object`.
 */
int KelTclObject_IsWordOf(Tcl_Obj *value, id object);
/* "illegal object" / "illegal id" for a marker, else null. */
const char *KelTclObject_MarkerText(id object);

/* ---- Canonical values handed out as they are ---- */

/*
 * Inside a lending scope, a value of an object with a plain word is its
 * canonical value itself (no second Tcl_Obj, and its text is made once),
 * with one reference that the scope holds until it ends; everywhere else,
 * and for other objects, KelTcl_NewObjFromId.  A scope ends only after its
 * caller counted what it keeps: values an enclosing scope is still
 * converting stay counted, whatever scripts run meanwhile.
 */
Tcl_Obj *KelTcl_LendObjFromId(id object, ZNDStr *err);
/* Opens a scope on the calling thread's state: its mark, to end it with. */
size_t KelTclLend_Begin(struct KelTclThread *thread, bool *previous);
/* Ends the scope: the references it holds go; the flag is what it was. */
void KelTclLend_End(struct KelTclThread *thread, size_t mark, bool previous);

/* ---- C datum values ("KelTclCFun") ---- */

ZN_EXPORT extern const Tcl_ObjType KelTclCFunType;

/* ---- Selector values ("KelTclSelector") ---- */

ZN_EXPORT extern const Tcl_ObjType KelTclSelectorType;

/* ---- Commands ---- */

int KelTcl_LookupObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AtObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AtAtObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_StarObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_StarStarObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AtArrObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AtDictObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ForeachObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ReprObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ZnObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_OrdObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ChrObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_RemObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#ifdef __cplusplus
/* A lending scope for the length of a C++ scope. */
struct KelTclLendScope {
    struct KelTclThread *thread;
    bool previous = false;
    size_t mark;
    /* A null state opens no scope. */
    explicit KelTclLendScope(struct KelTclThread *t)
        : thread(t), mark(t ? KelTclLend_Begin(t, &previous) : 0) {}
    ~KelTclLendScope() { end(); }
    /* Ends it early (once the caller holds what it keeps). */
    void end() {
        if (thread)
            KelTclLend_End(thread, mark, previous);
        thread = nullptr;
    }
    KelTclLendScope(const KelTclLendScope &) = delete;
    KelTclLendScope &operator=(const KelTclLendScope &) = delete;
};

/* Releases wait for the length of a scope. */
struct KelTclReleaseHold {
    KelTclReleaseHold() { KelTclRelease_Hold(1); }
    ~KelTclReleaseHold() { KelTclRelease_Hold(0); }
    KelTclReleaseHold(const KelTclReleaseHold &) = delete;
    KelTclReleaseHold &operator=(const KelTclReleaseHold &) = delete;
};
#endif

ZN_BEGIN_DECLS

/*
 * The wrapper table of ZNTclObject (Tcl_Obj -> its one wrapper).
 * KelTcl_WrapperForTclValue: nil for NULL, the twin's object, the table's
 * wrapper, else ZNID_FAILED with "not an KelTcl object".
 * KelTcl_ObjectForTclValue: nil for NULL, the twin's object, the existing
 * or a new wrapper.
 */
id KelTcl_WrapperForTclValue(Tcl_Obj *value, ZNDStr *err);
id KelTcl_ObjectForTclValue(Tcl_Obj *value, ZNDStr *err);
void KelTcl_ForgetWrapper(id wrapper);

ZN_END_DECLS

#ifdef __cplusplus
struct KelTclRing;
struct KelTclReleases;
struct KelTclDescriptions;
struct KelTclObjCommands;
// Free the parts of a thread's state, when the state goes.
void KelTclRing_Free(KelTclRing *ring);
void KelTclReleases_Free(KelTclReleases *releases);
void KelTclDescriptions_Free(KelTclDescriptions *descriptions);
void KelTclObjCommands_Free(KelTclObjCommands *commands);
#endif

#endif
