# Tests: objects as values, converters, selector and pointer values, sends
# and the utility commands.
kel_add_gtest(KelTclValuesTests
  SOURCES KelTclValuesTests.mm KelTclSelectorTests.mm
  LIBS KelTcl KelCore)

# The script tests run in a plain tclsh that finds the package by its path.
get_target_property(_values_fw KelTcl KEL_FRAMEWORK_DIR)
find_program(KEL_TCLSH NAMES tclsh8.6 tclsh REQUIRED)
kel_add_test_run(KelTclValuesScript
  COMMAND ${KEL_TCLSH} ${CMAKE_CURRENT_SOURCE_DIR}/values.test)
set_property(TEST KelTclValuesScript APPEND PROPERTY ENVIRONMENT
  "TCLLIBPATH=${_values_fw}/Versions/A/Resources")
