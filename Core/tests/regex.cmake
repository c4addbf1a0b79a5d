# The regular-expression engine and the regular-expression categories.
kel_add_gtest(CoreRegexTests
  SOURCES RegexEngineTests.cc RegexDifferentialTests.cc RegexFuzzTests.cc
  LIBS ${KEL_CORE_TEST_LIBS})
kel_add_gtest(CoreRegexCategoryTests
  SOURCES RegexCategoryTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
