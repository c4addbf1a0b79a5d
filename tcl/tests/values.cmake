# Tests: objects as values, converters, selector and pointer values, sends
# and the utility commands.
kel_add_gtest(KelTclValuesTests
  SOURCES KelTclValuesTests.mm KelTclSelectorTests.mm
  LIBS KelTcl KelCore)
kel_add_tcltest(KelTclValuesScript values.test)
kel_add_gtest(KelTclIdTableTests
  SOURCES KelTclIdTableTests.mm ${PROJECT_SOURCE_DIR}/tcl/src/objects/KelTclIdTable.mm
  LIBS KelTcl KelCore)
target_include_directories(KelTclIdTableTests PRIVATE ${KEL_TCL_PRIVATE_DIR})
