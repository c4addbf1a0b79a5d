# Tests: bad input gives a Tcl error, never a crash of the shell.
get_target_property(_robustness_fw KelTcl KEL_FRAMEWORK_DIR)
find_program(KEL_TCLSH NAMES tclsh8.6 tclsh REQUIRED)
kel_add_test_run(KelTclRobustnessScript
  COMMAND ${KEL_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/robustness.test)
set_property(TEST KelTclRobustnessScript APPEND PROPERTY ENVIRONMENT
  "TCLLIBPATH=${_robustness_fw}/Versions/A/Resources")
