# Tests: canonical values of objects made again after their last value went.
kel_add_gtest(KelTclIdentityReuseTests
  SOURCES KelTclIdentityReuseTests.mm
  LIBS KelTcl KelCore)

# Tests: an object's values shared as its canonical value, across type changes and scripts.
kel_add_gtest(KelTclSharedValueTests
  SOURCES KelTclSharedValueTests.mm
  LIBS KelTcl KelCore)
