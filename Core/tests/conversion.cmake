# C value conversion through the test language.
kel_add_gtest(CoreConversionTests
  SOURCES ConversionTests.mm CompoundConversionTests.mm PathConversionTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
