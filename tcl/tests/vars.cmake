# Tests: linked C variables, instance variables as Tcl variables, ivarset
# and xvarset.
kel_add_gtest(KelTclVarsTests
  SOURCES KelTclVarsTests.mm
  LIBS KelTcl KelCore)
target_include_directories(KelTclVarsTests PRIVATE ${PROJECT_SOURCE_DIR}/tcl/src)

get_target_property(_vars_fw KelTcl KEL_FRAMEWORK_DIR)
kel_add_test_run(KelTclVarsScript COMMAND ${KEL_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/vars.test)
set_property(TEST KelTclVarsScript APPEND PROPERTY ENVIRONMENT
  "TCLLIBPATH=${_vars_fw}/Versions/A/Resources")
