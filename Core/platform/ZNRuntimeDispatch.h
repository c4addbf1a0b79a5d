/*
 * The runtime layer's dispatch tables.  gcc's runtime refreshes a class by
 * pointing it at a shared empty table, freeing its old table and building
 * a new one; its lookups read tables without a lock, so a thread that
 * looked a method up a moment before reads freed memory.  Its free list
 * for that case is no help: it only defers when its own thread functions
 * started the threads, and it writes its link into the first word of the
 * block it keeps.
 *
 * This layer never frees, replaces or unshares a table a class holds.  It
 * builds the table the runtime would build, aside, and writes the entries
 * that differ into the live table, one word at a time (a bucket the table
 * shares is copied first and the copy put in with one store).  A table
 * that must grow gets a larger index, put in before its new capacity; the
 * old index is kept (see ZNRt_Retire).  Readers therefore see either the
 * old or the new implementation of an entry, never freed memory.  x86-64
 * keeps stores in order and loads in order, which is all the readers rely
 * on.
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
 * built in line with their method lists, in place; a class whose table is
 * not built yet is left to the runtime (which builds it from the lists when
 * first messaged, or rebuilds the one it prepares during +initialize).
 * Also takes out of the table shared by all classes not yet messaged any
 * entry the runtime's method_setImplementation wrote there.  Takes the
 * runtime's lock.
 */
void ZNRt_RefreshTables(Class cls);

/*
 * The same for the selectors whose places in dispatch tables
 * (ZNRt_SelectorIndex) are at `indices`, when only their methods changed:
 * it reads no other entry.
 */
void ZNRt_RefreshEntries(Class cls, const uintptr_t *indices, size_t count);

/*
 * The entry of `selector` in the dispatch table of `cls` as a lookup reads
 * it: null when the table is not built or has no such entry.
 */
ZN_EXPORT IMP ZNRt_DispatchEntry(Class cls, SEL selector);

/*
 * Hands over a block another thread may still be reading without a lock
 * (an old index of a grown table, a method or protocol list taken out of a
 * class): `release` frees it once the process has no other thread, checked
 * here and at every later refresh.  A table's old indices add up to less
 * than its current one (each growth at least doubles it); lists are kept
 * at their own size, as the closures of removed methods are.
 */
void ZNRt_Retire(void *block, size_t bytes, void (*release)(void *));

/* The number and the bytes of blocks handed over and not freed yet. */
ZN_EXPORT size_t ZNRt_RetiredBlocks(size_t *bytes);

/* Frees the blocks handed over when the calling thread is the only one. */
ZN_EXPORT void ZNRt_ReclaimRetired(void);

ZN_END_DECLS

#endif
