// How the located directories reach an interpreter: stock Tcl has no
// variables of its own for them, so each interpreter gets them as Tcl
// variables when the system creates or meets it.
#import <TclNest/ZNTclRuntime.h>

#include <string>
#include <sys/stat.h>

void ZNTclRuntime_ApplyLibrary(Tcl_Interp *interp) {
    const char *dir = ZNTclRuntime_LibraryDirectory;
    if (!interp || !dir)
        return;
    // A directory without init.tcl would make Tcl_Init fail: keep Tcl's own.
    struct stat st;
    std::string init = std::string(dir) + "/init.tcl";
    if (stat(init.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return;
    Tcl_SetVar2Ex(interp, "tcl_library", NULL, Tcl_NewStringObj(dir, -1), TCL_GLOBAL_ONLY);
}

// Appends `dir` to the list in the global `var` unless it is there already.
static int AppendUnique(Tcl_Interp *interp, const char *var, const char *dir) {
    Tcl_Obj *list = Tcl_GetVar2Ex(interp, var, NULL, TCL_GLOBAL_ONLY);
    list = list ? Tcl_DuplicateObj(list) : Tcl_NewObj();
    Tcl_IncrRefCount(list);
    int count = 0;
    Tcl_Obj **items = NULL;
    int rc = Tcl_ListObjGetElements(interp, list, &count, &items);
    if (rc == TCL_OK) {
        bool present = false;
        for (int i = 0; i < count && !present; i++)
            present = strcmp(Tcl_GetString(items[i]), dir) == 0;
        if (!present) {
            Tcl_ListObjAppendElement(NULL, list, Tcl_NewStringObj(dir, -1));
            if (!Tcl_SetVar2Ex(interp, var, NULL, list, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
                rc = TCL_ERROR;
        }
    }
    Tcl_DecrRefCount(list);
    return rc;
}

int ZNTclRuntime_ApplyPaths(Tcl_Interp *interp) {
    if (!interp)
        return TCL_OK;
    const char *dirs[] = {ZNTclRuntime_AutoPathDirectory, ZNTclRuntime_PkgPathDirectory};
    for (const char *dir : dirs)
        if (dir && AppendUnique(interp, "auto_path", dir) != TCL_OK)
            return TCL_ERROR;
    return TCL_OK;
}

int ZNTclRuntime_InitInterp(Tcl_Interp *interp) {
    ZNTclRuntime_ApplyLibrary(interp);
    if (Tcl_Init(interp) != TCL_OK)
        return TCL_ERROR;
    return ZNTclRuntime_ApplyPaths(interp);
}
