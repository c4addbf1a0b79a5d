# Tests: C data and function commands, and the console commands.
kel_add_tcltest(KelTclCDataScript cdata.test)
kel_add_tcltest(KelTclConsoleScript console.test)
set_property(TEST KelTclCDataScript KelTclConsoleScript APPEND PROPERTY ENVIRONMENT
  "KELTCLSH=$<TARGET_FILE:keltclsh>")
kel_add_gtest(KelTclCDataTests
  SOURCES KelTclCDataTests.mm
  LIBS KelTcl KelCore)
