# Tests of: The abstract interpreter, language loading, namespaces and conveniences.
kel_add_gtest(CoreInterpTests
  SOURCES InterpLanguageTests.mm InterpNamespaceTests.mm InterpConvenienceTests.mm InterpFakes.m
  LIBS ${KEL_CORE_TEST_LIBS})

# Loading fake language frameworks by name from a library root of their own.
kel_add_gtest(CoreInterpLoadTests SOURCES InterpLoadTests.mm LIBS ${KEL_CORE_TEST_LIBS})
add_dependencies(CoreInterpLoadTests ${KEL_INTERP_FAKE_FRAMEWORKS})
target_compile_definitions(CoreInterpLoadTests PRIVATE
  KEL_INTERP_TEST_LIBROOT="${KEL_INTERP_TEST_LIBROOT}" KEL_FRAMEWORKS_DIR="${KEL_FRAMEWORKS_DIR}")

# AppKit loaded in the process: its start notification begins the bundle scan.
kel_add_gtest(CoreInterpAppKitStartTests SOURCES InterpAppKitStartTests.mm
  LIBS ${KEL_CORE_TEST_LIBS} GNUstep::Gui)
