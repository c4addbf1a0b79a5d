# Tests: Tcl threads and Objective-C threads meeting the bridge.
kel_add_gtest(KelTclThreadTests
  SOURCES KelTclThreadTests.mm
  LIBS KelTcl KelCore)
kel_add_tcltest(KelTclThreadsScript threads.test)
