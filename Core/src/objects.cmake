# The runtime layer, the object registry and object identifiers.
list(APPEND KEL_CORE_SOURCES
  src/ZNIdRegistry.mm
  src/ZNIdSet.cc
  src/ZNIdNames.mm
  src/ZNIdCheck.mm
  platform/ZNRuntime.mm
  platform/ZNRuntimePools.mm
  platform/ZNPlatformMemory.cc
  platform/ZNPlatformHeap.cc
)
