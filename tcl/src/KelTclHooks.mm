#include "KelTclHooks.h"
#include "KelTclMethodsPrivate.h"

#include <KelTcl/KelTcl.h>

#include <string>

extern "C" void KelTclHook_FillMethodSlots(void) { KelTcl_InitMethodSupport(); }

extern "C" void KelTclHook_AddClassAutoload(void) { KelTcl_ClassInit(); }

extern "C" int KelTclHook_InitTypeCommands(Tcl_Interp *) { return 0; }

#include "KelTclVars.h"

extern "C" int KelTclHook_LinkVar(Tcl_Interp *interp, const char *name, const char *type,
                                  void *address) {
    return KelTcl_LinkVar(interp, name, address, type);
}

extern "C" void KelTclHook_UnlinkVar(Tcl_Interp *interp, const char *name) {
    KelTcl_UnlinkVar(interp, name);
}

extern "C" int KelTclHook_DirectInvokeEnabled(void) { return KelTcl_Config_DirectInvoke; }

extern "C" int KelTclHook_NotAvailable(Tcl_Interp *interp, const char *command) {
    std::string text = std::string("\"") + (command ? command : "") + "\" is not available yet";
    if (interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), -1));
    return TCL_ERROR;
}
