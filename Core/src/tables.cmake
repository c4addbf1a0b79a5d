# Table files, the constructor map and the selector map.
list(APPEND KEL_CORE_SOURCES
  src/ZNHooksTables.mm
  src/ZNTable.cc
  src/ZNConMap.mm
  src/ZNSelMap.mm
)
list(APPEND KEL_CORE_RESOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/Resources/KelCore.conmap
  ${CMAKE_CURRENT_SOURCE_DIR}/Resources/KelCore.selmap
)
