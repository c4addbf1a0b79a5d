# Bundles, library directories and init scripts.
list(APPEND KEL_CORE_SOURCES
  src/ZNInterpLibraryPaths.mm
  src/ZNBundleScanCache.mm
  platform/ZNPlatformTrust.cc
)
