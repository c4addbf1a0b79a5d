# Tests: definition commands and methods written in Tcl.
kel_add_gtest(KelTclMethodTests
  SOURCES KelTclMethodTests.mm
  LIBS KelTcl KelCore)
kel_add_tcltest(KelTclMethodsScript methods.test)
kel_add_tcltest(KelTclTypedefsScript typedefs.test)
