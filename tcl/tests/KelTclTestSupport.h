// Test support: a Tcl interpreter with the bridge installed.
#ifndef KELTCL_TESTS_KELTCLTESTSUPPORT_H
#define KELTCL_TESTS_KELTCLTESTSUPPORT_H

#include <gtest/gtest.h>
#include <tcl.h>

#include <KelTcl/KelTcl.h>

// A new interpreter with Tcl's library and the bridge installed; a failed
// installation fails the running test.
inline Tcl_Interp *KelTclTest_NewInterp() {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Init(interp);
    if (KelTcl_Init(interp) != TCL_OK)
        ADD_FAILURE() << Tcl_GetStringResult(interp);
    return interp;
}

#endif
