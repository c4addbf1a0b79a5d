# Tests: linked C variables, instance variables as Tcl variables, ivarset
# and xvarset.
kel_add_gtest(KelTclVarsTests
  SOURCES KelTclVarsTests.mm
  LIBS KelTcl KelCore)
target_include_directories(KelTclVarsTests PRIVATE ${PROJECT_SOURCE_DIR}/tcl/src)
kel_add_tcltest(KelTclVarsScript vars.test)
