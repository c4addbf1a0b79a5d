# Tests of: Bundles, library directories and init scripts.
#
# The bundle scan runs once per process, so every scenario runs in a
# process of its own.  The fixture bundles are folders laid out here; the
# test executable's isolated user Library gets a Tcl folder.  Modes are set explicitly: the scan refuses folders and scripts
# that other users can change.

set(KEL_SCAN_FIXTURES ${CMAKE_CURRENT_BINARY_DIR}/bundle-fixtures)
set(KEL_SCAN_USER_LIBRARY ${CMAKE_BINARY_DIR}/test-home/CoreBundleScanTests/Library)
set(KEL_SCAN_PRIVATE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)

# kel_scan_folder(<dir> [OPEN]): a folder, writable by everyone with OPEN.
function(kel_scan_folder dir)
  file(MAKE_DIRECTORY ${dir})
  if(ARGN STREQUAL "OPEN")
    file(CHMOD ${dir} PERMISSIONS ${KEL_SCAN_PRIVATE} GROUP_WRITE WORLD_WRITE)
  else()
    file(CHMOD ${dir} PERMISSIONS ${KEL_SCAN_PRIVATE})
  endif()
endfunction()

# kel_scan_scripts(<dir> [OPEN] name=text...): script files in a folder.
function(kel_scan_scripts dir)
  set(perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  foreach(item IN LISTS ARGN)
    if(item STREQUAL "OPEN")
      list(APPEND perms GROUP_WRITE WORLD_WRITE)
      continue()
    endif()
    string(REGEX MATCH "^([^=]+)=(.*)$" _ ${item})
    file(WRITE ${dir}/${CMAKE_MATCH_1} "${CMAKE_MATCH_2}\n")
    file(CHMOD ${dir}/${CMAKE_MATCH_1} PERMISSIONS ${perms})
  endforeach()
endfunction()

set(fx ${KEL_SCAN_FIXTURES})
kel_scan_folder(${fx}/First.bundle/Resources/Tcl)
kel_scan_scripts(${fx}/First.bundle/Resources/Tcl load.tcl=load init.tcl=init extra.tcl=extra)
file(WRITE ${fx}/First.bundle/Resources/First.cfun "=FXScanAnswer i 42\n")
# Second shares First's Tcl folder through a link.
file(MAKE_DIRECTORY ${fx}/Second.bundle/Resources)
if(NOT EXISTS ${fx}/Second.bundle/Resources/Tcl)
  file(CREATE_LINK ../../First.bundle/Resources/Tcl ${fx}/Second.bundle/Resources/Tcl SYMBOLIC)
endif()
kel_scan_folder(${fx}/Raising.bundle/Resources/Tcl)
kel_scan_scripts(${fx}/Raising.bundle/Resources/Tcl load.tcl=raise init.tcl=init)
kel_scan_folder(${fx}/Open.bundle/Resources/Tcl OPEN)
kel_scan_scripts(${fx}/Open.bundle/Resources/Tcl load.tcl=load init.tcl=init)
kel_scan_folder(${fx}/OpenFile.bundle/Resources/Tcl)
kel_scan_scripts(${fx}/OpenFile.bundle/Resources/Tcl init.tcl=init)
kel_scan_scripts(${fx}/OpenFile.bundle/Resources/Tcl OPEN load.tcl=load)
kel_scan_folder(${fx}/Plain.bundle/Resources)
kel_scan_scripts(${fx}/Plain.bundle/Resources load.tcl=load init.tcl=init)
kel_scan_folder(${fx}/System/Library/Sys.bundle/Resources)
kel_scan_scripts(${fx}/System/Library/Sys.bundle/Resources load.tcl=load init.tcl=init)
file(WRITE ${fx}/Frameworks/KelFake.framework/KelFake.cfun "=FXScanHidden i 1\n")
file(WRITE ${fx}/Frameworks/KelFake.framework/Plain/KelFake.cfun "=FXScanShown i 1\n")
kel_scan_folder(${fx}/Late.bundle/Resources/Tcl)
kel_scan_scripts(${fx}/Late.bundle/Resources/Tcl load.tcl=load init.tcl=init)

kel_add_gtest(CoreBundleScanTests SOURCES BundleScanTests.mm LIBS ${KEL_CORE_TEST_LIBS})
target_compile_definitions(CoreBundleScanTests PRIVATE
  SCAN_FIXTURES="${KEL_SCAN_FIXTURES}" SCAN_USER_LIBRARY="${KEL_SCAN_USER_LIBRARY}")
# The user Library's Tcl folder has no load script: only bundles ask for Tcl.
kel_scan_folder(${KEL_SCAN_USER_LIBRARY}/Tcl)
kel_scan_scripts(${KEL_SCAN_USER_LIBRARY}/Tcl init.tcl=init)
