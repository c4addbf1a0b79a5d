# Method registry and method signatures.
kel_add_gtest(CoreMethodTests
  SOURCES MethodBatchTests.mm MethodRemoveTests.mm SignatureTests.mm DispatchTableTests.mm
    MethodLockTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_include_directories(CoreMethodTests PRIVATE
  ${KEL_CORE_PRIVATE_DIRS})
