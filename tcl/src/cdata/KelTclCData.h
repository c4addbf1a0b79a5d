/*
 * Private interface of C data: datum values, pointers, memory, C functions
 * and globals, and their commands.
 */
#ifndef KELTCL_KELTCLCDATA_H
#define KELTCL_KELTCLCDATA_H

#include "objects/KelTclValuesPrivate.h"

ZN_BEGIN_DECLS

/* ---- C datum values ("KelTclCFun") ---- */

/* The private entry of an anonymous value, or null (named values, other types). */
ZNCFunEntry *KelTcl_DatumOf(Tcl_Obj *value);

/* The registry name of a named value, or null. */
const char *KelTcl_CFunNameOf(Tcl_Obj *value);

/*
 * A datum made from `source` (an offset or cast of it) keeps the memory
 * that `source` owns (the characters of an "&word" datum) alive as well.
 */
void KelTcl_ShareDatumOwner(Tcl_Obj *value, ZNCFunEntry *source);

/* Whether the datum points into memory its value owns (never to be freed). */
int KelTcl_DatumOwnsAddress(Tcl_Obj *value);

/*
 * Reads a word as one C type (type and registered names allowed); its
 * encoding is appended.  TCL_ERROR with "illegal type ..." in the result.
 */
int KelTcl_ReadTypeWord(Tcl_Interp *interp, Tcl_Obj *word, ZNDStr *encoding);

/* ---- Commands ---- */

int KelTcl_FunObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_PtrObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_MallocObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ReallocObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_FreeObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_OffsetObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_NullObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ThenullpObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_FetchObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_StoreObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_CallObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* __call__: its first word is the datum (the unknown handler passes the command's words). */
int KelTcl_DunderCallObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

int KelTcl_DefunObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_DefvarObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_DefconstObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_TypeofObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AddrofObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
