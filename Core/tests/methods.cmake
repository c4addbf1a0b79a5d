# Method registry and method signatures.
kel_add_gtest(CoreMethodTests
  SOURCES MethodBatchTests.mm MethodRemoveTests.mm SignatureTests.mm DispatchTableTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_include_directories(CoreMethodTests PRIVATE
  ${CMAKE_CURRENT_SOURCE_DIR}/../platform ${CMAKE_CURRENT_SOURCE_DIR}/../src)
