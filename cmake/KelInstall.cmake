# The install rules: `cmake --install build` puts each deliverable where its
# ecosystem looks (KelInstallDirs.cmake says where).  Read at the end of the
# top-level CMakeLists.txt, once every target exists.
#
# Nothing installed names the build tree: the installed programs, modules
# and plug-ins find the frameworks through run paths relative to their own
# place ($ORIGIN), the Tcl package index names the framework relative to
# itself, and the frameworks' resources are copied as they are.
#
# Every rule belongs to the component "kel": `cmake --install build
# --component kel` and cpack write install_manifest_kel.txt, and leave the
# install_manifest.txt of a plain `cmake --install build` to the user.

include(KelInstallDirs)
kel_install_dirs("${CMAKE_INSTALL_PREFIX}")
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME kel)
set(KEL_INSTALL_STAGE ${CMAKE_BINARY_DIR}/install-files)

# <out> = the Kel frameworks that <target> links, directly or through others.
function(_kel_linked_frameworks out target)
  set(seen)
  set(found)
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending t)
    if(t MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(t ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(fw ${t} KEL_FRAMEWORK_DIR)
    if(fw AND NOT t STREQUAL target)
      list(APPEND found ${t})
    endif()
    get_target_property(imported ${t} IMPORTED)
    if(imported)
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libs ${t} ${property})
      if(libs)
        list(APPEND pending ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# kel_install_rpath(<target> <folder> [ABSOLUTE]): <target>, installed in
# <folder> (relative to the prefix), finds the frameworks it links: in the
# build tree by their build folders, installed by paths relative to its own
# place, or with ABSOLUTE (a template copied elsewhere) by the installed
# folders themselves.
function(kel_install_rpath target folder)
  cmake_parse_arguments(KR "ABSOLUTE" "" "" ${ARGN})
  _kel_linked_frameworks(frameworks ${target})
  set(build)
  set(installed)
  foreach(fw IN LISTS frameworks)
    get_target_property(dir ${fw} KEL_FRAMEWORK_DIR)
    get_filename_component(name ${dir} NAME)
    list(APPEND build ${dir}/Versions/A)
    set(there ${KEL_INSTALL_FRAMEWORKS}/${name}/Versions/A)
    if(KR_ABSOLUTE)
      list(APPEND installed ${CMAKE_INSTALL_PREFIX}/${there})
    else()
      file(RELATIVE_PATH rel /prefix/${folder} /prefix/${there})
      list(APPEND installed "$ORIGIN/${rel}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    KEL_INSTALL_RPATH ON BUILD_RPATH "${build}" INSTALL_RPATH "${installed}")
endfunction()

# A framework: its folder as built (resources, version links), its library
# by install(TARGETS) so that its run paths are rewritten.
function(kel_install_framework target)
  get_target_property(dir ${target} KEL_FRAMEWORK_DIR)
  get_filename_component(name ${dir} NAME)
  set(dest ${KEL_INSTALL_FRAMEWORKS}/${name})
  install(DIRECTORY ${dir}/ DESTINATION ${dest} USE_SOURCE_PERMISSIONS
    PATTERN "*.so" EXCLUDE)
  install(TARGETS ${target} LIBRARY DESTINATION ${dest}/Versions/A)
  kel_install_rpath(${target} ${dest}/Versions/A)
endfunction()

# A bundle (plug-in, palette, application) into <dest>: its folder as built
# but for its executable and the other programs named, which go by
# install(TARGETS).
function(kel_install_bundle target dest)
  cmake_parse_arguments(KB "" "" "EXCLUDE" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  else()
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  endif()
  get_target_property(executable ${target} OUTPUT_NAME)
  if(NOT executable)
    set(executable ${target})
  endif()
  get_filename_component(name ${dir} NAME)
  set(excluded)
  foreach(file ${executable} ${KB_EXCLUDE})
    list(APPEND excluded PATTERN ${file} EXCLUDE)
  endforeach()
  install(DIRECTORY ${dir}/ DESTINATION ${dest}/${name} USE_SOURCE_PERMISSIONS ${excluded})
  install(TARGETS ${target} LIBRARY DESTINATION ${dest}/${name} RUNTIME DESTINATION ${dest}/${name})
  kel_install_rpath(${target} ${dest}/${name})
endfunction()

foreach(fw KelCore TclNest KelTcl PyNest KelPy KelPerl MultiScript KelWebScript KelAppKit
    KelBrowser KelMeddle)
  kel_install_framework(${fw})
endforeach()

# Programs: keltclsh among GNUstep's tools, KelShell.app among its
# applications.
install(TARGETS keltclsh RUNTIME DESTINATION ${KEL_INSTALL_TOOLS})
kel_install_rpath(keltclsh ${KEL_INSTALL_TOOLS})
kel_install_bundle(KelShell ${KEL_INSTALL_APPS})

# The plug-ins of the project editor and of any application.
kel_install_bundle(KelOmnix ${KEL_INSTALL_BUNDLES})
kel_install_bundle(KelMeddleLoader ${KEL_INSTALL_BUNDLES})

# Python: the extension modules KelPy and AppKit (one file, two names)
# where python3 imports from; GNUstep finds the framework they belong to in
# its Frameworks folder.
install(TARGETS KelPyModule LIBRARY DESTINATION ${KEL_INSTALL_PYTHON})
get_target_property(_kel_py_suffix KelPyModule SUFFIX)
install(FILES ${KEL_PY_FRAMEWORK}/Versions/A/AppKit${_kel_py_suffix}
  DESTINATION ${KEL_INSTALL_PYTHON})
kel_install_rpath(KelPyModule ${KEL_INSTALL_PYTHON})

# Perl: KelPerl.pm among the pure modules, the module library where perl's
# loader looks for it (auto/KelPerl/KelPerl.so of an arch folder).
install(FILES ${PROJECT_SOURCE_DIR}/perl/lib/KelPerl.pm DESTINATION ${KEL_INSTALL_PERL_LIB})
install(TARGETS KelPerlModule LIBRARY DESTINATION ${KEL_INSTALL_PERL_ARCH}/auto/KelPerl)
kel_install_rpath(KelPerlModule ${KEL_INSTALL_PERL_ARCH}/auto/KelPerl)

# Tcl: a package folder on tclsh8.6's auto_path whose index loads the
# framework's library by a path relative to the folder.
set(KEL_TCL_PACKAGE_DIR ${KEL_INSTALL_TCL}/KelTcl${PROJECT_VERSION})
file(RELATIVE_PATH KEL_TCL_PACKAGE_LIBRARY /prefix/${KEL_TCL_PACKAGE_DIR}
  /prefix/${KEL_INSTALL_FRAMEWORKS}/KelTcl.framework/Versions/A/libKelTcl.so)
configure_file(${PROJECT_SOURCE_DIR}/tcl/library/pkgIndex-installed.tcl.in
  ${KEL_INSTALL_STAGE}/tcl/pkgIndex.tcl @ONLY)
install(FILES ${KEL_INSTALL_STAGE}/tcl/pkgIndex.tcl DESTINATION ${KEL_TCL_PACKAGE_DIR})

# Manual pages: keltcl(n), and KelPerl(3pm) made from the module's POD.
install(FILES ${KEL_MAN_DIR}/mann/keltcl.n DESTINATION ${KEL_INSTALL_MAN}/mann)
if(KEL_PERL_MAN_PAGE)
  install(FILES ${KEL_PERL_MAN_PAGE} DESTINATION ${KEL_INSTALL_MAN}/man3)
endif()

# The palette, and Gorm's defaults naming it: GNUstep reads every list in the
# GlobalDefaults folder beside its configuration file as defaults below the
# user's own, so that Gorm shows the palette from its first start.  Only a
# prefix that is a GNUstep domain writes there, and only when installing to
# the prefix configured.
if(TARGET KelPalette)
  kel_install_bundle(KelPalette ${KEL_INSTALL_PALETTES} EXCLUDE Standalone)
  # The template "Save Standalone..." copies: its copies find the installed
  # frameworks wherever they are put.
  install(TARGETS Standalone RUNTIME
    DESTINATION ${KEL_INSTALL_PALETTES}/KelPalette.palette/Resources/Standalone.app)
  kel_install_rpath(Standalone
    ${KEL_INSTALL_PALETTES}/KelPalette.palette/Resources/Standalone.app ABSOLUTE)
  if(KEL_INSTALL_GNUSTEP_DEFAULTS)
    set(palette ${CMAKE_INSTALL_PREFIX}/${KEL_INSTALL_PALETTES}/KelPalette.palette)
    file(WRITE ${KEL_INSTALL_STAGE}/KelPalette.plist
      "{\n    UserPalettes = (\"${palette}\");\n}\n")
    install(CODE "
      if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"${CMAKE_INSTALL_PREFIX}\")
        file(INSTALL DESTINATION \"${KEL_INSTALL_GNUSTEP_DEFAULTS}\" TYPE FILE
          FILES \"${KEL_INSTALL_STAGE}/KelPalette.plist\")
      endif()")
  endif()
endif()
