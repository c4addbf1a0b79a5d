# Tests of: The C-function registry and .cfun files.
kel_add_gtest(CoreCFunTests
  SOURCES CFunFileTests.mm CFunResolveTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_compile_definitions(CoreCFunTests PRIVATE
  CFUN_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/cfun"
  CFUN_LIBRARY_A="$<TARGET_FILE:KelCFunFixtureA>"
  CFUN_LIBRARY_B="$<TARGET_FILE:KelCFunFixtureB>")
target_link_libraries(CoreCFunTests PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(CoreCFunTests KelCFunFixtureA KelCFunFixtureB)
