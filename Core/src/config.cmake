# Library root, settings, registry store, property lists; library loading and class autoload.
list(APPEND KEL_CORE_SOURCES
  src/ZNConfig.mm
  src/ZNRegistry.mm
  src/ZNDll.mm
  src/ZNAutoload.mm
  platform/ZNPlatformDll.cc
)

# The configuration lookup, compiled into the core and into the Tcl runtime
# locator (which does not link the core); hidden in both.
add_library(KelConfigLookup STATIC
  src/ZNConfigSettings.mm
  src/ZNConfigPaths.mm
  src/ZNConfigStore.mm
  platform/ZNPlatformObjectPath.cc
)
target_include_directories(KelConfigLookup
  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src
  PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/platform)
target_link_libraries(KelConfigLookup PUBLIC GNUstep::Base PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(KelConfigLookup PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  OBJCXX_VISIBILITY_PRESET hidden)
