# The C-function registry and .cfun files.
list(APPEND KEL_CORE_SOURCES
  src/ZNCFunRegistry.mm
  src/ZNCFunResolve.mm
  src/ZNCFunFiles.mm
  platform/ZNPlatformSymbols.cc
)
