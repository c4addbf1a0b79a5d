/*
 * KelTcl: the Tcl bridge's exported C interface.  The bridge is at the same
 * time the framework that the core loads for the language "Tcl", the Tcl
 * package "KelTcl" (load prefix Keltcl) and the library of the Tcl shell.
 */
#ifndef KELTCL_KELTCL_H
#define KELTCL_KELTCL_H

#include <tcl.h>
#include <KelCore/ZNDefs.h>

ZN_BEGIN_DECLS

/* Version texts of the bridge. */
ZN_EXPORT const char *KelTcl_VersionName(void);
ZN_EXPORT const char *KelTcl_BuildDate(void);

/*
 * Initialises the bridge once per process and installs it into `interp`
 * (namespaces ::c, ::keltcl, ::keltcl::config and ::appkit, the commands,
 * the options, keltcl_library, the package and its library script).  A
 * NULL interpreter only initialises; a safe interpreter gets nothing.
 * TCL_OK or TCL_ERROR with the message in the result.
 */
ZN_EXPORT int KelTcl_Init(Tcl_Interp *interp);
/* The package entry points of "load <lib> Keltcl"; both KelTcl_Init. */
ZN_EXPORT int Keltcl_Init(Tcl_Interp *interp);
ZN_EXPORT int Keltcl_SafeInit(Tcl_Interp *interp);

/* For an embedding program: called at the start and end of the one-time initialisation. */
typedef void (*KelTclInitHook)(void);
ZN_EXPORT extern KelTclInitHook KelTcl_PreInitHook;
ZN_EXPORT extern KelTclInitHook KelTcl_PostInitHook;

/* The option part of an installation: 0, or 1 on failure. */
ZN_EXPORT int KelTcl_InitConfig(Tcl_Interp *interp);
/* The ::appkit commands: 0, or 1 on failure. */
ZN_EXPORT int KelTcl_InitAppKit(Tcl_Interp *interp);

/* The bridge's options (one byte each), published as the "_cf_Tcl_" C globals. */
ZN_EXPORT extern unsigned char KelTcl_Config_AutoConvert;
ZN_EXPORT extern unsigned char KelTcl_Config_FlattenPointer;
ZN_EXPORT extern unsigned char KelTcl_Config_CNamespace;
ZN_EXPORT extern unsigned char KelTcl_Config_GlobalC;
ZN_EXPORT extern unsigned char KelTcl_Config_CoerceArgs;
ZN_EXPORT extern unsigned char KelTcl_Config_DirectInvoke;
ZN_EXPORT extern unsigned char KelTcl_Config_AutoConvertCroak;
ZN_EXPORT extern unsigned char KelTcl_Config_HookIvars;
ZN_EXPORT extern unsigned char KelTcl_Config_DescribeValueObjects;
ZN_EXPORT extern unsigned char KelTcl_Config_VerboseErrors;

/*
 * The module's own interpreter: resolves names when no interpreter is at
 * hand.  Each thread has its own (like errno), made on first use.
 */
ZN_EXPORT Tcl_Interp *KelTcl_ThreadPrivateInterp(void);
#define KelTcl_PrivateInterp (KelTcl_ThreadPrivateInterp())

/*
 * Errors across the bridge.  KelTcl_ErrorFromException makes a caught
 * exception the interpreter's error (result and errorCode) and returns the
 * Tcl code; KelTcl_ExceptionFromError makes the interpreter's error an
 * exception (autoreleased, not raised): the very exception again when the
 * error came from one, else a ZNTclException.
 */
ZN_EXPORT int KelTcl_ErrorFromException(Tcl_Interp *interp, id exception);
ZN_EXPORT id KelTcl_ExceptionFromError(Tcl_Interp *interp, int rc);
/* An object's name, and with DescribeValueObjects on also its -description. */
ZN_EXPORT id KelTcl_ObjectDescription(id object);

/*
 * Reads a word as a boolean of the bridge's own commands: a word naming an
 * object is true unless the object is nil ("illegal object -- cannot
 * convert to bool" once it was freed), nil words and NULL are false, C
 * pointers are true unless NULL, other words as Tcl reads them.
 */
ZN_EXPORT int KelTcl_GetBooleanFromObj(Tcl_Interp *interp, Tcl_Obj *value, int *outBool);

/*
 * Debug text for `dmsg`: while KelTcl_DebugMode is set, KelTcl_DebugMessage
 * appends its formatted text (Foundation %@ allowed) to one text of the
 * process, which `dmsg` returns and empties.
 */
ZN_EXPORT extern unsigned char KelTcl_DebugMode;
ZN_EXPORT void KelTcl_DebugMessage(const char *format, ...);

/* The Tcl shell: Tcl_Main with KelTcl_AppInit; returns 0 when the shell loop returns. */
ZN_EXPORT int KelTcl_Main(int argc, char **argv);
ZN_EXPORT int KelTcl_AppInit(Tcl_Interp *interp);
/* Printed after the shell's banner; empty by default. */
ZN_EXPORT extern const char *KelTcl_ShellNotice;

ZN_END_DECLS

#ifdef __OBJC__
@class NSString;
/* Name of the exceptions made from Tcl errors (compared by identity). */
ZN_EXPORT extern NSString *ZNTclException;
#endif

#endif
