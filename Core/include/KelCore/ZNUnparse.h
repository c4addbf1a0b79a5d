/*
 * The declaration unparser and listings: type encodings written as C
 * declarations, C-function registry entries described item by item, and
 * glob-pattern listings of classes, typedef names and registry names.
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

#define ZNUNPARSE_EXPAND 1 /* no registered type or typedef names */
#define ZNUNPARSE_PRETTY 2 /* several lines for large aggregates and argument lists */
#define ZNUNPARSE_NAME_ONLY 8 /* a named struct or union without its members */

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
/* Registry entries of the kind (0: all); "_cf_" names only for the exact pattern "_cf_*". */
ZN_EXPORT void ZNList_CFuns(int kind, const char *pattern, ZNDStr *text);

ZN_END_DECLS

#endif
