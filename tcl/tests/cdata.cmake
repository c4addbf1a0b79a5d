# Tests: C data and function commands, and the console commands.
kel_add_tcltest(KelTclCDataScript cdata.test $<TARGET_FILE:keltclsh>)
kel_add_tcltest(KelTclConsoleScript console.test $<TARGET_FILE:keltclsh>)
kel_add_gtest(KelTclCDataTests
  SOURCES KelTclCDataTests.mm
  LIBS KelTcl KelCore)
