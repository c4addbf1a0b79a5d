# Tests: package start-up, options, errors, the interpreter and value classes.
kel_add_gtest(KelTclBridgeTests
  SOURCES KelTclInterpTests.mm KelTclValueObjectTests.mm
  LIBS KelTcl)
kel_add_gtest(KelTclByNameTests SOURCES KelTclLoadByNameTests.mm LIBS KelCore)
add_dependencies(KelTclByNameTests KelTcl)

kel_add_tcltest(KelTclPackageScript package.test)
# Command-line defaults reach tclsh's defaults domain; tcltest ignores them.
kel_add_tcltest(KelTclDefaultsScript defaults.test -ZNTcl_GlobalC 0 -ZNTcl_VerboseErrors NO)
