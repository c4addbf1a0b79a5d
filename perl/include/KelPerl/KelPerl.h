/*
 * The Perl bridge's exported C interface.  Perl's own headers are not
 * included: a Perl value is `struct sv *` and an interpreter
 * `struct interpreter *`, as Perl itself declares them.
 */
#ifndef KELPERL_KELPERL_H
#define KELPERL_KELPERL_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>

struct sv;
struct interpreter;

ZN_BEGIN_DECLS

/* Version data. */
ZN_EXPORT int KelPerl_Version(void);             /* 50102 */
ZN_EXPORT const char *KelPerl_VersionName(void); /* "5.1r2" */
ZN_EXPORT const char *KelPerl_BuildDate(void);
ZN_EXPORT extern const double KelPerlVersionNumber;
ZN_EXPORT extern const char KelPerlVersionString[];

/* When nonzero at the start of KelPerl_Init, the banner is written and the flag cleared. */
ZN_EXPORT extern unsigned char KelPerl_ShowBanner;

/* The bridge's start-up; later calls set up only what each interpreter needs. */
ZN_EXPORT void KelPerl_Init(void);
/*
 * The folder from which Perl loaded the module file `name` (as recorded in
 * %INC), a new string in the core's runtime zone, or NULL.
 */
ZN_EXPORT char *KelPerl_ModuleDirectory(const char *name);

/* ---- The language table ---- */

/* The bridge's language table; null until KelPerl_CreateLanguageTable ran. */
ZN_EXPORT extern struct ZNLang *ZNLang_KelPerl;
ZN_EXPORT void KelPerl_CreateLanguageTable(void);

/* ---- Message sending ---- */

/*
 * Appends the selector name of the Perl method name `name` for `count`
 * values (receiver and selector included): '_' after the first other
 * character becomes ':', colons are added for the arguments, and the
 * selector map is asked.  0.
 */
ZN_EXPORT int KelPerl_MapSelectorName(id receiver, Class cls, const char *name, ZNDStr *out,
                                      int count);

/* ---- Object references ---- */

/* Makes `target` an object reference of `object`; NO with the message appended (or warned). */
ZN_EXPORT BOOL KelPerl_WrapId(struct sv *target, id object, ZNDStr *err);
/* The object an object reference names (nil for a false value); nil and *failed = 1 on failure. */
ZN_EXPORT id KelPerl_UnwrapId(struct sv *value, ZNDStr *err, int *failed);
ZN_EXPORT id KelPerl_UnwrapIdRaw(struct sv *value, ZNDStr *err, int *failed);
/* A class, or nil; "not a class", "class is metaclass" unless `allowMeta`. */
ZN_EXPORT Class KelPerl_SVToClass(struct sv *value, ZNDStr *err, int *failed, int allowMeta);

/* ---- The retaining tie KelPerl::Magic (kind 0 scalar, 1 array, 2 hash) ---- */

/*
 * A tied container in place of `container`, which becomes the storage (a
 * blessed one's package moves to the new container); the container itself
 * when it is tied already; NULL for NULL.  The caller owns the result.
 */
ZN_EXPORT struct sv *KelPerl_MagicTie(struct sv *container, int kind);
ZN_EXPORT BOOL KelPerl_IsMagicTied(struct sv *container, int kind);
/* The object of the container's tie magic of that kind, or NULL. */
ZN_EXPORT struct sv *KelPerl_TieObject(struct sv *container, int kind);
/* The kind of a tie object's storage; -1 for anything else. */
ZN_EXPORT int KelPerl_MagicKind(struct sv *tie);
/* The stored value (the storage itself for a scalar), or NULL. */
ZN_EXPORT struct sv *KelPerl_MagicFetch(struct sv *tie, struct sv *element, int lvalue);
ZN_EXPORT struct sv *KelPerl_MagicHashFetch(struct sv *tie, const char *key, int length,
                                            int lvalue);
/* With `retain`, the old value's object is autoreleased and the new one's retained. */
ZN_EXPORT BOOL KelPerl_MagicStore(struct sv *tie, struct sv *element, struct sv *value, int retain);
ZN_EXPORT BOOL KelPerl_MagicHashStore(struct sv *tie, const char *key, int length, struct sv *value,
                                      int retain);
/* Array: an index in range holding a value; hash: a key other than "selfObject". */
ZN_EXPORT BOOL KelPerl_MagicExists(struct sv *tie, struct sv *element);
/* Hash storage only: the old value's object is autoreleased and the key removed. */
ZN_EXPORT BOOL KelPerl_MagicDelete(struct sv *tie, struct sv *key);
/* An autoreleased NSMutableArray: an array's indexes, or a hash's keys but "selfObject". */
ZN_EXPORT id KelPerl_MagicKeys(struct sv *tie);
/*
 * The key enumerator slot of an object's entry in the running interpreter's
 * object table (what it holds is retained, released when the entry goes),
 * or NULL when the object has no entry.
 */
ZN_EXPORT id *KelPerl_EnumeratorSlot(id object);

/* ---- Conversion ---- */

typedef id (*KelPerl_SVToIdFunction)(struct sv *value, ZNDStr *err, int *failed);
typedef BOOL (*KelPerl_IdToSVFunction)(struct sv *target, id object, ZNDStr *err);
/* When set, they replace the default rules, for nested elements as well. */
ZN_EXPORT extern KelPerl_SVToIdFunction KelPerl_SVToIdHook;
ZN_EXPORT extern KelPerl_IdToSVFunction KelPerl_IdToSVHook;

ZN_EXPORT id KelPerl_SVToId(struct sv *value, ZNDStr *err, int *failed);
ZN_EXPORT id KelPerl_SVToIdDefault(struct sv *value, ZNDStr *err, int *failed);
ZN_EXPORT BOOL KelPerl_IdToSV(struct sv *target, id object, ZNDStr *err);
ZN_EXPORT BOOL KelPerl_IdToSVDefault(struct sv *target, id object, ZNDStr *err);

/* True for an object reference of nil and for a false non-reference value. */
ZN_EXPORT BOOL KelPerl_IsNil(struct sv *value);
/* True for any object reference and for a false non-reference value. */
ZN_EXPORT BOOL KelPerl_IsObjectOrFalse(struct sv *value);
ZN_EXPORT BOOL KelPerl_LooksLikeObject(struct sv *value, int getMagic, int acceptFalse,
                                       int acceptClassNames);

/*
 * Conversion modes.  To Perl: a value object's own Perl value, else an
 * object reference (SetSVFromId); new values (NULL with the message, also
 * for ZNID_FAILED) always a reference, a value object's own value when
 * Perl_Id2Pl is above 2 (Plain), or the full conversion.  From Perl (the
 * object, or ZNID_FAILED): unwrapped, unwrapped or else a value object
 * (Wrapped), fully converted, or by the option Perl_AutoConvert.
 */
ZN_EXPORT BOOL KelPerl_SetSVFromId(struct sv *target, id object, ZNDStr *err);
ZN_EXPORT id KelPerl_SVToIdOrWrap(struct sv *value, ZNDStr *err, int *failed);
ZN_EXPORT struct sv *KelPerl_NewObjectSV(id object, ZNDStr *err);
ZN_EXPORT struct sv *KelPerl_NewPlainSV(id object, ZNDStr *err);
ZN_EXPORT struct sv *KelPerl_NewConvertedSV(id object, ZNDStr *err);
ZN_EXPORT id KelPerl_IdFromSVUnwrapped(struct sv *value, ZNDStr *err);
ZN_EXPORT id KelPerl_IdFromSVWrapped(struct sv *value, ZNDStr *err);
ZN_EXPORT id KelPerl_IdFromSVConverted(struct sv *value, ZNDStr *err);
ZN_EXPORT id KelPerl_IdFromSVAuto(struct sv *value, ZNDStr *err);

/* ---- Errors ---- */

/* NSString "ZNPerlException": the name of exceptions made from Perl errors. */
ZN_EXPORT extern id ZNPerlException;
/* An autoreleased exception from $@: the exception itself when $@ is a reference to one. */
ZN_EXPORT id KelPerl_ExceptionFromError(void);
/* Croaks with the exception's text; does not return. */
ZN_EXPORT ZN_NORETURN void KelPerl_ErrorFromException(const char *prefix, id exception);
ZN_EXPORT void KelPerl_ClearError(void);
/* The warning printer: a Perl warning, with the script position unless the text ends in a newline. */
ZN_EXPORT void KelPerl_Warning(const char *format, va_list args);

ZN_END_DECLS

#endif
