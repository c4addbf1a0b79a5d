/*
 * The constructor map (per class, the methods that create instances, so
 * that a bridge can turn a call of a class with n arguments into the right
 * creation message) and the selector map (every known selector under its
 * colon-free key, setObject:forKey: under setObjectForKey).
 *
 * Both tables are process-wide, never freed and not locked.
 */
#ifndef KELCORE_ZNMAPS_H
#define KELCORE_ZNMAPS_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>

#include <objc/runtime.h>

ZN_BEGIN_DECLS

struct ZNLang;

/* ---- Constructor map ---- */

/* Creates the table once (start-up). */
ZN_EXPORT void ZNConMap_Init(void);
/*
 * Reads a constructor map file: a class name, then selectors with '+'
 * (class method), '-' (instance method, sent to a new instance) or no sign
 * (class method).  0, or 1 with the message.
 */
ZN_EXPORT int ZNConMap_LoadFile(const char *path, ZNDStr *err);
/*
 * Adds a constructor in front of the class's list; a pair already there
 * does nothing.  Another constructor with the same argument count gives a
 * warning and the new one is added all the same.
 */
ZN_EXPORT void ZNConMap_Add(const char *className, SEL selector, BOOL isClassMethod);
/*
 * The newest constructor with `argCount` arguments of the class or of its
 * nearest superclass that has one (classes the system created, '@' names,
 * are passed over unless the expert option is set); *isClassMethod gets
 * its kind.  Loads the core's map on first use.  Null when none.
 */
ZN_EXPORT SEL ZNConMap_Find(const char *className, int argCount, BOOL *isClassMethod);
/* Appends "%c%s " ('+' or '-', selector) per constructor of the class itself, newest first. */
ZN_EXPORT void ZNConMap_List(const char *className, ZNDStr *ds);
/* Prints every class and its constructors to standard output. */
ZN_EXPORT void ZNConMap_Dump(void);

/* ---- Selector map ---- */

/* Creates the table once (start-up); the map starts stale. */
ZN_EXPORT void ZNSelMap_Init(void);
/* Enters a selector under its colon-free key. */
ZN_EXPORT void ZNSelMap_Add(SEL selector);
/* Enters a selector under `key`; a selector of the same name already there is not added again. */
ZN_EXPORT void ZNSelMap_AddKey(const char *key, SEL selector);
/* ZNSelMap_Add of each method's or description's selector. */
ZN_EXPORT void ZNSelMap_AddMethodList(Method *methods, unsigned int count);
ZN_EXPORT void ZNSelMap_AddMethodDescriptions(struct objc_method_description *descriptions,
                                              unsigned int count);
/*
 * When the map is stale: enters the selectors of every class and
 * metaclass, then of every protocol, and clears the stale flag.  The flag
 * argument is kept for callers; the protocol registry collects once.
 */
ZN_EXPORT void ZNSelMap_Collect(int flag);
/* Marks the map stale (a bundle was loaded). */
ZN_EXPORT void ZNSelMap_Invalidate(void);
/*
 * The selector under `key` with `argCount` arguments (any for -1); when
 * several match, each further one is reported as ambiguous and the oldest
 * is returned.  Null when none.
 */
ZN_EXPORT SEL ZNSelMap_Lookup(const char *key, int argCount);
/*
 * The selector a script means by `key` with `argCount` arguments:
 * the map's, else the selector named `direct` when that is plainly meant,
 * else (collecting first when the map is stale or the option
 * SelectorAutoCollect is set) the map's again.  `unused` is not read.
 */
ZN_EXPORT SEL ZNSel_ForScriptName(id receiver, void *unused, const char *direct, const char *key,
                                  int argCount);
/* Reads a selector map file: a key, then selectors (a '+' or '-' is dropped).  0, or 1. */
ZN_EXPORT int ZNSelMap_LoadFile(const char *path, ZNDStr *err);
/* Enters every selector of the map as a key of `table`, which must use one-word keys. */
ZN_EXPORT void ZNSelMap_Enumerate(ZNHashTable *table);
/*
 * With YES stores the category function in the second word of the
 * language table's categoryHooks and the protocol function in that of its
 * protocolHooks; with NO clears both.
 */
ZN_EXPORT void ZNSelMap_SetEnumerators(struct ZNLang *lang, BOOL enable);
/* Print "[key]", " selector" per entry and a newline: keys with several selectors, or all. */
ZN_EXPORT void ZNSelMap_DumpAmbiguous(void);
ZN_EXPORT void ZNSelMap_Dump(void);

ZN_END_DECLS

#endif
