#include "KelTclHooks.h"

#include <string>

extern "C" void KelTclHook_FillMethodSlots(void) {}

extern "C" void KelTclHook_AddClassAutoload(void) {}

extern "C" int KelTclHook_InitTypeCommands(Tcl_Interp *) { return 0; }

extern "C" int KelTclHook_LinkVar(Tcl_Interp *interp, const char *name, const char *, void *) {
    std::string text = std::string("cannot link variable \"") + (name ? name : "") +
                       "\": not available yet";
    if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}

extern "C" void KelTclHook_UnlinkVar(Tcl_Interp *, const char *) {}

extern "C" int KelTclHook_DirectInvokeEnabled(void) { return 0; }

extern "C" int KelTclHook_NotAvailable(Tcl_Interp *interp, const char *command) {
    std::string text = std::string("\"") + (command ? command : "") + "\" is not available yet";
    if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}
