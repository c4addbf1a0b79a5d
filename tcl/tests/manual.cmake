# Tests: the manual page names every command of the package.
kel_add_tcltest(KelTclManualPage manual.test ${PROJECT_SOURCE_DIR}/tcl/doc/keltcl.n)
