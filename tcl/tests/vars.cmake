# Tests: linked C variables, instance variables as Tcl variables, ivarset
# and xvarset.
kel_add_gtest(KelTclVarsTests
  SOURCES KelTclVarsTests.mm
  LIBS KelTcl KelCore)
target_include_directories(KelTclVarsTests PRIVATE ${KEL_TCL_PRIVATE_DIR})
kel_add_tcltest(KelTclVarsScript vars.test)
