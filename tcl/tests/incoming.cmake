# Tests: what incoming calls of Tcl methods keep from call to call.
kel_add_gtest(KelTclIncomingCacheTests
  SOURCES KelTclIncomingCacheTests.mm
  LIBS KelTcl KelCore)
