/*
 * Private interface of the type, declaration and introspection commands.
 */
#ifndef KELTCL_KELTCLDECLSPRIVATE_H
#define KELTCL_KELTCLDECLSPRIVATE_H

#include "objects/KelTclValuesPrivate.h"

ZN_BEGIN_DECLS

/* The type commands, created in ::keltcl by KelTcl_InitTypeCommands. */
extern const KelTclCommand KelTcl_TypeCommands[];

/* Definition flags of the declaration parser when no flag word is given. */
#define KELTCL_DECL_DEFAULT_FLAGS 0x77

int KelTcl_XinfoObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
