# Language tables, C types, class maps and converter slots.
kel_add_gtest(CoreLangTests SOURCES LangTests.mm ConvertGenericTests.mm LIBS ${KEL_CORE_TEST_LIBS})
