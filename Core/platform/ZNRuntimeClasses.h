/*
 * The runtime layer's class operations: the words of a class structure
 * that no public function sets or shows, and the class table.  libobjc
 * offers no way to rename or remove a registered class: its class table
 * keys each entry by the name text the class held when it was registered,
 * compared byte by byte on every lookup.  A class whose name text this layer owns can
 * therefore be taken out of the table by spoiling that text (the entry
 * stays, answering no name) and put back under another name through the
 * runtime's own insertion.  Compiled classes keep their names in read-only
 * data and cannot be renamed or removed.
 */
#ifndef KELCORE_ZNRUNTIMECLASSES_H
#define KELCORE_ZNRUNTIMECLASSES_H

#include "ZNRuntime.h"

#include <objc/runtime.h>
#include <stddef.h>

ZN_BEGIN_DECLS

/*
 * Checks the class-table operations on a scratch class, once; later calls
 * return the first result.  0 when usable, else the failed stage: 1 the
 * insertion function is missing, 2 a renamed class is not found by its new
 * name or still by its old one, 3 a removed class is still found.
 */
ZN_EXPORT int ZNRt_ClassSelfTest(void);

/*
 * Sets the instance size of a class pair under construction (a new root
 * class still needs room for its isa); 0, or 1 for a registered class or Nil.
 */
int ZNRt_SetInstanceSize(Class cls, size_t size);

/* The ZNRT_CLS_* flags of a class or metaclass (the low half of its info word); 0 for Nil. */
unsigned long ZNRt_ClassFlags(Class cls);

/* The dispatch table of a class or metaclass, for printing only; null for Nil. */
const void *ZNRt_ClassDispatchTable(Class cls);

/*
 * Whether `cls` is `ancestor` or inherits from it, read from the class
 * structures: no message, so classes not rooted in NSObject and classes
 * of proxies answer too.  0 when either is Nil.
 */
int ZNRt_ClassInherits(Class cls, Class ancestor);

/* Whether a non-null word is a class or metaclass object (not an instance). */
static inline int ZNRt_IsClassObject(const void *object) {
    return object && class_isMetaClass(object_getClass((id)object));
}

/*
 * Gives an unregistered class pair a name text owned by this layer (so
 * that, once registered, it can be renamed and removed).  0, or 1 for a
 * registered class or a bad argument.
 */
int ZNRt_AdoptClassName(Class cls, const char *name);

/* Whether the class's table entry uses a name text this layer owns. */
int ZNRt_ClassIsRenamable(Class cls);

/*
 * Takes a registered class out of the class table: no lookup by name finds
 * it any more; the class keeps its name, its instances and its pointers.
 * It also leaves its superclass's list of subclasses: its dispatch table no
 * longer follows changes of its superclasses.
 * 0, or 1 when the class is not renamable.
 */
int ZNRt_ClassTableRemove(Class cls);

/*
 * Gives a registered class (and its metaclass) a new name and enters it in
 * the class table under that name; a class still in the table leaves it
 * first.  The caller has checked that the name is free.  0, or 1 when the
 * class is not renamable.
 */
int ZNRt_ClassTableRename(Class cls, const char *newName);

/*
 * A registered class for the layer's self-tests, whose name this layer
 * owns so that ZNRt_ClassTableRemove can take it out again; Nil when the
 * name is taken.
 */
Class ZNRt_NewScratchClass(Class superclass, const char *name);

/*
 * Calls `function` with every class taken out of the class table and not
 * put back (the self-tests' classes among them): objc_getClassList still
 * lists them, so the core counts them as dead.
 */
void ZNRt_ForEachRemovedClass(void (*function)(Class cls));

ZN_END_DECLS

#endif
