# The locator and its own copy of the configuration lookup.
list(APPEND KEL_TCLNEST_SOURCES
  src/ZNTclRuntime.mm
  src/ZNTclNestConfig.mm
  src/ZNTclRuntimeApply.mm
)
