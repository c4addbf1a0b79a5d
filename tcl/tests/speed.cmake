# Tests: the caches and shortcuts of sends from Tcl.
kel_add_gtest(KelTclSendCacheTests
  SOURCES KelTclSendCacheTests.mm
  LIBS KelTcl KelCore)
