# Tests: Tcl threads and Objective-C threads meeting the bridge.
kel_add_gtest(KelTclThreadTests
  SOURCES KelTclThreadTests.mm
  LIBS KelTcl KelCore)
kel_add_tcltest(KelTclThreadsScript threads.test)
# Every case starts its own children: each runs alone only.
kel_add_test_run(KelTclThreadDefsScript EACH_CASE_ALONE
  COMMAND ${KEL_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/threaddefs.test)
set_property(TEST KelTclThreadDefsScript APPEND PROPERTY ENVIRONMENT "TCLLIBPATH=${_keltcl_fw}")
