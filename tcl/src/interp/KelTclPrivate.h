/*
 * Private interface of the package start-up, the options, the error
 * mapping and the interpreter and value classes.
 */
#ifndef KELTCL_KELTCLPRIVATE_H
#define KELTCL_KELTCLPRIVATE_H

#include <KelTcl/KelTcl.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>

ZN_BEGIN_DECLS

/* The one-time initialisation of the module. */
void KelTcl_ModuleInit(void);
/* Set by the package entry points: Tcl was running before the bridge. */
extern unsigned char KelTcl_LoadedByTcl;

/* ::keltcl::config "name ?val?": reads and sets a "_cf_" C global. */
int KelTcl_ConfigCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
/* The option commands of ::keltcl::config; client data is the flag's address. */
int KelTcl_ConfigFlagObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/* The deletion callback of a wrapped interpreter. */
void KelTcl_InterpDeleted(ClientData object, Tcl_Interp *interp);

ZN_END_DECLS

#ifdef __cplusplus
/* A dynamic string for the length of a scope. */
struct KelTclDStr {
    ZNDStr ds;
    KelTclDStr() { ZNDStr_Init(&ds); }
    ~KelTclDStr() { ZNDStr_Clear(&ds); }
    KelTclDStr(const KelTclDStr &) = delete;
    KelTclDStr &operator=(const KelTclDStr &) = delete;
    ZNDStr *operator&() { return &ds; }
    const char *text() const { return ds.string; }
    int length() const { return ds.length; }
};
#endif

ZN_BEGIN_DECLS

/* ---- Commands ---- */

int KelTcl_IgetsObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_IputsObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_DmsgObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

ZN_END_DECLS

#endif
