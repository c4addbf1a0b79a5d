/*
 * Objective-C objects as Tcl values, and the bridge's language table.
 *
 * An object crosses into Tcl as a value of the type "KelTclObject" whose
 * string form is the object's name.  Each object has at most one canonical
 * value (its internal representation holds the id); every value handed to
 * scripts holds a counted reference to that canonical value, its twin.
 * The canonical value owns one retain of the object.
 *
 * Functions that turn a Tcl word into an object return ZNID_FAILED ((id)-1)
 * on failure, with the message appended to `err` or, in the *Result forms,
 * left as the interpreter result.
 */
#ifndef KELTCL_KELTCLVALUES_H
#define KELTCL_KELTCLVALUES_H

#include <tcl.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/Bridge/ZNLang.h>

ZN_BEGIN_DECLS

/* ---- Tables and shared values ---- */

/*
 * A Tcl value belongs to the thread that made it, so the tables and shared
 * values below are each thread's own: the names stand for the calling
 * thread's (like errno).
 */

/* The object type "KelTclObject". */
ZN_EXPORT extern const Tcl_ObjType KelTclObjectType;
/*
 * Whether the identity table has an entry for the object: with its
 * canonical value, or without one once that went (until the object goes).
 */
ZN_EXPORT int KelTcl_HasIdEntry(id object);
/* Tcl_Obj pointer -> its ZNTclObject wrapper (not retained). */
ZN_EXPORT ZNHashTable *KelTcl_ThreadWrapperTable(void);
#define KelTcl_WrapperTable (*KelTcl_ThreadWrapperTable())
/* The canonical value of nil, alive as long as its thread. */
ZN_EXPORT Tcl_Obj **KelTcl_ThreadNilValue(void);
#define KelTcl_NilValue (*KelTcl_ThreadNilValue())
/* The language table "KelTcl". */
ZN_EXPORT extern ZNLang *KelTcl_Lang;
/* The shared NULL datum (^v@0x0); null until KelTcl_InitNullDatum makes it. */
ZN_EXPORT Tcl_Obj **KelTcl_ThreadNullDatum(void);
#define KelTcl_NullDatum (*KelTcl_ThreadNullDatum())

/* Registers the object type; once. */
ZN_EXPORT void KelTclObject_RegisterType(void);
/* Creates the identity and wrapper tables, the dealloc observer and the nil value; once. */
ZN_EXPORT void KelTclObject_InitTables(void);
/* Creates the language table and its Tcl C types; once. */
ZN_EXPORT void KelTcl_CreateLanguageTable(void);
/* The bridge's converter table. */
ZN_EXPORT extern ZNConverterTable KelTcl_Converters;

/* ---- Objects to Tcl values ---- */

/* The id's canonical value, made and registered when missing; null with a message. */
ZN_EXPORT Tcl_Obj *KelTclObject_Canonical(id object, ZNDStr *err);
/* The id's canonical value, or null when none exists. */
ZN_EXPORT Tcl_Obj *KelTclObject_FindCanonical(id object);
/* A fresh value whose twin is the canonical value (reference count 0). */
ZN_EXPORT Tcl_Obj *KelTclObject_New(id object, ZNDStr *err);
/* As KelTclObject_New, but a ZNTclObject gives the Tcl value it wraps. */
ZN_EXPORT Tcl_Obj *KelTcl_NewObjFromId(id object, ZNDStr *err);
/* KelTcl_NewObjFromId as the interpreter result: TCL_OK or TCL_ERROR. */
ZN_EXPORT int KelTcl_NewObjResult(Tcl_Interp *interp, id object);
/* KelTcl_NewObjFromId; null with the message as the interpreter result. */
ZN_EXPORT Tcl_Obj *KelTcl_NewObjOrError(Tcl_Interp *interp, id object);
/* Makes `value` name `object` (its twin becomes the canonical value). */
ZN_EXPORT void KelTcl_AttachTwin(Tcl_Obj *value, id object);
/* The value's twin (its canonical value), or null when it names no object. */
ZN_EXPORT Tcl_Obj *KelTcl_Twin(Tcl_Obj *value);
/*
 * A canonical value that goes releases its object at the thread's next safe
 * point, never inside Tcl's own freeing: the start of the bridge's next
 * message send, the end of a Tcl method called from Objective-C, or Tcl's
 * idle time.  This runs those still waiting; call it only where no Tcl
 * command of the thread is half done.
 */
ZN_EXPORT void KelTcl_RunPendingReleases(void);

/* ---- Tcl values to objects ---- */

/* Only a value that already names an object. */
ZN_EXPORT id KelTcl_UnwrapId(Tcl_Obj *value, ZNDStr *err);
ZN_EXPORT id KelTcl_UnwrapIdResult(Tcl_Interp *interp, Tcl_Obj *value);
/* The object a name gives under the ::c namespace rules. */
ZN_EXPORT id KelTcl_LookupObjectName(Tcl_Interp *interp, Tcl_Obj *value, ZNDStr *err);
/* Twin, else the name rules in the private interpreter; a hit becomes the twin. */
ZN_EXPORT id KelTcl_GetIdFromObj(Tcl_Obj *value, ZNDStr *err);
/* The same with the calling interpreter and the message as its result. */
ZN_EXPORT id KelTcl_GetObjectFromObj(Tcl_Interp *interp, Tcl_Obj *value);
/* Any text becomes an object: a name that names none becomes an NSString. */
ZN_EXPORT id KelTcl_AutoConvertId(Tcl_Obj *value, ZNDStr *err);
ZN_EXPORT id KelTcl_AutoConvertIdResult(Tcl_Interp *interp, Tcl_Obj *value);
/* Where any object is acceptable: the auto-convert forms when the option is on. */
ZN_EXPORT id KelTcl_GetValueObject(Tcl_Obj *value, ZNDStr *err);
ZN_EXPORT id KelTcl_GetValueObjectResult(Tcl_Interp *interp, Tcl_Obj *value);
/* Null, nil objects, the NULL datum, "nil" (any case), "0x0", "0", "NULL", "". */
ZN_EXPORT int KelTcl_IsNilValue(Tcl_Obj *value);

/* Older entry points, kept callable (each reports an assertion warning). */
ZN_EXPORT id KelTclObject_IdOf(Tcl_Obj *value, ZNDStr *err);
ZN_EXPORT int KelTclObject_Convert(Tcl_Interp *interp, Tcl_Obj *value, id *outObject);

/* ---- Flattening and descriptions ---- */

/* Arrays and dictionaries become Tcl lists, `depth` levels deep. */
ZN_EXPORT Tcl_Obj *KelTcl_FlattenObject(id object, ZNDStr *err, int depth);
ZN_EXPORT Tcl_Obj *KelTcl_Flatten(id object, ZNDStr *err);
ZN_EXPORT Tcl_Obj *KelTcl_FlattenResult(Tcl_Interp *interp, id object);
/* A diagnostic text: "nil", "<Class: X>", "<X:0x...>", "<Bad KelTcl object: ...>". */
ZN_EXPORT id KelTclObject_Description(id object);
/* The result becomes a list of the -description texts of the array's elements. */
ZN_EXPORT void KelTcl_ListOfDescriptions(Tcl_Interp *interp, id array);
/* Formats (Foundation %@ allowed) into the interpreter result; null interp: nothing. */
ZN_EXPORT void KelTcl_SetResultf(Tcl_Interp *interp, const char *format, ...);

/* ---- Selectors ---- */

/* The selector a word names (registered when new); null for a null-selector word. */
ZN_EXPORT int KelTcl_GetSelectorFromObj(Tcl_Interp *interp, Tcl_Obj *value, SEL *outSelector);
/* The name without registering; null for a null-selector word. */
ZN_EXPORT int KelTcl_GetSelectorNameFromObj(Tcl_Interp *interp, Tcl_Obj *value,
                                            const char **outName);
/* A selector value for a legal name (not yet registered), else null. */
ZN_EXPORT Tcl_Obj *KelTcl_NewSelectorObj(const char *name);
/* A selector value holding `selector` (the empty word for none). */
ZN_EXPORT Tcl_Obj *KelTcl_NewSelectorObjForSel(SEL selector);

/* ---- C pointer values ---- */

/* The shared NULL datum, made on first use and restored when it shimmered. */
ZN_EXPORT Tcl_Obj *KelTcl_InitNullDatum(void);
/* A new anonymous datum for a type beginning with '^' or '<', else null. */
ZN_EXPORT Tcl_Obj *KelTcl_NewDatumObj(const char *type, void *address);
/* The same for '^' types only. */
ZN_EXPORT Tcl_Obj *KelTcl_NewPointerObj(const char *type, void *address);
/*
 * Reads a word as a C pointer (registry names resolved): its type text
 * (without the '^', or the function signature in angle brackets), address
 * and kind (1 function, 2 data; registry constants are refused).  TCL_ERROR with "expected pointer but got ..." (in the result
 * when an interpreter is given).
 */
ZN_EXPORT int KelTcl_GetPointerFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outType,
                                       void **outAddress, int *outKind);

struct ZNCFunEntry;
/*
 * The registry name a word gives: its text less a leading "::c::" or
 * "c::", when what remains is one identifier ("::" allowed inside with
 * `allowQualified`); else null.  Valid while the word's string lives.
 */
ZN_EXPORT const char *KelTcl_CFunNameOfWord(Tcl_Obj *value, int allowQualified);
/*
 * With a type ('^' or '<' after names and qualifiers, valid) an anonymous
 * datum of that type bound to the symbol `name`; without, a value naming the
 * registry entry `name` (null when it has none).
 */
ZN_EXPORT Tcl_Obj *KelTcl_NewCFunObj(const char *type, const char *name);
/*
 * Converts a word to a C datum value; with `outEntry`, a named value's
 * registry entry (looked up, not resolved) or an anonymous value's own.
 * TCL_ERROR with the message in the result (when an interpreter is given).
 */
ZN_EXPORT int KelTcl_GetCFunFromObj(Tcl_Interp *interp, Tcl_Obj *value,
                                    struct ZNCFunEntry **outEntry);
/* The same with unqualified names taken as registry names. */
ZN_EXPORT int KelTcl_GetCFunFromObjGlobal(Tcl_Interp *interp, Tcl_Obj *value,
                                          struct ZNCFunEntry **outEntry);
/* The word's entry, parsed and resolved (its address known); null with the message. */
ZN_EXPORT struct ZNCFunEntry *KelTcl_GetCFunEntry(Tcl_Interp *interp, Tcl_Obj *value);

/* ---- Messages ---- */

/*
 * The send engine.  `cls` null: an ordinary send; with `index` 0 a send to
 * that class's implementation; otherwise the definition at that depth.
 * objv[0] is the receiver word, objv[1] the selector or first message word.
 * flags: KELTCL_SEND_MESSAGE_FORM, KELTCL_SEND_FROM_SUPER.
 */
#define KELTCL_SEND_MESSAGE_FORM 2
#define KELTCL_SEND_FROM_SUPER 4
ZN_EXPORT int KelTcl_SendMessage(Tcl_Interp *interp, id receiver, Class cls, int index, int objc,
                                 Tcl_Obj *const objv[], int flags, ZNDStr *err);

ZN_END_DECLS

#endif
