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

/* Fills the method slots of the language table. */
void KelTclHook_FillMethodSlots(void);
/* Adds the class autoload handler. */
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
/* Whether a message to a Tcl-bodied method runs its body directly (the option). */
int KelTclHook_DirectInvokeEnabled(void);
/*
 * The body of a Tcl method that a send may run directly, taken from the
 * record of the method found while the core's method lock is still held
 * (another thread may remove the method once it is dropped): -1 when the
 * method is no Tcl method of this thread's (the send goes on through the
 * runtime), 0 with the body counted in *outBody, 1 when the method has no
 * body.  KelTclHook_DirectInvoke gives the count back.
 */
int KelTclHook_DirectTake(struct ZNMethodRecord *record, void **outBody);
/*
 * Runs what KelTclHook_DirectTake took (state 0 or 1) for a send: the Tcl
 * code with the result or message set in `interp`.  values[0] is the
 * receiver word, values[1] the selector slot, then the arguments.
 */
#ifdef __OBJC__
int KelTclHook_DirectInvoke(Tcl_Interp *interp, id receiver, Class cls, int index, SEL selector,
                            void *body, struct ZNMethodDesc *desc, int count, void **values,
                            ZNDStr *err);
#endif
/* The result of a command that is not available yet: TCL_ERROR. */
int KelTclHook_NotAvailable(Tcl_Interp *interp, const char *command);

#ifdef __cplusplus
}
#endif

#endif
