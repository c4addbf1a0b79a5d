# Tests: bad input gives a Tcl error, never a crash of the shell.
kel_add_tcltest(KelTclRobustnessScript robustness.test)
