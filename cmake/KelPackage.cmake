# The Debian package: `cpack -G DEB --config build/CPackConfig.cmake` (or
# scripts/package) writes kel_<version>_<arch>.deb holding the files that
# `cmake --install build` installs, at the same prefix.  Its dependencies
# are dpkg-shlibdeps' answer for the libraries the programs and modules
# link (GNUstep's gives its back end and run-time tools), and the run-time
# packages no library names: the python3 and perl the modules are built
# for, tclsh.

execute_process(COMMAND /usr/bin/python3 -c
  "import sys\nprint('%d.%d' % sys.version_info[:2])\nprint('%d.%d' % (sys.version_info[0], sys.version_info[1] + 1))"
  OUTPUT_VARIABLE _kel_python_versions OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "\n" ";" _kel_python_versions "${_kel_python_versions}")
list(GET _kel_python_versions 0 _kel_python_version)
list(GET _kel_python_versions 1 _kel_python_next)
execute_process(COMMAND /usr/bin/perl -MConfig -e "print \$Config{version}"
  OUTPUT_VARIABLE _kel_perl_version OUTPUT_STRIP_TRAILING_WHITESPACE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kel developers <kel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Objective-C objects of a running program from Tcl, Python, Perl and WebScript")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}
 Kel makes the objects of a running Objective-C (GNUstep) program reachable
 from Tcl, Python, Perl and WebScript, and lets scripts extend the program
 with classes, categories and methods of their own. The package holds the
 frameworks, the Tcl, Python and Perl modules, the console shell keltclsh,
 the graphical shell KelShell, the Gorm palette and the plug-ins.")
set(CPACK_DEBIAN_PACKAGE_SECTION interpreters)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# Absolute destinations (GNUstep's GlobalDefaults) go into the package too.
set(CPACK_SET_DESTDIR ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};Kel;kel;/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "python3 (>= ${_kel_python_version}), python3 (<< ${_kel_python_next}), perlapi-${_kel_perl_version}, tcl8.6")
# cpp for importing C declarations, xdg-open for Help... and the home page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cpp, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gorm.app, projectcenter.app")
if(KEL_INSTALL_GNUSTEP_DEFAULTS AND TARGET KelPalette)
  file(WRITE ${KEL_INSTALL_STAGE}/deb/conffiles "${KEL_INSTALL_GNUSTEP_DEFAULTS}/KelPalette.plist\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${KEL_INSTALL_STAGE}/deb/conffiles)
endif()
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/package)
include(CPack)
