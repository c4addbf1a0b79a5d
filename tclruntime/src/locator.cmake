# The locator; its configuration lookup is the core's (KelConfigLookup).
list(APPEND KEL_TCLNEST_SOURCES
  src/ZNTclRuntime.mm
  src/ZNTclRuntimeApply.mm
)
