# Library root, settings, registry store, property lists; library loading and class autoload.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksConfig.mm
  src/ZNConfig.mm
  src/ZNConfigPaths.mm
  src/ZNRegistry.mm
  src/ZNDll.mm
  src/ZNAutoload.mm
  platform/ZNPlatformDll.cc
)
