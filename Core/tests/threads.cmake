# Per-thread state and temporary memory.
kel_add_gtest(CoreThreadTests SOURCES ThreadTests.mm TempMemoryTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
