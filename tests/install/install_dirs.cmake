# The install folders chosen for each kind of prefix: Debian's Local domain
# /usr/local and its System domain /usr take the folders GNUstep, python3,
# perl and tclsh8.6 search there; another prefix gets the same layout under
# it, python3's and tclsh's own for a prefix of their own.
cmake_minimum_required(VERSION 3.25)
include(${KEL_SOURCE}/cmake/KelInstallDirs.cmake)

set(cases
  "/usr/local|LOCAL|lib/GNUstep/Frameworks|bin|share/man|lib/python3.11/dist-packages|lib/x86_64-linux-gnu/perl/5.36.0|share/perl/5.36.0|lib/tcltk"
  "/usr|SYSTEM|lib/GNUstep/Frameworks|bin|share/man|lib/python3/dist-packages|lib/x86_64-linux-gnu/perl5/5.36|share/perl5|lib/tcltk/x86_64-linux-gnu"
  "/opt/kel/||lib/GNUstep/Frameworks|bin|share/man|lib/python3.11/site-packages|lib/x86_64-linux-gnu/perl/5.36.0|share/perl/5.36.0|lib/tcltk")
set(names DOMAIN FRAMEWORKS TOOLS MAN PYTHON PERL_ARCH PERL_LIB TCL)
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(POP_FRONT case prefix)
  kel_install_dirs(${prefix})
  foreach(name expected IN ZIP_LISTS names case)
    if(NOT "${KEL_INSTALL_${name}}" STREQUAL "${expected}")
      message("${prefix}: KEL_INSTALL_${name} is '${KEL_INSTALL_${name}}', not '${expected}'")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  if(KEL_INSTALL_DOMAIN AND NOT KEL_INSTALL_GNUSTEP_DEFAULTS MATCHES "/GlobalDefaults$")
    message("${prefix}: no GlobalDefaults folder")
    math(EXPR failures "${failures} + 1")
  elseif(NOT KEL_INSTALL_DOMAIN AND KEL_INSTALL_GNUSTEP_DEFAULTS)
    message("${prefix}: a prefix that is no domain writes GNUstep's defaults")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} folders chosen wrongly")
endif()
message("install folders of 3 prefixes as expected")
