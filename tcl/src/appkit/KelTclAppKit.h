/*
 * The ::appkit commands: the graphical application of an interpreter.
 */
#ifndef KELTCL_KELTCLAPPKIT_H
#define KELTCL_KELTCLAPPKIT_H

#include "interp/KelTclPrivate.h"

ZN_BEGIN_DECLS

/* The ::appkit commands. */
int KelTcl_AppkitRunObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AppkitAfterObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AppkitLoadObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
