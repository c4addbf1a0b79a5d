# The build tree seen as an installed system: `. build/kel-env.sh` puts its
# programs, language modules and manual pages on the shell's paths and makes
# it the library root, so that the commands of the README and docs/ run from
# the build tree as they do once installed.  The manual pages are laid out
# under build/man as they are installed.

set(KEL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
configure_file(${PROJECT_SOURCE_DIR}/tcl/doc/keltcl.n ${KEL_MAN_DIR}/mann/keltcl.n COPYONLY)

# KelPerl(3pm), from the module's POD, as perl's own installer makes it.
find_program(KEL_POD2MAN pod2man)
set(KEL_PERL_MAN_PAGE)
if(KEL_POD2MAN)
  set(KEL_PERL_MAN_PAGE ${KEL_MAN_DIR}/man3/KelPerl.3pm)
  add_custom_command(OUTPUT ${KEL_PERL_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KEL_MAN_DIR}/man3
    COMMAND ${KEL_POD2MAN} --section=3pm --name=KelPerl --release=${PROJECT_VERSION}
      --center=Kel ${PROJECT_SOURCE_DIR}/perl/lib/KelPerl.pm ${KEL_PERL_MAN_PAGE}
    DEPENDS ${PROJECT_SOURCE_DIR}/perl/lib/KelPerl.pm
    COMMENT "Writing the manual page KelPerl(3pm)"
    VERBATIM)
  add_custom_target(KelPerlManPage ALL DEPENDS ${KEL_PERL_MAN_PAGE})
endif()

get_target_property(KEL_ENV_TCL KelTcl KEL_FRAMEWORK_DIR)
get_target_property(KEL_ENV_PERL KelPerl KEL_FRAMEWORK_DIR)
set(KEL_ENV_PYTHON ${KEL_PY_FRAMEWORK}/Versions/Current)
set(KEL_ENV_PERL ${KEL_ENV_PERL}/Versions/Current/Resources/lib)
configure_file(${PROJECT_SOURCE_DIR}/cmake/kel-env.sh.in ${CMAKE_BINARY_DIR}/kel-env.sh @ONLY)
