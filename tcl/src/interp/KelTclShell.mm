// The Tcl shell's main function: a Tcl main loop whose interpreter is the
// default ZNKelTclInterp with the bridge installed.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNConfig.h>
#include <KelCore/ZNException.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <TclNest/ZNTclRuntime.h>

#include <objc/runtime.h>
#include <cstdio>
#include <unistd.h>

const char *KelTcl_ShellNotice = "";

static int AppInit(Tcl_Interp *interp);

// Called by Tcl_Main: nothing may unwind into Tcl's frames.
extern "C" int KelTcl_AppInit(Tcl_Interp *interp) {
    int rc = TCL_ERROR;
    id failure = ZNGuard([&] { rc = AppInit(interp); });
    return failure ? KelTcl_ErrorFromException(interp, failure) : rc;
}

static int AppInit(Tcl_Interp *interp) {
    if (ZNTclRuntime_InitInterp(interp) != TCL_OK)
        return TCL_ERROR;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    ZNKelTclInterp *object = [ZNKelTclInterp interpForTclInterp:interp];
    [ZNKelTclInterp setDefaultInterp:object];
    if (!object || [object keltclInit] != TCL_OK) {
        [pool release];
        return TCL_ERROR;
    }
    // The banner only for an interactive shell without a script.
    if ([[[NSProcessInfo processInfo] arguments] count] == 1 && isatty(0)) {
        printf("KelTcl Shell %s.%s\n", KelTcl_VersionName(),
               KelTcl_ShellNotice ? KelTcl_ShellNotice : "");
        fflush(stdout);
    }
    [object keltclAppInit];
    [pool release];
    return TCL_OK;
}

extern "C" int KelTcl_Main(int argc, char **argv) {
    Class runtime = objc_lookUpClass("ZNTclRuntime");
    if (runtime)
        [(id)runtime performSelector:@selector(tclRuntime)];
    Tcl_Main(argc, argv, KelTcl_AppInit);
    ZNDefaults_Synchronize();
    return 0;
}
