/*
 * Super and ex sends as every bridge makes them: where their lookup starts
 * (from explicit words, or from the running script method's frame), the
 * checks of that target with the failure texts each language shows, and
 * the send itself.
 *
 * A super send starts its lookup at a given class; an ex send runs the
 * definition of a class's method at a given list index (the one a running
 * script method replaced is the index after its own).
 */
#ifndef KELCORE_ZNSENDSUPER_H
#define KELCORE_ZNSENDSUPER_H

#include <KelCore/Bridge/ZNSend.h>

ZN_BEGIN_DECLS

/* What the resolution of a target found wrong (0: nothing). */
#define ZNSUPER_NO_FRAME 1  /* super or ex outside a script method */
#define ZNSUPER_NIL_CLASS 2 /* no class to start at */
#define ZNSUPER_NOT_KIND 3  /* the receiver is no kind of the class */

/*
 * The wording of the failure texts (the low bits of `how`): each language
 * keeps the one its scripts have always seen.
 *   NAMED: "cannot call super outside method" (ex for ex), "super class is
 *          Nil" (ex), "<receiver's identifier> is not kind of <class>"
 *          (the class as shown, '#' before a metaclass);
 *   CLASS: as NAMED, but "target class is Nil" and the receiver's class
 *          name and the class's own name;
 *   ENTRY: "invoked outside method", "no superclass", "receiver is not a
 *          kind of [meta]class <class>" (the caller puts its entry's name
 *          before them).
 */
#define ZNSUPER_WORDS_NAMED 0
#define ZNSUPER_WORDS_CLASS 1
#define ZNSUPER_WORDS_ENTRY 2
#define ZNSUPER_WORDS_MASK 3
/* A class receiver's lookup starts in the metaclass of a class given. */
#define ZNSUPER_META_START 4

/*
 * The target of super (ex 0) or ex sent from the running script method of
 * the calling thread: its receiver, the class lookup starts at (super: the
 * superclass of the method's class; ex: the method's class) and the index
 * (ex: the definition after the running one; super: 0).  0, or a fault
 * above with its text appended to `err`.
 */
ZN_EXPORT int ZNSend_FrameTarget(int ex, unsigned how, id *outReceiver, Class *outCls,
                                 int *outIndex, ZNDStr *err);

/*
 * Checks the class *cls a super or ex send to `receiver` starts at (with
 * ZNSUPER_META_START in `how` first moved to its metaclass for a class
 * receiver).  0; or ZNSUPER_NOT_KIND with its text appended to `err` when
 * the receiver is no kind of the class.  A nil receiver passes.
 */
ZN_EXPORT int ZNSend_CheckSuperTarget(id receiver, Class *cls, unsigned how, ZNDStr *err);

/*
 * ZNSend_Call of a super (index 0) or ex send whose method `desc` was found
 * by ZNSend_FindMethod from `cls` with `index` (and, for ex, its `record`
 * and that record's list index `depth`): the thread's super depth carries
 * the record's index through the call.  The other arguments are
 * ZNSend_Call's.
 */
ZN_EXPORT int ZNSend_CallFound(ZNDStr *err, ZNLang *lang, id receiver, Class cls, int index,
                               ZNMethodDesc *desc, ZNMethodRecord *record, int depth, int count,
                               void **values, void *outResult, id *outException,
                               unsigned long argFlags, unsigned long resultFlags);

/*
 * A whole super or ex send of `selector` to `receiver` from `cls`: the
 * method found (its record too for ex), then ZNSend_CallFound inside the
 * send's pool, begun in `pool`.  The caller ends the pool with
 * ZNSend_PoolEnd once it has taken the result, whether the send failed or
 * not (a failed find leaves no pool).
 */
ZN_EXPORT int ZNSend_CallSuper(ZNDStr *err, ZNLang *lang, id receiver, Class cls, SEL selector,
                               int index, ZNSendPool *pool, int count, void **values,
                               void *outResult, id *outException, unsigned long argFlags,
                               unsigned long resultFlags);

/*
 * ZNSend_CallSuper with the stage its steps see filled by the bridge, as
 * for ZNSend_CallStaged (Bridge/ZNSend.h) but with cls and index the send's.
 */
ZN_EXPORT int ZNSend_CallSuperStaged(ZNDStr *err, ZNSendStage *stage, ZNSendPool *pool,
                                     id *outException, unsigned long argFlags,
                                     unsigned long resultFlags);

ZN_END_DECLS

#endif
