# Tests: package start-up, options, errors, the interpreter and value classes.
kel_add_gtest(KelTclBridgeTests
  SOURCES KelTclInterpTests.mm KelTclValueObjectTests.mm
  LIBS KelTcl)
kel_add_gtest(KelTclByNameTests SOURCES KelTclLoadByNameTests.mm LIBS KelCore)
add_dependencies(KelTclByNameTests KelTcl)

# tcltest files in a plain tclsh8.6 that finds the package through TCLLIBPATH.
find_program(KEL_TCLSH tclsh8.6 REQUIRED)
get_target_property(_keltcl_fw KelTcl KEL_FRAMEWORK_DIR)
function(kel_add_tcltest name file)
  kel_add_test_run(${name} COMMAND ${KEL_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${ARGN})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "TCLLIBPATH=${_keltcl_fw}")
endfunction()
kel_add_tcltest(KelTclPackageScript package.test)
# Command-line defaults reach tclsh's defaults domain; tcltest ignores them.
kel_add_tcltest(KelTclDefaultsScript defaults.test -ZNTcl_GlobalC 0 -ZNTcl_VerboseErrors NO)
