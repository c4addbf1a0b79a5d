# Where each deliverable is installed: the folders that GNUstep, python3,
# perl and tclsh8.6 themselves search, as they lie under the install prefix.
#
# GNUstep's domains come from gnustep-config: a prefix that is the root of
# the Local domain (/usr/local on Debian) or of the System domain (/usr)
# takes that domain's folders; any other prefix gets the Local domain's
# folders moved under it.  Each language is asked for its own folders in the
# same way (python3's site folders, perl's site or vendor folders, tclsh's
# package path), with the language's layout for a prefix of its own as the
# fallback.
#
# Every folder is set relative to the prefix, so that DESTDIR and cpack put
# the same tree elsewhere:
#   KEL_INSTALL_FRAMEWORKS, KEL_INSTALL_BUNDLES, KEL_INSTALL_PALETTES,
#   KEL_INSTALL_APPS, KEL_INSTALL_TOOLS, KEL_INSTALL_MAN   (GNUstep's domain)
#   KEL_INSTALL_PYTHON                      python3's dist-packages
#   KEL_INSTALL_PERL_ARCH, KEL_INSTALL_PERL_LIB   perl's arch and pure folders
#   KEL_INSTALL_TCL                         a folder on tclsh8.6's auto_path
# and KEL_INSTALL_DOMAIN (LOCAL, SYSTEM or empty) and, for a real domain,
# KEL_INSTALL_GNUSTEP_DEFAULTS: the absolute folder GNUstep reads its
# system-wide defaults from (GlobalDefaults beside its GNUstep.conf).
#
# `cmake -DPREFIX=<prefix> -P cmake/KelInstallDirs.cmake` prints them.

# The longest folder that holds every one of the paths.
function(_kel_common_folder out)
  set(common "")
  foreach(path IN LISTS ARGN)
    if(common STREQUAL "")
      set(common "${path}")
      continue()
    endif()
    cmake_path(IS_PREFIX common "${path}" NORMALIZE under)
    while(NOT under)
      get_filename_component(common "${common}" DIRECTORY)
      cmake_path(IS_PREFIX common "${path}" NORMALIZE under)
    endwhile()
  endforeach()
  set(${out} "${common}" PARENT_SCOPE)
endfunction()

# <out> = <path> relative to <root>.
function(_kel_relative out root path)
  file(RELATIVE_PATH rel "${root}" "${path}")
  set(${out} "${rel}" PARENT_SCOPE)
endfunction()

# <out> = the first of the paths that lies under <prefix>, relative to it,
# leaving out those of another domain inside it (/usr/local inside /usr).
function(_kel_first_under out prefix)
  set(found "")
  foreach(path IN LISTS ARGN)
    cmake_path(IS_PREFIX prefix "${path}" NORMALIZE under)
    foreach(root IN LISTS _kel_domain_roots)
      cmake_path(IS_PREFIX prefix "${root}" NORMALIZE inner)
      cmake_path(IS_PREFIX root "${path}" NORMALIZE other)
      if(inner AND other AND NOT root STREQUAL prefix)
        set(under NO)
      endif()
    endforeach()
    if(under AND NOT path STREQUAL prefix)
      _kel_relative(found "${prefix}" "${path}")
      break()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_kel_output out)
  execute_process(COMMAND ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT status EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed: the install folders cannot be told")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(kel_install_dirs prefix)
  if(NOT prefix STREQUAL "/")
    string(REGEX REPLACE "/+$" "" prefix "${prefix}")
  endif()
  if(NOT GNUSTEP_CONFIG)
    find_program(GNUSTEP_CONFIG gnustep-config REQUIRED)
  endif()

  # GNUstep: the domain whose root the prefix is.
  set(domain "")
  set(_kel_domain_roots)
  foreach(d LOCAL SYSTEM)
    foreach(v LIBRARY TOOLS APPS DOC_MAN)
      _kel_output(${d}_${v} ${GNUSTEP_CONFIG} --variable=GNUSTEP_${d}_${v})
    endforeach()
    _kel_common_folder(${d}_ROOT ${${d}_LIBRARY} ${${d}_TOOLS} ${${d}_DOC_MAN})
    list(APPEND _kel_domain_roots ${${d}_ROOT})
    if(domain STREQUAL "" AND prefix STREQUAL ${d}_ROOT)
      set(domain ${d})
    endif()
  endforeach()
  set(from LOCAL)
  if(domain)
    set(from ${domain})
  endif()
  foreach(v LIBRARY TOOLS APPS DOC_MAN)
    _kel_relative(${v} "${${from}_ROOT}" "${${from}_${v}}")
  endforeach()
  # The folders of a domain's Library, named as gnustep-make names them.
  set(KEL_INSTALL_FRAMEWORKS ${LIBRARY}/Frameworks PARENT_SCOPE)
  set(KEL_INSTALL_BUNDLES ${LIBRARY}/Bundles PARENT_SCOPE)
  set(KEL_INSTALL_PALETTES ${LIBRARY}/ApplicationSupport/Palettes PARENT_SCOPE)
  set(KEL_INSTALL_APPS ${APPS} PARENT_SCOPE)
  set(KEL_INSTALL_TOOLS ${TOOLS} PARENT_SCOPE)
  set(KEL_INSTALL_MAN ${DOC_MAN} PARENT_SCOPE)
  set(KEL_INSTALL_DOMAIN "${domain}" PARENT_SCOPE)
  set(defaults "")
  if(domain)
    _kel_output(conf ${GNUSTEP_CONFIG} --variable=GNUSTEP_CONFIG_FILE)
    get_filename_component(conf_dir "${conf}" DIRECTORY)
    set(defaults ${conf_dir}/GlobalDefaults)
  endif()
  set(KEL_INSTALL_GNUSTEP_DEFAULTS "${defaults}" PARENT_SCOPE)

  # python3: its site folders, else its layout for a prefix of its own.
  set(python /usr/bin/python3)
  if(Python3_EXECUTABLE)
    set(python ${Python3_EXECUTABLE})
  endif()
  _kel_output(site ${python} -c "import site\nfor d in site.getsitepackages(): print(d)")
  string(REPLACE "\n" ";" site "${site}")
  _kel_first_under(dir "${prefix}" ${site})
  if(dir STREQUAL "")
    _kel_output(own ${python} -c
      "import sys, sysconfig\nprint(sysconfig.get_path('platlib', 'posix_prefix', {'base': sys.argv[1], 'platbase': sys.argv[1]}))"
      "${prefix}")
    _kel_relative(dir "${prefix}" "${own}")
  endif()
  set(KEL_INSTALL_PYTHON ${dir} PARENT_SCOPE)

  # perl: the site folders for its site prefix, the vendor ones for its
  # vendor prefix, else the site folders moved under the prefix.
  _kel_output(perl_dirs /usr/bin/perl -MConfig -e
    "print map { \"\$Config{\$_}\\n\" } qw(siteprefixexp installsitearch installsitelib vendorprefixexp installvendorarch installvendorlib)")
  string(REPLACE "\n" ";" perl_dirs "${perl_dirs}")
  list(GET perl_dirs 0 site_prefix)
  list(GET perl_dirs 1 site_arch)
  list(GET perl_dirs 2 site_lib)
  list(GET perl_dirs 3 vendor_prefix)
  list(GET perl_dirs 4 vendor_arch)
  list(GET perl_dirs 5 vendor_lib)
  if(prefix STREQUAL vendor_prefix AND NOT prefix STREQUAL site_prefix)
    _kel_relative(arch "${prefix}" "${vendor_arch}")
    _kel_relative(lib "${prefix}" "${vendor_lib}")
  else()
    _kel_relative(arch "${site_prefix}" "${site_arch}")
    _kel_relative(lib "${site_prefix}" "${site_lib}")
  endif()
  set(KEL_INSTALL_PERL_ARCH ${arch} PARENT_SCOPE)
  set(KEL_INSTALL_PERL_LIB ${lib} PARENT_SCOPE)

  # tclsh8.6: the first folder of its package path under the prefix.
  _kel_output(tcl_dirs sh -c "echo 'foreach d \$tcl_pkgPath {puts \$d}' | tclsh8.6")
  string(REPLACE "\n" ";" tcl_dirs "${tcl_dirs}")
  _kel_first_under(dir "${prefix}" ${tcl_dirs})
  if(dir STREQUAL "")
    set(dir lib/tcltk)
  endif()
  set(KEL_INSTALL_TCL ${dir} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED PREFIX)
  cmake_minimum_required(VERSION 3.25)
  kel_install_dirs("${PREFIX}")
  foreach(v FRAMEWORKS BUNDLES PALETTES APPS TOOLS MAN PYTHON PERL_ARCH PERL_LIB TCL DOMAIN
      GNUSTEP_DEFAULTS)
    message("KEL_INSTALL_${v}=${KEL_INSTALL_${v}}")
  endforeach()
endif()
