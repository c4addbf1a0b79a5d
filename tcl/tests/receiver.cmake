# Tests: canonical values of objects made again after their last value went.
kel_add_gtest(KelTclIdentityReuseTests
  SOURCES KelTclIdentityReuseTests.mm
  LIBS KelTcl KelCore)
