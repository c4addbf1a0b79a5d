/*
 * Run-time classes: creating, laying out, registering, redefining,
 * renaming and removing class pairs, the class directory of classes this
 * system took out of the runtime, and dispatch refreshes after methods
 * change.
 *
 * Which lookups see a renamed, redefined or removed class: the class table
 * itself is changed, so ZNClass_Load, objc_getClass, objc_lookUpClass,
 * NSClassFromString and compiled class references (which look the class up
 * by name at each use) all find the class now holding a name and never a
 * removed one.  Pointers held before (instances, subclasses, variables)
 * keep the old class.  objc_getClassList still lists removed classes and
 * lists a renamed class once per name it had; ZNClass_Enumerate answers
 * each live class once.  Only classes created here can be renamed,
 * redefined or removed: compiled classes keep their names in read-only
 * data.  Per-object classes must be created with ZNClass_Create so that
 * their disposal frees the name for the next object at that address.
 */
#ifndef KELCORE_ZNClass_H
#define KELCORE_ZNClass_H

#include <KelCore/ZNDStr.h>

#include <objc/runtime.h>

ZN_BEGIN_DECLS

struct ZNLang;

/*
 * Checks a name of the given kind: a letter, '_' or '@' first, then
 * letters, digits, '_' and '~'; one further '@' only in a name that began
 * with '@'.  0, or 1 with the message in err.
 */
ZN_EXPORT int ZNClass_CheckName(const char *name, const char *kind, ZNDStr *err);

/*
 * The name a class shows in messages and listings: a per-object class ('@'
 * name) shows the class it was made from, unless the Expert option is set;
 * "Nil" for Nil.  The runtime's own string, never freed.
 */
ZN_EXPORT const char *ZNClass_ShownName(Class cls);

/*
 * Creates an unregistered class pair `name` under `superclass` (Nil: a new
 * root class).  An existing class of that name is renamed "%s~%d~" when
 * redefineOk is set (the counter is shared by all names), else refused.
 * The new class or Nil with the message in err.  The caller adds ivars and
 * methods, then calls ZNClass_Register, or ZNClass_Dispose to give up.
 */
ZN_EXPORT Class ZNClass_Create(Class superclass, const char *name, int redefineOk, ZNDStr *err);

/*
 * Lays out `count` instance variables given as {type text, name} pairs
 * after the class's current instance size, each at its type's alignment.
 * The type text is parsed as a C declaration; `ancestor` (usually the
 * superclass) and its superclasses must not declare the names.  All or
 * nothing: 0, or 1 with the message and the class unchanged.
 */
ZN_EXPORT int ZNClass_SetIvars(struct ZNLang *lang, Class cls, Class ancestor, int count,
                               const char *const *pairs, ZNDStr *err);

/* Registers a pair from ZNClass_Create; its metaclass, or Nil (with a warning) when the name is taken. */
ZN_EXPORT Class ZNClass_Register(Class cls);

/*
 * Renames a class created here and tells every language table through its
 * class-name callback.  0, or 1 with the message.
 */
ZN_EXPORT int ZNClass_Rename(Class cls, const char *newName, ZNDStr *err);

/*
 * Takes a class out of the class table and marks it dead (it is never
 * freed: the runtime keeps pointing at it).  Refused with an assertion
 * warning (1) while a class of the table still has it as superclass.
 */
ZN_EXPORT int ZNClass_Remove(Class cls);

/*
 * Abandons a pair created here: unregistered pairs go back to the runtime,
 * registered ones are removed and stay dead.  Other classes are left alone.
 */
ZN_EXPORT void ZNClass_Dispose(Class cls);

/*
 * Whether `cls` is `ancestor` or a subclass of it, asked of the runtime (no
 * message: +isSubclassOfClass: is NSObject's, which not every class has).
 * 0 when either is Nil.
 */
ZN_EXPORT int ZNClass_InheritsFrom(Class cls, Class ancestor);

/* Whether a class was removed, replaced or disposed of. */
ZN_EXPORT int ZNClass_IsDead(Class cls);

/*
 * How many times a class was renamed (a redefinition renames the class it
 * replaces) or removed, private per-object classes apart: 0 while no name
 * ever changed its class.
 * Whoever keeps a class found by its name compares it to notice changes.
 */
ZN_EXPORT unsigned long ZNClass_NameGeneration(void);

/* The class of that name without autoload (dead classes never), or Nil. */
ZN_EXPORT Class ZNClass_LookUp(const char *name);

/* Calls function(data, class, userData) for each live class; the first non-zero result, or 0. */
typedef int (*ZNClassEnumFunction)(void *data, Class cls, void *userData);
ZN_EXPORT int ZNClass_Enumerate(void *data, ZNClassEnumFunction function, void *userData);

/* Makes the runtime ready for dispatch refreshes; once, later calls return at once. */
ZN_EXPORT void ZNClass_InitCacheKludge(void);

/*
 * Refreshes the dispatch tables of the class and of all its subclasses on
 * both sides; nothing before ZNClass_InitCacheKludge.  Nil or a metaclass
 * is an assertion warning.
 */
ZN_EXPORT void ZNClass_FlushCaches(Class cls);

/*
 * Posing is not supported: validates the arguments and then always raises
 * NSInvalidArgumentException.  Checks in order: "pose argument is not a
 * class", the same class (a trace, returns poser), "%s is not a superclass
 * of %s", "pose subclass must not declare instance vars".
 */
ZN_EXPORT Class ZNClass_PoseAs(Class poser, Class target);

/*
 * The class a script method was installed for: with d the number of
 * superclasses of `cls`, the ancestor at depth j when `imp` is the closure
 * of a script method installed at depth j (ZNClosure_Info), or trampoline j
 * of a language table (newest table first, j from min(d, count - 1) down).
 * Nil when `imp` is neither, or was installed deeper than `cls`.
 */
ZN_EXPORT Class ZNClass_ForTrampoline(Class cls, IMP imp);

/*
 * The first class from `cls` (and its superclasses when searchSuperclasses)
 * whose method lists hold a method with implementation `imp`; its entry
 * goes to *outMethod (cleared first; may be null).  Nil when none.
 */
ZN_EXPORT Class ZNClass_FindImp(Class cls, IMP imp, int searchSuperclasses, Method *outMethod);

/*
 * Calls function(argument, cls, method, userData) for every method of every
 * method list of `cls`; a result of 1 stops with 1, 3 stops with 0.
 */
typedef int (*ZNClassMethodFunction)(void *argument, Class cls, Method method, void *userData);
ZN_EXPORT int ZNClass_EnumerateMethods(void *argument, Class cls, ZNClassMethodFunction function,
                                       void *userData);

/* Prints a class or metaclass (layout, flags, ivars, method lists, protocols) to standard output. */
ZN_EXPORT void ZNClass_Dump(Class cls);

/* Disposes of a per-object class ('@' name) whose object is being freed. */
ZN_EXPORT void ZNClass_DisposePerObjectClass(Class cls);

ZN_END_DECLS

#endif
