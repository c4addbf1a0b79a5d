# Table files, the constructor map and the selector map.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksTables.mm
)
