# The runtime layer, the object registry and object identifiers.
kel_add_gtest(CoreObjectTests
  SOURCES IdNameTests.mm IdRegistryTests.mm IdCheckTests.mm RuntimeLayerTests.mm
    IdSetTests.cc ${PROJECT_SOURCE_DIR}/Core/src/objects/ZNIdSet.cc
  LIBS ${KEL_CORE_TEST_LIBS})
target_include_directories(CoreObjectTests PRIVATE
  ${KEL_CORE_PRIVATE_DIRS})
