# Tests: reference search with the Tcl interpreter as a holder.
kel_add_gtest(KelTclRefSearchTests
  SOURCES KelTclRefSearchTests.mm
  LIBS KelTcl KelCore)
