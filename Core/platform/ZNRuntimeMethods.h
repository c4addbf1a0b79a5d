/*
 * The runtime layer's method-list operations: adding, removing and walking
 * the method lists of a class, removing single entries, refreshing dispatch
 * tables, and the protocol lists and method descriptions that method
 * batches carry.  The mirrors are in ZNRuntimeMirrors.h; every change to a
 * class's lists is made under the runtime's own lock and followed by a
 * refresh of the dispatch tables of the class and of its subclasses, made
 * in place (ZNRuntimeDispatch.h) while other threads send.  Lists and
 * entries go in with one store each, an entry never changes but for its
 * implementation (also one store), and a list taken out of a class is
 * freed only when no other thread may be walking it.
 */
#ifndef KELCORE_ZNRUNTIMEMETHODS_H
#define KELCORE_ZNRUNTIMEMETHODS_H

#include "ZNRuntime.h"

#include <objc/runtime.h>
#include <stddef.h>

ZN_BEGIN_DECLS

/*
 * Checks the method-list and protocol mirrors against the running runtime
 * with scratch classes, once; later calls return the first result.  0 when
 * usable, else the failed stage: 1 a private symbol is missing, 2 added
 * lists are not consulted newest first, 3 a removed entry or list still
 * answers (also in a subclass whose dispatch table was built), 4 the
 * protocol mirrors do not read back.
 */
ZN_EXPORT int ZNRt_MethodSelfTest(void);

/* ---- Method lists ---- */

/*
 * A zero-filled list of `count` (>= 0) entries from the runtime zone, its
 * count set; null when count is negative.  Each entry is filled with
 * ZNRt_SetMethodListEntry before the list is added.
 */
ZNRtMethodList *ZNRt_NewMethodList(int count);
/*
 * Fills entry `index` of a list not yet added: the selector's name, its
 * types (texts that live for the process; the runtime registers the name
 * with these types when the list is added) and the implementation.  0, or
 * 1 for a bad argument.
 */
int ZNRt_SetMethodListEntry(ZNRtMethodList *list, int index, const char *name, const char *types,
                            IMP imp);
/*
 * Frees a list from ZNRt_NewMethodList that no class holds (once no other
 * thread may still be walking it); null is ignored.
 */
void ZNRt_FreeMethodList(ZNRtMethodList *list);

/*
 * Makes `list` the first list the runtime consults for `cls` (a class or a
 * metaclass, registered or under construction): registers its selectors
 * and refreshes dispatch.  0, or 1 when an argument is null, the list is
 * already chained, or the runtime lacks the private function.
 */
int ZNRt_AddMethodList(Class cls, ZNRtMethodList *list);
/*
 * Unlinks `list` from `cls` and refreshes dispatch; 0, or 1 when `cls` does
 * not hold it.  The list keeps its link to the lists after it.
 */
int ZNRt_RemoveMethodList(Class cls, ZNRtMethodList *list);
/*
 * Removes entry `index` of `list` (a list of `cls`) and refreshes
 * dispatch: a copy of the list without the entry (later entries moved
 * down) takes its place in the chain, and *outList gets the copy.  The
 * list itself stays as it was for threads still reading an entry they
 * found; one from ZNRt_NewMethodList (`owned`) is freed once no other
 * thread may be walking it, any other is never freed.  An emptied copy
 * stays chained.  0, or 1 for a list `cls` does not hold, an index out of
 * range or no memory.
 */
int ZNRt_RemoveMethodEntry(Class cls, ZNRtMethodList *list, int index, int owned,
                           ZNRtMethodList **outList);
/* Sets the implementation of an entry of one of `cls`'s lists and refreshes dispatch. */
void ZNRt_SetMethodImp(Class cls, Method entry, IMP imp);
/*
 * Gives `cls` a list of one method (kept for the process), in place of
 * class_addMethod, whose rebuild of dispatch tables frees tables other
 * threads may be reading.  `types` must live for the process.  0, or 1.
 */
int ZNRt_AddMethod(Class cls, SEL selector, IMP imp, const char *types);

/*
 * Advances whenever the layer adds or removes a list or an entry (of any
 * class), so that what was read from the lists can tell it is stale.
 */
unsigned long ZNRt_MethodListsGeneration(void);

/* The list the runtime consults first for `cls` (Nil: none), then the next one. */
ZNRtMethodList *ZNRt_MethodLists(Class cls);
ZNRtMethodList *ZNRt_NextMethodList(const ZNRtMethodList *list);
/* The number of lists of `cls` (0 for Nil). */
ZN_EXPORT int ZNRt_MethodListCount(Class cls);
/* The index of `list` among the lists of `cls` (0 consulted first), or -1. */
int ZNRt_MethodListIndex(Class cls, const ZNRtMethodList *list);

/*
 * The entries of an added list: their number (0 for null), one entry as
 * the runtime's Method (null out of range), which the runtime's public
 * method_* functions read.
 */
int ZNRt_MethodListLength(const ZNRtMethodList *list);
Method ZNRt_MethodListEntry(ZNRtMethodList *list, int index);
/* The index of `method` among the entries of `list`, or -1 when `list` does not hold it. */
int ZNRt_MethodListIndexOf(const ZNRtMethodList *list, Method method);
/*
 * The first entry of `list` whose selector has the name of `selector`
 * (selectors compared by name: the runtime's typed selectors differ from
 * the untyped ones), its index in *index; null when none.
 */
Method ZNRt_MethodListFind(ZNRtMethodList *list, SEL selector, int *index);

/*
 * Rebuilds the dispatch table of `cls` and of every subclass whose table
 * is built; classes never messaged are left for the runtime to build.
 */
void ZNRt_RefreshDispatch(Class cls);

/*
 * Takes a class and its metaclass out of their superclasses' lists of
 * subclasses, so that refreshing a superclass's dispatch table no longer
 * reaches them (the runtime finds a metaclass's class by name, and a class
 * taken out of the class table has none).
 */
void ZNRt_UnlinkFromSuperclass(Class cls);

/* The selector registered under `name`, without registering it; null when none. */
SEL ZNRt_KnownSelector(const char *name);

/* ---- Protocol lists and method descriptions ---- */

/*
 * The next list of a chain, the number of entries of a list and one
 * entry (0 or nil when out of range).
 */
ZNRtProtocolList *ZNRt_NextProtocolList(const ZNRtProtocolList *list);
size_t ZNRt_ProtocolListLength(const ZNRtProtocolList *list);
Protocol *ZNRt_ProtocolListEntry(const ZNRtProtocolList *list, size_t index);

/* `list` (may be null) grown by one entry holding `protocol`; null when out of memory. */
ZNRtProtocolList *ZNRt_ProtocolListAppend(ZNRtProtocolList *list, Protocol *protocol);
/*
 * Frees a list that no class or protocol holds (once no other thread may
 * still be walking it); null is ignored.
 */
void ZNRt_FreeProtocolList(ZNRtProtocolList *list);
/* Adds `list` (not chained) to the protocols `cls` adopts; 0, or 1 for a bad argument. */
int ZNRt_AddProtocolList(Class cls, ZNRtProtocolList *list);
/* Unlinks `list` from the protocols of `cls`; 0, or 1 when `cls` does not hold it. */
int ZNRt_RemoveProtocolList(Class cls, ZNRtProtocolList *list);

/* Whether `object` is an instance of the runtime's Protocol class. */
int ZNRt_IsProtocol(id object);
/*
 * Gives `protocol` a method description list (class or instance side) of
 * `count` entries from the runtime zone: each name registered with its
 * types (texts that live for the process).  Returns 0, 2 when a list was
 * there already (it is replaced, not freed: it may be compiled data), or 1
 * when `protocol` is no protocol.
 */
int ZNRt_SetProtocolMethods(id protocol, int classSide, int count, const SEL *names,
                            const char *const *types);
/* Chains `list` (not chained) in front of the protocols `protocol` adopts; 0 or 1. */
int ZNRt_AdoptProtocolList(id protocol, ZNRtProtocolList *list);

ZN_END_DECLS

#endif
