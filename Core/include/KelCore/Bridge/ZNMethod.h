/*
 * The method registry and method signatures.
 *
 * Methods that scripts define enter real classes as method lists of the
 * runtime, one list per method batch.  The registry keeps a record per
 * method (selector, signature, script body handle, documentation) and finds
 * records by class and selector, by body handle and by method list, so that
 * methods can be replaced, forgotten and removed with their owner.
 *
 * Signatures are method type encodings with this system's own argument
 * layout: every argument in a slot of its size rounded up to 8 bytes, so
 * "v@:" is "v16@0:8".  Argument frames are laid out by those offsets: a
 * plain offset counts from the stack-argument pointer held in the frame's
 * first word, an offset written with '+' from the frame itself.
 *
 * Selectors are compared and keyed by name.  The registry is guarded by
 * one recursive lock, which every function here takes and which also
 * covers the classes the core creates, renames and removes: scripts on
 * several threads may define and send at once.  A record or its handle
 * found with a lookup stays valid only while the caller holds the lock
 * (ZNMethod_Lock) or otherwise knows no other thread removes it.
 * Signatures may be read on any thread.  Functions that fail
 * return 1 (or null) with the message appended to a caller's ZNDStr; a
 * null error string only loses the message.
 */
#ifndef KELCORE_ZNMETHOD_H
#define KELCORE_ZNMETHOD_H

#include <objc/runtime.h>
#include <KelCore/ZNDStr.h>

ZN_BEGIN_DECLS

struct ZNLang;
typedef struct ZNMethodBatch ZNMethodBatch;
typedef struct ZNMethodRecord ZNMethodRecord;

/* One method a script defined. */
struct ZNMethodRecord {
    SEL selector;
    const char *signature; /* lives for the process */
    char *doc;             /* heap copy, or null */
    void *handle;          /* script body, retained through the language; or 0 */
    char *declared;        /* heap copy of the declared text, "" when none */
    ZNMethodBatch *batch;  /* owning batch */
    ZNMethodRecord *newer; /* same class and selector */
    ZNMethodRecord *older;
    ZNMethodRecord *nextInBatch;
};

/* One method list (and protocol list) the system adds to a class. */
struct ZNMethodBatch {
    Class cls; /* the metaclass for class methods */
    struct ZNLang *lang;
    void *owner;    /* the caller's key; the Tcl bridge passes its interpreter */
    IMP trampoline; /* the language's entry for the class's depth */
    int depth;      /* superclass links above cls */
    int installed;
    void *methodList;        /* the runtime's list, once built; null without methods */
    void *protocols;         /* protocols to adopt (the runtime's list), or null */
    ZNMethodRecord *records; /* newest first */
    ZNMethodBatch *newer;    /* same owner */
    ZNMethodBatch *older;
};

/* ---- Batches and records ---- */

/*
 * A new, empty batch for `cls` (the metaclass for class methods), language
 * table `lang` and owner key `owner`.  Null with an assertion warning for a
 * null class or table.
 */
ZN_EXPORT ZNMethodBatch *ZNMethodBatch_New(Class cls, struct ZNLang *lang, void *owner);
/*
 * Frees a batch that is not installed: its records (releasing their
 * handles), its method and protocol lists and itself.  An installed batch
 * gives an assertion warning and is removed (ZNMethodBatch_Remove).
 */
ZN_EXPORT void ZNMethodBatch_Free(ZNMethodBatch *batch);
/* Appends `protocol` to the protocols the batch's class will adopt. */
ZN_EXPORT void ZNMethodBatch_AddProtocol(ZNMethodBatch *batch, Protocol *protocol);
/*
 * A new record for `selector` with `signature` (kept for the process) and
 * the declared text (copied; null means none), pushed on the batch.  Null
 * with an assertion warning for a null selector, signature or batch, or an
 * installed batch.
 */
ZN_EXPORT ZNMethodRecord *ZNMethod_NewRecord(SEL selector, const char *signature,
                                             const char *declared, ZNMethodBatch *batch);
/* Replaces the documentation with a copy of `text` (null clears it). */
ZN_EXPORT void ZNMethod_SetDoc(ZNMethodRecord *record, const char *text);
/*
 * Binds the script body `handle` (0 unbinds).  The old handle is released
 * through the language and forgotten; the new one is retained through the
 * language and entered in the handle table.  An installed method that had
 * the placeholder implementation gets its body's implementation
 * (the record's closure); any other implementation must already
 * be that one (assertion warning).
 */
ZN_EXPORT void ZNMethod_SetHandle(ZNMethodRecord *record, void *handle);
/*
 * Installs the batch's methods as one new method list of its class (the
 * first list the runtime consults) and adopts its protocols.  A method
 * with a body gets its body's implementation; one without gets the
 * placeholder, which raises NSGenericException "%s method not implemented:
 * Class=%s, selector=%s".  For the Objective-C table ("ObjC") each handle
 * is itself the implementation and the batch and its records are freed
 * at once.  A batch with neither methods nor protocols does nothing.
 * Returns 0, or 1 with the batch freed and nothing installed: "too deep"
 * when the class's depth is not below the language's trampoline count, or
 * "cannot implement -[Class sel] with signature \"%s\": %s" when no
 * closure can implement a method with that signature.  The runtime's
 * entries carry the signatures without element names (Foundation's
 * signature parser cannot read them); the records keep them.
 */
ZN_EXPORT int ZNMethodBatch_Install(ZNMethodBatch *batch, ZNDStr *err);
/*
 * Makes the batch's methods the instance (or, with `classMethods`, the
 * class) method descriptions of `protocol` (an existing list gives an
 * assertion warning and is replaced), chains its protocols in front of
 * those `protocol` adopts, and frees the batch.
 */
ZN_EXPORT void ZNMethodBatch_ToProtocol(ZNMethodBatch *batch, Protocol *protocol, int classMethods);
/*
 * Removes an installed batch: its method list and protocol list leave the
 * class, its records and itself leave the tables, and all are freed.
 */
ZN_EXPORT void ZNMethodBatch_Remove(ZNMethodBatch *batch);

/* ---- Lock ---- */

/* Takes and drops the registry's recursive lock; never hold it while scripts run. */
ZN_EXPORT void ZNMethod_Lock(void);
ZN_EXPORT void ZNMethod_Unlock(void);
/*
 * What a thread does while it waits for the lock (never when it takes the
 * lock at once): `begin` gives up a lock of the script runtime the thread
 * may hold, answering a word for `end` to take it back after the wait, or
 * null when it holds none.  One pair per process (a runtime with a global
 * lock: Python's); null functions wait plainly.
 */
typedef void *(*ZNLockWaitBegin)(void);
typedef void (*ZNLockWaitEnd)(void *word);
ZN_EXPORT void ZNMethod_SetLockWait(ZNLockWaitBegin begin, ZNLockWaitEnd end);

/* ---- Lookup ---- */

/*
 * The newest record for `cls` and `selector`; with `index` > 0 the newest
 * whose method list lies at that index or later among the class's lists.
 * Null when none (a non-class gives an assertion warning).
 */
ZN_EXPORT ZNMethodRecord *ZNMethod_Record(Class cls, SEL selector, int index);
/* The record bound to `handle`, or null. */
ZN_EXPORT ZNMethodRecord *ZNMethod_ForHandle(void *handle);
/* The language table and the class (the metaclass for a class method) of a record's batch; null for none. */
ZN_EXPORT struct ZNLang *ZNMethod_RecordLang(ZNMethodRecord *record);
ZN_EXPORT Class ZNMethod_RecordClass(ZNMethodRecord *record);
/*
 * The first entry for `selector` in the method list of `cls` at index `n`
 * (0: the list the runtime consults first) or in a later one; *outRecord
 * (may be null) gets its record when the system added it, else null.
 * Null when there is none.
 */
ZN_EXPORT Method ZNMethod_FindNth(Class cls, SEL selector, int n, ZNMethodRecord **outRecord);
/* The index of the record's method list among its class's lists; -1 (assertion warning) when absent. */
ZN_EXPORT int ZNMethod_ListIndex(ZNMethodRecord *record);
/*
 * The index of the list of `cls` that holds the entry `method`, with the
 * entry's index in that list in *entryIndex (may be null); -1 when no list
 * of `cls` holds it.
 */
ZN_EXPORT int ZNMethod_Locate(Class cls, Method method, int *entryIndex);
/* The key "<class address in hex>:<selector name>", in a per-thread buffer valid until the next call. */
ZN_EXPORT const char *ZNMethod_Key(Class cls, SEL selector);

/* ---- Removal ---- */

/*
 * Removes the record's method from its class and frees the record; a list
 * left empty leaves the class.  0, or 1 with "could not find method
 * -[Class sel]" ('+' for a metaclass; a private per-object class shows as
 * its superclass unless the Expert option is set).
 */
ZN_EXPORT int ZNMethod_Remove(ZNMethodRecord *record, ZNDStr *err);
/*
 * Removes the newest script-defined method for `selector` from `cls`; with
 * none and `allowCompiled`, the first entry for it in a list the system did
 * not add.  0, or 1 with "no method -[Class sel]" ("no removable method
 * ..." when compiled methods were not allowed) or "%s is not a class object".
 */
ZN_EXPORT int ZNMethod_RemoveSelector(Class cls, SEL selector, int allowCompiled, ZNDStr *err);
/* Removes the batch of an added method list of `cls`; 0, or 1 with "no such ObjC method list in %s". */
ZN_EXPORT int ZNMethod_RemoveList(Class cls, void *methodList, ZNDStr *err);
/*
 * Removes every added list of `cls` whose batch has the language table
 * `lang` and the owner `owner` (0 matches any).  0, or 1 with "%s is not a
 * class object".
 */
ZN_EXPORT int ZNMethod_RemoveLists(Class cls, struct ZNLang *lang, void *owner, ZNDStr *err);
/* Removes every batch of `owner` and forgets the owner. */
ZN_EXPORT void ZNMethod_RemoveOwner(void *owner);
/*
 * Forgets methods of a class or of an object's private per-object class
 * (an object whose class is not private gives an assertion warning).  With
 * `names` (count entries), each selector name, optionally prefixed with '+'
 * (class method) or '-' (instance method, the default), is removed with
 * ZNMethod_RemoveSelector, compiled methods allowed while the option
 * ForgetObjCOk is on; the first failure stops.  With null names, every
 * list of `lang` leaves the metaclass and then the class.  0, or 1 with
 * "cannot forget methods from \"%s\"", "illegal selector \"%.50s\"" or the
 * removal's message.
 */
ZN_EXPORT int ZNMethod_Forget(struct ZNLang *lang, id target, int count, const char *const *names,
                              ZNDStr *err);

/* ---- Selectors ---- */

/*
 * The number of colons of a selector name, or -1 when `text` is none:
 * letters, digits (not first), '_' and ':' only, and a name with colons
 * ends with one.  "@" alone counts as 0.
 */
ZN_EXPORT int ZNSel_CheckName(const char *text);
/* The number of colons in the selector's name (0 for null). */
ZN_EXPORT int ZNSel_ArgCount(SEL selector);
/* The runtime's selector of a name, or null: a new name is not registered. */
ZN_EXPORT SEL ZNSel_Known(const char *name);
/* The first instance or class method for `selector` in the lists of any class, or null. */
ZN_EXPORT Method ZNSel_AnyMethod(SEL selector);

/* ---- Signatures ---- */

/*
 * Builds a signature from `count` types: types[0] the return type, then the
 * arguments.  Each argument is followed by its offset (0, then each earlier
 * offset plus that argument's size rounded up to 8) and the return type by
 * the total (last offset plus last size).  On success appends it to `out`
 * and returns 0; on failure replaces the text of `out` with "arg type
 * cannot be void", "arg type cannot be oneway", "illegal type for arg %d"
 * (the index in `types`; a type `lang` cannot convert, or without a table
 * one that cannot be sized, and "." anywhere but last) or "illegal return
 * type", and returns 1.
 */
ZN_EXPORT int ZNSig_Build(struct ZNLang *lang, int count, const char *const *types, ZNDStr *out);
/*
 * The signature for a list of types (element names and offsets ignored;
 * the list may end at '>'), kept for the process and cached per text.
 * Null on failure, with the message appended to `err`, or without one
 * warned as "cannot get signature for \"%s\": %s".
 */
ZN_EXPORT const char *ZNSig_FromPrototype(const char *text, ZNDStr *err);
/* ZNSig_FromPrototype of the first blank-separated type, "@:" and the other types. */
ZN_EXPORT const char *ZNSig_ForMethod(const char *text, ZNDStr *err);
/*
 * True when `cls` has no instance method for `selector` or its types are
 * the same as `signature` (ZNType_SameTypes); else false with "method
 * signature for -[Class sel] <new> does not match <existing>".
 */
ZN_EXPORT int ZNSig_CheckExisting(Class cls, SEL selector, const char *signature, ZNDStr *err);
/* The number of argument types (self and _cmd included, a trailing "." not); -1 when unreadable. */
ZN_EXPORT int ZNSig_ArgCount(Method method);
/* The frame size of the method in this system's layout; -1 when its types cannot be laid out. */
ZN_EXPORT long ZNSig_FrameSize(Method method);
/*
 * Argument frames in this system's layout (a compiled method's packed
 * offsets are replaced by its rebuilt signature).  FirstArg sets *cursor to
 * the type of the first argument and returns its address; NextArg moves to
 * the next one.  Null at the end (or at a trailing ".") and for null
 * arguments.
 */
ZN_EXPORT void *ZNSig_FirstArg(Method method, void *frame, const char **cursor);
ZN_EXPORT void *ZNSig_NextArg(void *frame, const char **cursor);
/*
 * Appends the method as a prototype encoding: '<', the selector name in
 * double quotes with each ':' written '_', the return type, "self" and the
 * receiver type ('#' when `cls` is a metaclass, else '@'), "_cmd" and ':',
 * then "a0", "a1", ... before the further argument types, and '>'; no
 * offsets.  0, or 1 with a message for a null method.
 */
ZN_EXPORT int ZNSig_Prototype(Class cls, Method method, ZNDStr *out);

ZN_END_DECLS

#ifdef __cplusplus
/* Holds the registry's lock for a scope. */
struct ZNMethodLockGuard {
    ZNMethodLockGuard() { ZNMethod_Lock(); }
    ~ZNMethodLockGuard() { ZNMethod_Unlock(); }
    ZNMethodLockGuard(const ZNMethodLockGuard &) = delete;
    ZNMethodLockGuard &operator=(const ZNMethodLockGuard &) = delete;
};
#endif

#endif
