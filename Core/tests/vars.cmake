# Instance, class and extra variables.
kel_add_gtest(CoreVarTests SOURCES VarTests.mm LIBS ${KEL_CORE_TEST_LIBS})
