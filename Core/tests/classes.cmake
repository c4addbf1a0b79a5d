# Categories, protocols and run-time classes.
kel_add_gtest(CoreCategoryTests
  SOURCES CategoryTests.mm ProtocolTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_include_directories(CoreCategoryTests PRIVATE
  ${KEL_CORE_PRIVATE_DIRS})
kel_add_gtest(CoreClassTests
  SOURCES ClassTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_include_directories(CoreClassTests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../platform)
