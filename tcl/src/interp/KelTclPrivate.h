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

/* The ::appkit commands. */
int KelTcl_AppkitRunObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AppkitAfterObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);
int KelTcl_AppkitLoadObjCmd(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);

/*
 * The wrapper table of ZNTclObject (Tcl_Obj -> its one wrapper).
 * KelTcl_WrapperForTclValue: nil for NULL, the twin's object, the table's
 * wrapper, else ZNID_FAILED with "not an KelTcl object".
 * KelTcl_ObjectForTclValue: nil for NULL, the twin's object, the existing
 * or a new wrapper.
 */
id KelTcl_WrapperForTclValue(Tcl_Obj *value, ZNDStr *err);
id KelTcl_ObjectForTclValue(Tcl_Obj *value, ZNDStr *err);
void KelTcl_ForgetWrapper(id wrapper);

/* Text through Tcl's Unicode interfaces (the empty value for nil). */
#ifdef __OBJC__
@class NSString;
Tcl_Obj *KelTcl_NewStringObjFromString(NSString *string);
NSString *KelTcl_StringFromObj(Tcl_Obj *value);
#endif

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

#endif
