# Reference search and object sets.
kel_add_gtest(CoreRefSearchTests SOURCES RefSearchTests.mm LIBS ${KEL_CORE_TEST_LIBS})
