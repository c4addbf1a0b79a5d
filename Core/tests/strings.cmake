# Dynamic strings, hash tables, matching, output and errors.
kel_add_gtest(CoreStringsTests
  SOURCES DStrTests.mm HashTests.cc MatchTests.cc LogTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
# Where the console tests write when run outside CTest (no KEL_TEST_HOME).
target_compile_definitions(CoreStringsTests PRIVATE
  KEL_STRINGS_TEST_HOME="${CMAKE_BINARY_DIR}/test-home/CoreStringsTests")
