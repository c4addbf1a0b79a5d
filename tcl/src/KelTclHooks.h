/*
 * Hooks of the Tcl bridge for what later units fill: linked C variables,
 * instance variables in method bodies, script methods and their slots in
 * the language table, the class autoload handler, the type commands and
 * the direct run of Tcl method bodies.  Each hook has least behaviour
 * until then.
 */
#ifndef KELTCL_KELTCLHOOKS_H
#define KELTCL_KELTCLHOOKS_H

#include <tcl.h>
#include <KelCore/ZNDStr.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the method slots of the language table; nothing yet. */
void KelTclHook_FillMethodSlots(void);
/* Adds the class autoload handler; nothing yet. */
void KelTclHook_AddClassAutoload(void);
/* The type commands of an installation: 0, or 1 on failure; none yet. */
int KelTclHook_InitTypeCommands(Tcl_Interp *interp);
/*
 * Links the Tcl variable `name` to C data of `type` at `address`: TCL_OK,
 * or TCL_ERROR with the message in the result ("not available yet").
 */
int KelTclHook_LinkVar(Tcl_Interp *interp, const char *name, const char *type, void *address);
/* Removes a link made by KelTclHook_LinkVar; nothing yet. */
void KelTclHook_UnlinkVar(Tcl_Interp *interp, const char *name);
/* Whether a message to a Tcl-bodied method runs its body directly; off yet. */
int KelTclHook_DirectInvokeEnabled(void);
/* The result of a command that is not available yet: TCL_ERROR. */
int KelTclHook_NotAvailable(Tcl_Interp *interp, const char *command);

#ifdef __cplusplus
}
#endif

#endif
