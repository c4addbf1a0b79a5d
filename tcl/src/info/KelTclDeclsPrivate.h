/*
 * Private interface of the type, declaration and introspection commands.
 */
#ifndef KELTCL_KELTCLDECLSPRIVATE_H
#define KELTCL_KELTCLDECLSPRIVATE_H

#include "KelTclValuesPrivate.h"

ZN_BEGIN_DECLS

/* The type commands, created in ::keltcl by KelTcl_InitTypeCommands. */
extern const KelTclCommand KelTcl_TypeCommands[];

/* Definition flags of the declaration parser when no flag word is given. */
#define KELTCL_DECL_DEFAULT_FLAGS 0x77

/*
 * Reads `objc` words as declaration flags into `outFlags` (starting from the
 * default), the -prefix argument into `outPrefix` (null when none) and the
 * -cpp argument into `outCpp` (null when none); a null `outCpp` refuses
 * -cpp.  TCL_ERROR with the message in the result.
 */
int KelTcl_ParseDeclFlags(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int *outFlags,
                          const char **outPrefix, const char **outCpp);

int KelTcl_CdefineObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_CincludeObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_CimpObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_UnparseObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_XinfoObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
