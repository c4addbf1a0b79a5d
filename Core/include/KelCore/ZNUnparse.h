/*
 * The declaration unparser and listings: type encodings written as C
 * declarations, methods as prototypes (script bodies in comments the
 * declaration parser reads back), classes and protocols as @interface and
 * @protocol texts, registry entries and methods described item by item,
 * and glob-pattern listings of classes, objects, protocols, typedef names,
 * registry names, methods and instance variables.
 * Each appends to a dynamic string; the unparsers return 0, or 1 with the
 * text replaced by the message.
 */
#ifndef KELCORE_ZNUNPARSE_H
#define KELCORE_ZNUNPARSE_H

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNDefs.h>

#include <objc/runtime.h>

ZN_BEGIN_DECLS

struct ZNLang;
struct ZNMethodRecord;

#define ZNUNPARSE_EXPAND 1    /* no registered type or typedef names */
#define ZNUNPARSE_PRETTY 2    /* several lines for large aggregates and argument lists */
#define ZNUNPARSE_DECOMPILE 4 /* methods: the implementation comment */
#define ZNUNPARSE_NAME_ONLY 8 /* a named struct or union without its members */

/* Listing flags of ZNList_Methods and ZNList_Ivars. */
#define ZNLIST_SUPERCLASSES 1 /* walk the superclass chain too */
#define ZNLIST_NAMES 2        /* names only */
#define ZNLIST_DECOMPILE 4    /* declarations with implementation comments */
#define ZNLIST_PAIRS 8        /* "class name" pairs separated by tabs; walks the chain */

/* The C declaration of the type (its element name as declarator). */
ZN_EXPORT int ZNUnparse_Type(struct ZNLang *lang, const char *encoding, ZNDStr *text, int flags);
/* The declaration of an instance variable: its type, class names quoted, with its name. */
ZN_EXPORT int ZNUnparse_Ivar(struct ZNLang *lang, Ivar ivar, ZNDStr *text, int flags);
/*
 * The pretty declaration of the class's instance variable `name`, or 1
 * with "no ivar \"%s\" in class %s\n" (a per-object class named by its
 * superclass unless the option Expert is set).
 */
ZN_EXPORT int ZNUnparse_ClassIvar(struct ZNLang *lang, Class cls, const char *name, ZNDStr *text);
/*
 * The prototype of a method of `cls` ("+ " for a metaclass, "- " otherwise;
 * Nil: no sign).  Types are written with flag 8 and without flag 2 unless
 * flag 1 is set; argument names come from the method's record ("a%d" when
 * there are none).  With flag 4 the prototype ends in the implementation
 * comment: the ObjC marker for a compiled method, "unimplemented" for a
 * script method without body, else the decompiled source.
 */
ZN_EXPORT int ZNUnparse_Method(struct ZNLang *lang, Class cls, Method method, ZNDStr *text,
                               int flags);
/*
 * The source of a script method from its language's decompile slot, with
 * `comment` wrapped as in ZNUnparse_Method; returns the slot's report.
 */
ZN_EXPORT int ZNUnparse_MethodBody(struct ZNMethodRecord *record, int comment, ZNDStr *text);
/* "@interface ... @end" of a class: protocols, direct subclasses, ivars, method lists. */
ZN_EXPORT int ZNUnparse_Class(struct ZNLang *lang, Class cls, ZNDStr *text, int flags);
/* "@protocol ... @end": adopted protocols, implementing classes, method descriptions. */
ZN_EXPORT int ZNUnparse_Protocol(struct ZNLang *lang, Protocol *protocol, ZNDStr *text, int flags);
/*
 * What an object stands for: the protocol's text for a protocol, else the
 * class text of an instance's class, of a class, or of a metaclass's class.
 * -1 with nothing appended for nil (or a metaclass whose class is gone).
 */
ZN_EXPORT int ZNUnparse_Object(struct ZNLang *lang, id object, ZNDStr *text, int flags);
/*
 * An item of the method for `selector` in the lists of `cls` from index
 * `index` on: 0 "self _cmd" and the argument names, 1 the types (return
 * type first) written pretty and tab-separated, 2 the body (the ObjC marker
 * when compiled), 3 the language name.  1 with "no method %s[%s %s]".
 */
ZN_EXPORT int ZNUnparse_ClassMethod(struct ZNLang *lang, Class cls, SEL selector, int index,
                                    int item, ZNDStr *text);
/*
 * An item of a registry entry (looked up without resolving): 0 the
 * argument names of a function ("a%d" for unnamed ones) or the entry's
 * name, 1 its types (a function's return type first) written pretty and
 * tab-separated, 2 "function", "global", "constant" or "???", 3 "C".
 */
ZN_EXPORT int ZNUnparse_CFun(struct ZNLang *lang, const char *name, int item, ZNDStr *text);

/* Names matching the glob pattern (NULL: all), separated by blanks. */
/* Runtime classes, without per-object and removed classes. */
ZN_EXPORT void ZNList_Classes(const char *pattern, ZNDStr *text);
/*
 * Registered objects: instances as "@%s@%lx" (class name, a per-object
 * class by its superclass, and address), classes by name, metaclasses as
 * "#%s", nil as "nil".
 */
ZN_EXPORT void ZNList_Objects(const char *pattern, ZNDStr *text);
/* The protocol listing of ZNList_Protocols. */
ZN_EXPORT void ZNList_Protocols2(const char *pattern, ZNDStr *text);
/* Typedef names, a blank in a name written as "~". */
ZN_EXPORT void ZNList_Typedefs(const char *pattern, ZNDStr *text);
/*
 * Registry entries of the kind (0: all) that match; the "_cf_" option names
 * are left out when every name matches (no pattern, or stars alone).
 */
ZN_EXPORT void ZNList_CFuns(int kind, const char *pattern, ZNDStr *text);
/*
 * The methods (for a metaclass the class methods) or instance variables of
 * `cls` by ZNLIST_ flags: declarations (written when the name or the
 * declaration matches), names, or tab-separated "class name" pairs.
 */
ZN_EXPORT void ZNList_Methods(struct ZNLang *lang, Class cls, const char *pattern, int flags,
                              ZNDStr *text);
ZN_EXPORT void ZNList_Ivars(struct ZNLang *lang, Class cls, const char *pattern, int flags,
                            ZNDStr *text);

ZN_END_DECLS

#endif
