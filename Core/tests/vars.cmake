# Instance, class and extra variables.
kel_add_gtest(CoreVarTests SOURCES VarTests.mm LIBS ${KEL_CORE_TEST_LIBS})
# Key-value coding, the root-class additions and the shared nil object.
kel_add_gtest(CoreKeyValueCodingTests SOURCES KeyValueCodingTests.mm LIBS ${KEL_CORE_TEST_LIBS})
