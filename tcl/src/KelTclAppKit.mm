// The ::appkit commands: a graphical application from Tcl.  They need the
// AppKit integration, which the core loads by name.
#import <Foundation/Foundation.h>

#include "KelTclPrivate.h"
#include <KelCore/ZNException.h>
#import <KelCore/ZNInterp.h>

#include <cstdio>
#include <string>

namespace {

struct AppkitCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
    unsigned char exported;
};

const AppkitCommand kCommands[] = {
    {"run", KelTcl_AppkitRunObjCmd, 0},
    {"after", KelTcl_AppkitAfterObjCmd, 0},
    {"load", KelTcl_AppkitLoadObjCmd, 0},
    {nullptr, nullptr, 0},
};

// +loadAppKit inside the exception helper: a failing load is a NO.
bool LoadAppKit(void) {
    BOOL loaded = NO;
    id failure = ZNGuard([&] { loaded = [ZNInterp loadAppKit]; });
    return !failure && loaded;
}

int Fail(Tcl_Interp *interp, const char *text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

// A command the AppKit integration provides, not available without it.
int notAvailable(Tcl_Interp *interp, const char *command) {
    return Fail(interp, (std::string("\"") + command + "\" is not available yet").c_str());
}

} // namespace

extern "C" int KelTcl_InitAppKit(Tcl_Interp *interp) {
    if (!interp)
        return 0;
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, "::appkit", NULL, TCL_GLOBAL_ONLY);
    if (!ns)
        ns = Tcl_CreateNamespace(interp, "::appkit", NULL, NULL);
    if (!ns)
        return 1;
    char full[200];
    for (const AppkitCommand *row = kCommands; row->name; row++) {
        snprintf(full, sizeof full, "%s::%s", "::appkit", row->name);
        Tcl_CreateObjCommand(interp, full, row->proc, NULL, NULL);
        if (row->exported && Tcl_Export(interp, ns, row->name, 0) != TCL_OK)
            return 1;
    }
    return 0;
}

extern "C" int KelTcl_AppkitRunObjCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    if (!LoadAppKit())
        return Fail(interp, "could not load appkit");
    if (!NSClassFromString(@"ZNApplication") || !NSClassFromString(@"NSApplication"))
        return Fail(interp, "appkit is not loaded");
    // Starting the application belongs to the AppKit integration's support.
    return notAvailable(interp, "appkit::run");
}

extern "C" int KelTcl_AppkitAfterObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                        Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "command ?delay?");
        return TCL_ERROR;
    }
    double delay = 0;
    if (objc == 3 && Tcl_GetDoubleFromObj(interp, objv[2], &delay) != TCL_OK)
        return TCL_ERROR;
    // The scheduled code is run and reported by the AppKit integration.
    if (!LoadAppKit())
        return Fail(interp, "could not load appkit");
    return notAvailable(interp, "appkit::after");
}

extern "C" int KelTcl_AppkitLoadObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                       Tcl_Obj *const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(LoadAppKit() ? 1 : 0));
    return TCL_OK;
}
