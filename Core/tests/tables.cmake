# Tests of: Table files, the constructor map and the selector map.
kel_add_gtest(CoreTableTests SOURCES TableTests.mm MapTests.mm LIBS ${KEL_CORE_TEST_LIBS})
