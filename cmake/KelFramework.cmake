# kel_framework(<target> NAME <name> [PRINCIPAL_CLASS <class>] [RESOURCES files...])
#
# Builds <target> as a shared library laid out as a GNUstep framework under
# KEL_FRAMEWORKS_DIR:
#   <name>.framework/Versions/A/lib<name>.so
#   <name>.framework/Versions/A/Resources/Info-gnustep.plist
#   <name>.framework/Versions/Current -> A, Resources -> Versions/Current/Resources
function(kel_framework target)
  cmake_parse_arguments(KF "" "NAME;PRINCIPAL_CLASS" "RESOURCES" ${ARGN})
  set(fw ${KEL_FRAMEWORKS_DIR}/${KF_NAME}.framework)
  set(version_dir ${fw}/Versions/A)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${KF_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${version_dir})
  file(MAKE_DIRECTORY ${version_dir}/Resources)
  if(NOT EXISTS ${fw}/Versions/Current)
    file(CREATE_LINK A ${fw}/Versions/Current SYMBOLIC)
  endif()
  if(NOT EXISTS ${fw}/Resources)
    file(CREATE_LINK Versions/Current/Resources ${fw}/Resources SYMBOLIC)
  endif()
  set(KEL_FW_NAME ${KF_NAME})
  set(KEL_FW_EXECUTABLE lib${KF_NAME}.so)
  set(KEL_FW_PRINCIPAL_CLASS "${KF_PRINCIPAL_CLASS}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Info-gnustep.plist.in
    ${version_dir}/Resources/Info-gnustep.plist @ONLY)
  # The class by which GNUstep recognises the library as a framework.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/NSFramework.m.in
    ${CMAKE_CURRENT_BINARY_DIR}/NSFramework_${KF_NAME}.m @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/NSFramework_${KF_NAME}.m)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/NSFramework_${KF_NAME}.m
    PROPERTIES COMPILE_OPTIONS -std=gnu11)
  foreach(res IN LISTS KF_RESOURCES)
    get_filename_component(res_name ${res} NAME)
    configure_file(${res} ${version_dir}/Resources/${res_name} COPYONLY)
  endforeach()
  # CMake takes Versions/A/lib<name>.so for an Apple framework and would put
  # only the Frameworks folder in the run path of the programs that link it.
  # An installed program's run paths are CMake's own (kel_install_rpath), so
  # that installing replaces them all.
  target_link_options(${target} INTERFACE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:KEL_INSTALL_RPATH>>>:-Wl,-rpath,${version_dir}>")
  set_property(TARGET ${target} PROPERTY KEL_FRAMEWORK_DIR ${fw})
endfunction()

# kel_bundle(<target> NAME <name> DIR <folder> PRINCIPAL_CLASS <class>):
# a MODULE library laid out as the loadable bundle <folder>/<name>.bundle
# (its executable at the top, Resources/Info-gnustep.plist naming it).
function(kel_bundle target)
  cmake_parse_arguments(KB "" "NAME;DIR;PRINCIPAL_CLASS" "" ${ARGN})
  set(bundle ${KB_DIR}/${KB_NAME}.bundle)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${KB_NAME} PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${bundle})
  set(KEL_FW_NAME ${KB_NAME})
  set(KEL_FW_EXECUTABLE ${KB_NAME})
  set(KEL_FW_PRINCIPAL_CLASS "${KB_PRINCIPAL_CLASS}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/Info-gnustep.plist.in
    ${bundle}/Resources/Info-gnustep.plist @ONLY)
  set_property(TARGET ${target} PROPERTY KEL_BUNDLE_DIR ${bundle})
endfunction()
