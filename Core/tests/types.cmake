# Type encodings, typedefs and instance-variable layout.
kel_add_gtest(CoreTypesTests
  SOURCES TypeScanTests.mm TypeLayoutTests.mm TypeCompareTests.mm TypeQualifierTests.mm
          TypeRewriteTests.mm TypedefTests.mm IvarTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
