// Installing the bridge into one Tcl interpreter.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include "send/KelTclSend.h"
#include <KelTcl/KelTclTypes.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <TclNest/ZNTclRuntime.h>

#include <cstdio>
#include <string>

static const char kStartupScript[] =
    "if [file exists $keltcl_library/keltcl.tcl] {\n"
    "  source $keltcl_library/keltcl.tcl\n"
    "} else {\n"
    "  set msg \"can't find $keltcl_library/keltcl.tcl; perhaps you \"\n"
    "  append msg \"need to\\ninstall KelTcl?\"\n"
    "  error $msg\n"
    "}\n";

// Scripts name the exported commands without a namespace.  Tcl_Import
// first runs auto_import, which reads every tclIndex on auto_path for
// autoloaded ::keltcl commands (there are none; the index is read when a
// command is first unknown anyway): it is hidden meanwhile.
static int ImportCommands(Tcl_Interp *interp) {
    bool hidden = Tcl_HideCommand(interp, "auto_import", "auto_import") == TCL_OK;
    Tcl_ResetResult(interp);
    int rc = Tcl_Import(interp, Tcl_GetGlobalNamespace(interp), "::keltcl::*", 0);
    if (hidden && Tcl_ExposeCommand(interp, "auto_import", "auto_import") != TCL_OK)
        rc = TCL_ERROR;
    return rc;
}

// Found or created, so that a second installation into one interpreter works.
static Tcl_Namespace *Namespace(Tcl_Interp *interp, const char *name) {
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, name, NULL, TCL_GLOBAL_ONLY);
    return ns ? ns : Tcl_CreateNamespace(interp, name, NULL, NULL);
}

static int InstallCommands(Tcl_Interp *interp, Tcl_Namespace *keltcl) {
    char full[256];
    for (const KelTclCommand *row = KelTcl_Commands; row->name; row++) {
        snprintf(full, sizeof full, "%s::%s", "::keltcl", row->name);
        Tcl_CreateObjCommand(interp, full, row->proc, NULL, NULL);
        if ((unsigned char)row->exported && Tcl_Export(interp, keltcl, row->name, 0) != TCL_OK)
            return TCL_ERROR;
    }
    // Escaped, so that they match only the names made of one and two stars.
    if (Tcl_Export(interp, keltcl, "\\*", 0) != TCL_OK ||
        Tcl_Export(interp, keltcl, "\\*\\*", 0) != TCL_OK)
        ZNAssertFailed(__FILE__, __LINE__);
    return TCL_OK;
}

extern "C" int KelTcl_Init(Tcl_Interp *interp) {
    KelTcl_ModuleInit();
    if (!KelTcl_Lang) {
        if (interp)
            Tcl_SetObjResult(interp,
                             Tcl_NewStringObj("the core refused the KelTcl language table", -1));
        return TCL_ERROR;
    }
    if (!interp || Tcl_IsSafe(interp))
        return TCL_OK;
    // Installed on the interpreter's own thread, which it belongs to.
    KelTcl_NoteInterp(interp);

    if (!Namespace(interp, "::c"))
        return TCL_ERROR;
    Tcl_Namespace *keltcl = Namespace(interp, "::keltcl");
    if (!keltcl)
        return TCL_ERROR;
    Tcl_SetVar(interp, "::keltcl::version", KelTcl_VersionName(), TCL_GLOBAL_ONLY);

    if (InstallCommands(interp, keltcl) != TCL_OK)
        return TCL_ERROR;
    KelTclRelease_WatchInterp(interp);
    if (KelTcl_InstallUnknownHandler(interp) != TCL_OK)
        return TCL_ERROR;
    if (KelTcl_InstallDescriber(interp) != TCL_OK)
        return TCL_ERROR;
    if (KelTcl_InitConfig(interp))
        return TCL_ERROR;

    const char *framework = ZNKelSys_FrameworkPath("KelTcl");
    std::string library = std::string(framework ? framework : "") + "/Resources/library";
    Tcl_SetVar2Ex(interp, "keltcl_library", NULL, Tcl_NewStringObj(library.c_str(), -1),
                  TCL_GLOBAL_ONLY);

    if (KelTcl_InitTypeCommands(interp) != TCL_OK || KelTcl_InitAppKit(interp))
        return TCL_ERROR;
    // An interpreter met through the package gets the located directories too.
    if (ZNTclRuntime_ApplyPaths(interp) != TCL_OK)
        return TCL_ERROR;
    if (Tcl_PkgProvide(interp, "KelTcl", "5.1") != TCL_OK)
        return TCL_ERROR;
    if (Tcl_Eval(interp, kStartupScript) != TCL_OK)
        return TCL_ERROR;
    return ImportCommands(interp);
}

// A host that loads the package from Tcl may have no autorelease pool: the
// thread gets one for good, and each command keeps a local one.
static void EnsureThreadPool(void) {
    static thread_local bool made;
    if (made)
        return;
    made = true;
    [NSAutoreleasePool new];
}

// Entered from Tcl's load: nothing may unwind into Tcl's frames.
static int GuardedInit(Tcl_Interp *interp) {
    KelTcl_LoadedByTcl = 1;
    int rc = TCL_ERROR;
    id failure = ZNGuard([&] {
        // Before this thread's first message: while another thread of
        // Tcl's Thread package sets the bridge up, the classes' dispatch
        // tables are rebuilt, and the runtime frees the old ones under any
        // reader.
        KelTcl_ModuleInit();
        EnsureThreadPool();
        rc = KelTcl_Init(interp);
    });
    return failure ? KelTcl_ErrorFromException(interp, failure) : rc;
}

extern "C" int Keltcl_Init(Tcl_Interp *interp) { return GuardedInit(interp); }

extern "C" int Keltcl_SafeInit(Tcl_Interp *interp) { return GuardedInit(interp); }
