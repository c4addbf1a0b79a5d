# Tests of: Library root, settings, registry store, property lists; library loading and class autoload.
kel_add_gtest(CoreConfigTests SOURCES ConfigTests.mm LIBS ${KEL_CORE_TEST_LIBS})
target_compile_definitions(CoreConfigTests PRIVATE
  CONFIG_PROBE="$<TARGET_FILE:kel_config_probe>"
  CORE_FRAMEWORK_DIR="${KEL_FRAMEWORKS_DIR}/KelCore.framework")
add_dependencies(CoreConfigTests kel_config_probe)

# Answers one configuration question per run, for tests that vary the environment.
add_executable(kel_config_probe ConfigProbe.mm)
target_link_libraries(kel_config_probe PRIVATE KelCore)

kel_add_gtest(CoreLoadTests SOURCES LoadTests.mm LIBS ${KEL_CORE_TEST_LIBS} ${CMAKE_DL_LIBS})
target_compile_definitions(CoreLoadTests PRIVATE
  DLL_FIXTURE_A="$<TARGET_FILE:KelDllFixtureA>"
  DLL_FIXTURE_B="$<TARGET_FILE:KelDllFixtureB>")
add_dependencies(CoreLoadTests KelDllFixtureA KelDllFixtureB)
