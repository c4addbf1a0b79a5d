/*
 * GNUstep Base's autorelease pools from the inside: a place in the calling
 * thread's current pool, and letting go of what was added after it as a
 * pool made at that place would have.  The pools' instance variables are
 * found by name and type once; when they are not as expected, marks are
 * empty and releasing does nothing.
 */
#ifndef KELCORE_ZNRUNTIMEPOOLS_H
#define KELCORE_ZNRUNTIMEPOOLS_H

#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

typedef struct ZNRtPoolMark {
    void *pool;     /* the current pool, or null */
    unsigned count; /* the objects it held */
} ZNRtPoolMark;

/* Where a thread's pool variables are kept between calls (ZNThreadPoolPlace). */
typedef struct ZNThreadPoolPlace ZNRtPoolPlace;

/*
 * The calling thread's current pool and the number of objects it holds;
 * `place` (or null) keeps where they are for the thread's next calls.
 */
ZNRtPoolMark ZNRt_PoolMark(void);
ZNRtPoolMark ZNRt_PoolMarkIn(ZNRtPoolPlace *place);

/*
 * Whether anything went into the pools since the mark: the marked pool is
 * no longer the current one, or holds more than it did.
 */
int ZNRt_PoolAddedSince(ZNRtPoolMark mark);

/* The calling thread's current pool (nil when it has none), without a message. */
void *ZNRt_CurrentPool(void);

/*
 * The word that holds the calling thread's current pool, to read later on
 * that thread: valid while the thread's NSThread lives, up to its end.
 * Null while the thread has no NSThread, or when the pools' layout is not
 * as expected.
 */
void *const *ZNRt_CurrentPoolWord(void);

/* The pool that `pool` (one of the calling thread's) was made in; null for the outermost. */
void *ZNRt_PoolParent(void *pool);

/* Whether `pool` is the calling thread's current pool or one it was made in. */
int ZNRt_PoolIsOpen(void *pool);

/*
 * Releases the pools made under the marked one since the mark (with what
 * they hold), then the objects autoreleased into the marked pool since,
 * and what releasing them autoreleases.  A -release or -dealloc that raises
 * is a warning and the others go on.  Does nothing when the marked pool is
 * no longer one of the thread's, or holds no more than it did.
 */
void ZNRt_PoolReleaseSince(ZNRtPoolMark mark);
void ZNRt_PoolReleaseSinceIn(ZNRtPoolMark mark, ZNRtPoolPlace *place);

ZN_END_DECLS

#endif
