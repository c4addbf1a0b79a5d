/*
 * The runtime layer's dispatch tables.  gcc's runtime refreshes a class by
 * pointing it at a shared empty table, freeing its old table and building
 * a new one; its lookups read tables without a lock, so a thread that
 * looked a method up a moment before reads freed memory.  Its free list
 * for that case is no help: it only defers while more than one thread
 * started by its own thread functions runs, and it writes its link into
 * the first word of the block it keeps.
 *
 * This layer never frees or replaces a table a class holds.  It keeps each
 * table in the shape the runtime builds (a bucket of the superclass's
 * table wherever the class has no method of its own, a copy owned by the
 * table elsewhere) and writes each entry that changes with one store; a
 * bucket put in or taken out is whole before the store that links it.  A
 * table that must grow gets a larger index, put in before its new
 * capacity.  The old index, and a bucket no table links any more, are kept
 * while another thread may hold them (ZNRt_Retire).  Readers therefore see
 * the old or the new implementation of an entry, never freed memory.
 * x86-64 keeps stores in order and loads in order, which is all the
 * readers rely on.
 */
#ifndef KELCORE_ZNRUNTIMEDISPATCH_H
#define KELCORE_ZNRUNTIMEDISPATCH_H

#include "ZNRuntime.h"

#include <objc/runtime.h>
#include <stddef.h>
#include <stdint.h>

ZN_BEGIN_DECLS

/*
 * Checks the dispatch-table mirrors and the refresh against the running
 * runtime, once; later calls return the first result.  0 when usable, else
 * the failed stage: 1 a table does not read back as the runtime answers,
 * 2 a private symbol is missing, 3 a refresh replaced a table or did not
 * take effect.
 */
ZN_EXPORT int ZNRt_DispatchSelfTest(void);

/*
 * Brings the dispatch tables of `cls` and of every subclass whose table is
 * built in line with their method lists, in place (every bucket: for a
 * change the layer did not make); a class that has no table of its own
 * yet is left to the runtime (which makes it from the lists when
 * first messaged, or rebuilds the one it prepares during +initialize).
 * Also takes out of the table shared by all classes not yet messaged any
 * entry the runtime's method_setImplementation wrote there.  Takes the
 * runtime's lock.
 */
void ZNRt_RefreshTables(Class cls);

/*
 * The same for the selectors whose places in dispatch tables
 * (ZNRt_SelectorIndex) are at `indices`, when only their methods changed:
 * it looks only at the buckets those selectors fall into.
 */
void ZNRt_RefreshEntries(Class cls, const uintptr_t *indices, size_t count);

/*
 * The entry of `selector` in the dispatch table of `cls` as a lookup reads
 * it: null when the table is not built or has no such entry.
 */
ZN_EXPORT IMP ZNRt_DispatchEntry(Class cls, SEL selector);

/*
 * The same read without the runtime's lock, as the runtime's own message
 * lookup reads a table (tables are refreshed in place and what they
 * stopped using is freed only once no other thread runs): never the
 * forwarding the lookup would start for a missing entry.  Sets *known to 0
 * when the tables cannot be read so (the layer's self-test failed): ask
 * the runtime then.
 */
IMP ZNRt_DispatchEntryUnlocked(Class cls, SEL selector, int *known);

/*
 * Hands over a block another thread may still be reading without a lock
 * (an old index of a grown table, a bucket a table stopped linking, a
 * method or protocol list taken out of a class): `release` frees it once
 * the process has no other thread, checked here and at every later
 * refresh.  What waits is bounded by what changed: a table's old indices
 * add up to less than its current one (each growth at least doubles it),
 * a bucket (264 bytes) goes each time a class loses its last method of
 * its own in it, and a list is kept at its own size, as the closures of
 * removed methods are.
 */
void ZNRt_Retire(void *block, size_t bytes, void (*release)(void *));

/* The number and the bytes of blocks handed over and not freed yet. */
ZN_EXPORT size_t ZNRt_RetiredBlocks(size_t *bytes);

/* Frees the blocks handed over when the calling thread is the only one. */
ZN_EXPORT void ZNRt_ReclaimRetired(void);

ZN_END_DECLS

#endif
