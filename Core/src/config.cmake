# Library root, settings, registry store, property lists; library loading and class autoload.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksConfig.mm
)
