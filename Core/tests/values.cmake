# Tests of: Interpreter values, the built-in ObjC language and ZNObjCObject.
kel_add_gtest(CoreValueTests
  SOURCES ValueTests.mm ObjCObjectTests.mm ObjCLangTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
# A WebScript interpreter class is loaded in this process only.
kel_add_gtest(CoreWebScriptValueTests
  SOURCES WebScriptValueTests.mm WebScriptStub.m
  LIBS ${KEL_CORE_TEST_LIBS})
# C types and C data objects.
kel_add_gtest(CoreCDatumTests SOURCES CDatumTests.mm LIBS ${KEL_CORE_TEST_LIBS})
