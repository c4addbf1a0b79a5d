# Table files, the constructor map and the selector map.
list(APPEND KEL_CORE_SOURCES
  src/ZNTable.cc
  src/ZNConMap.mm
  src/ZNSelMap.mm
)
list(APPEND KEL_CORE_RESOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/Resources/KelCore.conmap
  ${CMAKE_CURRENT_SOURCE_DIR}/Resources/KelCore.selmap
)

# The typedef table of the Foundation types, written at build time by a
# program compiled against the installed GNUstep headers, so that its
# encodings are those of @encode.
add_executable(kel_typedef_table ${CMAKE_CURRENT_SOURCE_DIR}/tools/KelTypedefTable.m)
target_link_libraries(kel_typedef_table PRIVATE GNUstep::Base)
set_target_properties(kel_typedef_table PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
set(KEL_CORE_TYPEDEF_TABLE
  ${KEL_FRAMEWORKS_DIR}/KelCore.framework/Versions/A/Resources/KelCore.typedefs)
# Under a sanitizer the runtime's own start-up allocations would count as leaks.
add_custom_command(OUTPUT ${KEL_CORE_TYPEDEF_TABLE}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
    $<TARGET_FILE:kel_typedef_table> ${KEL_CORE_TYPEDEF_TABLE}
  DEPENDS kel_typedef_table
  COMMENT "Writing the Foundation typedef table"
  VERBATIM)
list(APPEND KEL_CORE_SOURCES ${KEL_CORE_TYPEDEF_TABLE})
