/*
 * Reference search: which objects hold a given object.
 *
 * A walk goes from an object through its object-typed instance variables
 * (those whose type begins with @ or #, directly or through its canonical
 * alias), through the elements of arrays, the keys and values of
 * dictionaries and the elements of sets, and through its variable
 * dictionary (class and extra variables).  "Kind of" is decided by the
 * class chain, never by a message; collections are enumerated under the
 * exception guard (one whose enumeration raises is left out), and a word
 * read from an instance variable is followed only when it passes
 * ZNId_Check.  The walks switch RegisterAllIds off and restore it, also
 * when they raise.
 *
 * Object sets are hash tables with one-word keys, the object pointer.
 */
#ifndef KELCORE_ZNREF_H
#define KELCORE_ZNREF_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>

ZN_BEGIN_DECLS

/* ZNRef_FindReferrers flags. */
#define ZNREF_CHECK 0x1      /* check each object the exhaustive walk meets */
#define ZNREF_EXHAUSTIVE 0x2 /* search every object reachable from the registered ones */
#define ZNREF_INTERPRETERS                                                                         \
    0x4 /* a language whose object table holds the target counts its
                                  default interpreter as a holder */

/*
 * Enters `object` and everything reachable from it in `visited`.  With
 * `check`, an object (or an object's class) that fails ZNId_Check is not
 * entered.  A class object is walked at its own level only.
 */
ZN_EXPORT void ZNId_ReachableFrom(id object, ZNHashTable *visited, int check);
/*
 * Whether `object` holds `target` itself: as an element, key or value of
 * the collection, or in an object-typed instance variable; otherwise
 * whether its variable dictionary holds it.  Identity only.
 */
ZN_EXPORT BOOL ZNId_ReferesTo(id object, id target);

/* ZNId_ReachableFrom of one object, or of every object of a table. */
ZN_EXPORT void ZNRef_CollectReachable(id object, ZNHashTable *visited, int check);
ZN_EXPORT void ZNRef_CollectReachableFromTable(ZNHashTable *table, ZNHashTable *visited, int check);
/* Counts (and enters in `result`, may be null) the objects of the table that refer to target. */
ZN_EXPORT int ZNRef_CollectReferrers(id target, ZNHashTable *table, ZNHashTable *result);
/*
 * The referrers of target among the registered objects (with
 * ZNREF_EXHAUSTIVE among everything reachable from them), entered in
 * `result`; returns how many were entered.
 */
ZN_EXPORT int ZNRef_FindReferrers(id target, ZNHashTable *result, int flags);
/*
 * Appends the identifiers of target's referrers that match the glob
 * pattern (null matches all), each after one blank when `out` is not empty.
 */
ZN_EXPORT void ZNRef_List(id target, const char *pattern, int flags, ZNDStr *out);

/* Called for each holder; a nonzero result stops the walk. */
typedef int (*ZNRefHolderFunction)(void *argument, id target, id object, void *userData);
/*
 * Calls function(argument, target, object, userData) for each object of the
 * table with an object-typed instance variable holding target; returns the
 * first nonzero result, else 0.
 */
ZN_EXPORT int ZNRef_ForEachHolder(void *argument, id target, ZNHashTable *table,
                                  ZNRefHolderFunction function, void *userData);
/*
 * The listing as a holder function: appends the object's identifier to the
 * ZNDStr `out` when it matches the glob pattern `pattern` (a C string or
 * null), after one blank when `out` is not empty; returns 0.
 */
ZN_EXPORT int refmap(void *pattern, id target, id object, void *out);

/*
 * Set operations on one-word-key tables (others give an assertion warning
 * and are left alone).  Add enters each key of source in destination,
 * copying the value for keys that were new; Union adds a, then b; Remove
 * deletes each key of source from destination; AddDifference adds the keys
 * of a that b lacks (all of a when b is null).
 */
ZN_EXPORT void ZNSet_Add(ZNHashTable *destination, ZNHashTable *source);
ZN_EXPORT void ZNSet_Union(ZNHashTable *destination, ZNHashTable *a, ZNHashTable *b);
ZN_EXPORT void ZNSet_Remove(ZNHashTable *destination, ZNHashTable *source);
ZN_EXPORT void ZNSet_AddDifference(ZNHashTable *destination, ZNHashTable *a, ZNHashTable *b);

ZN_END_DECLS

#endif
