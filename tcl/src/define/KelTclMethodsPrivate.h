/*
 * Private interface of the definition commands (classes, categories,
 * protocols), of the declaration commands and of the class autoload hook.
 */
#ifndef KELTCL_KELTCLMETHODSPRIVATE_H
#define KELTCL_KELTCLMETHODSPRIVATE_H

#include <stdarg.h>
#include <tcl.h>
#include <objc/runtime.h>
#include <KelCore/ZNCategory.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNSend.h>

ZN_BEGIN_DECLS

/* ---- Definitions ---- */

/* The one definition whose body is being evaluated (the interpreter is not used). */
void KelTcl_SetDefinition(Tcl_Interp *interp, ZNCategoryRecord *record);
ZNCategoryRecord *KelTcl_CurrentDefinition(Tcl_Interp *interp);
/*
 * Evaluates a definition body with a new record as the current definition:
 * the record, or NULL with the Tcl error (the body line added to the error
 * information) and the record freed.
 */
ZNCategoryRecord *KelTcl_EvalDefinitionBody(Tcl_Interp *interp, Class cls, const char *name,
                                            Tcl_Obj *body);
/* Evaluates the body, adds the protocols and installs or defines the protocol. */
int KelTcl_DefineCategoryOrProtocol(Tcl_Interp *interp, Class cls, const char *name, Tcl_Obj *body,
                                    Tcl_Obj *protocols);
/* Adds each protocol of a Tcl list to the record; "no protocol \"%.50s\"". */
int KelTcl_AddProtocols(Tcl_Interp *interp, ZNCategoryRecord *record, Tcl_Obj *list);

/* The class autoload hook and its one-time registration. */
ZN_EXPORT Class KelTcl_LoadClass(const char *name);
void KelTcl_ClassInit(void);

/* ---- Commands ---- */

int KelTcl_ClassObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ClassRenameObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ClassLoadObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_CategoryObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ForgetObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_ProtocolObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_DyloadObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_MethodObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* ---- Declarations ---- */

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

ZN_END_DECLS

#endif
