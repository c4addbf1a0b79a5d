/*
 * Private interface of sends from Tcl: selector values, the send commands
 * and the unknown-command handler that makes object words commands.
 */
#ifndef KELTCL_KELTCLSEND_H
#define KELTCL_KELTCLSEND_H

#include "objects/KelTclValuesPrivate.h"

ZN_BEGIN_DECLS

/* ---- Installation into an interpreter ---- */

/*
 * Installs the unknown-command handler of the global namespace (object and
 * function-datum words become commands) in front of the previous handler.
 * Call after the ::keltcl commands exist; a second call does nothing.
 */
ZN_EXPORT int KelTcl_InstallUnknownHandler(Tcl_Interp *interp);

/*
 * The command an unknown first word stands for: ::keltcl::msg_send for an
 * object, ::keltcl::__call__ for a function datum, else null.
 */
ZN_EXPORT Tcl_Command KelTcl_UnknownCommandHook(Tcl_Interp *interp, Tcl_Obj *word);

/* ---- Sends ---- */

/*
 * Gives the language table the Tcl steps of a send through the core's
 * entry: a Tcl method body run without the runtime, the interpreter as the
 * language's current word and the lending scope of an object result around
 * the call, and the result or error, with the releases that waited, inside
 * the send's pool.
 */
void KelTcl_InstallSendSteps(ZNLang *lang);

/* ---- Selector values ("KelTclSelector") ---- */

/*
 * A word read as a selector in one step: its name (valid while the value
 * lives; null for a null-selector word), the colons of the name, and, when
 * outSelector is given, the selector (registered when new).
 */
int KelTcl_SelectorInfoFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outName,
                               int *outColons, SEL *outSelector);

/* As KelTcl_SelectorInfoFromObj, but a name new to the runtime gets no selector (null). */
int KelTcl_FindSelectorFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outName,
                               int *outColons, SEL *outSelector);

/* ---- Commands ---- */

int KelTcl_MsgSendObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_MsgSendSuperObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_MsgSendExObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_SuperObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ExObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* The hidden command the unknown handler runs. */
int KelTcl_UnknownObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
