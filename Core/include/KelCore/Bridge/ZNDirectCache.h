/*
 * The per-thread cache of script methods a bridge runs directly for a plain
 * send (without going through the runtime and back).  Entries are keyed by
 * the bridge's kind, the receiver's class and the selector; each keeps the
 * method's description, the class that owns it, its list index and the
 * bridge's own record of the method (the body).  An entry is answered only
 * while a plain send would still run its implementation and the kind says
 * the body may still run, so replaced, added, removed and forgotten methods
 * are seen by the very next send; an entry that fails either check is
 * dropped.  The cache belongs to the calling thread and goes with its record.
 */
#ifndef KELCORE_ZNDIRECTCACHE_H
#define KELCORE_ZNDIRECTCACHE_H

#include <KelCore/Bridge/ZNSend.h>

ZN_BEGIN_DECLS

/* What a bridge's bodies need: one static instance per bridge. */
typedef struct ZNDirectKind {
    void (*keep)(void *body); /* counts a reference for an entry */
    void (*drop)(void *body); /* lets go of an entry's reference */
    int (*alive)(void *body); /* whether the body may still run (null: always) */
    /* Lets go of what a thread's record still holds when it is freed, maybe
     * on another thread after its own ended; null leaves those references. */
    void (*dropAtRelease)(void *body);
} ZNDirectKind;

typedef struct ZNDirectEntry {
    const ZNDirectKind *kind;
    Class cls;
    SEL selector;
    ZNMethodDesc desc;
    Class owner; /* the class whose method list holds the method */
    int depth;   /* that list's index */
    void *body;  /* counted by the entry */
} ZNDirectEntry;

/*
 * The entry of a plain send of `selector` to `receiver`, or null.  The
 * entry stays the cache's: it may go with the thread's next store or clear,
 * so a caller that keeps the body past those counts its own reference.
 */
ZN_EXPORT const ZNDirectEntry *ZNDirect_Find(const ZNDirectKind *kind, id receiver, SEL selector);

/*
 * Keeps `body` (counted with kind->keep) for plain sends of `selector` to
 * `receiver`, in place of what its slot held.  Returns 1, or 0 when nothing
 * is kept: a synthesized description, or one that is not what a plain send
 * runs now.
 */
ZN_EXPORT int ZNDirect_Store(const ZNDirectKind *kind, id receiver, SEL selector,
                             const ZNMethodDesc *desc, Class owner, int depth, void *body);

/* Drops the calling thread's entries of `kind`. */
ZN_EXPORT void ZNDirect_Clear(const ZNDirectKind *kind);

ZN_END_DECLS

#endif
