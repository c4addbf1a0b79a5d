/*
 * C types as Tcl values ("KelTclType") and the type commands.
 *
 * A type value caches the encoding a word of C type text stands for, so
 * that repeated conversions do not parse the text again.  Its string form
 * is the C text: the word itself, or, for a value made from an encoding,
 * the encoding written as C text with the names registered with the
 * bridge's language table.
 */
#ifndef KELTCL_KELTCLTYPES_H
#define KELTCL_KELTCLTYPES_H

#include <tcl.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

ZN_EXPORT extern const Tcl_ObjType KelTclTypeType;

/*
 * Reads a word as C type text (typedef and registered names allowed) and
 * gives its encoding, valid while the value keeps its type.  TCL_ERROR with
 * "illegal type \"%s\": %s" in the result when an interpreter is given.
 */
ZN_EXPORT int KelTcl_GetTypeFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outEncoding);
/*
 * A type value holding a copy of `encoding`, which must be "?" or one whole
 * valid type; `text`, when given, is its string form.  Null otherwise.
 */
ZN_EXPORT Tcl_Obj *KelTcl_NewTypeObj(const char *encoding, const char *text);
/* The same for the first type of a list of encodings. */
ZN_EXPORT Tcl_Obj *KelTcl_NewTypeObjFirst(const char *encodings, const char *text);

/* Creates the type commands in ::keltcl (all exported); a null interpreter: nothing. */
ZN_EXPORT int KelTcl_InitTypeCommands(Tcl_Interp *interp);

ZN_END_DECLS

#endif
