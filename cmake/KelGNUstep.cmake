# Imports GNUstep's compiler and linker flags from gnustep-config as the
# interface target GNUstep::Base.  Include folders become SYSTEM includes
# (its headers are not clean under -Wextra); "-I." and the dependency-file
# and optimisation flags are dropped, CMake sets those itself.

find_program(GNUSTEP_CONFIG gnustep-config REQUIRED)

execute_process(COMMAND ${GNUSTEP_CONFIG} --objc-flags
  OUTPUT_VARIABLE _gs_flags OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GNUSTEP_CONFIG} --base-libs
  OUTPUT_VARIABLE _gs_libs OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${GNUSTEP_CONFIG} --gui-libs
  OUTPUT_VARIABLE _gs_gui_libs OUTPUT_STRIP_TRAILING_WHITESPACE)

separate_arguments(_gs_flags UNIX_COMMAND "${_gs_flags}")
separate_arguments(_gs_libs UNIX_COMMAND "${_gs_libs}")
separate_arguments(_gs_gui_libs UNIX_COMMAND "${_gs_gui_libs}")

set(_gs_includes)
set(_gs_defs)
set(_gs_objc_opts)
foreach(f IN LISTS _gs_flags)
  if(f STREQUAL "-I.")
    continue()
  elseif(f MATCHES "^-I(.+)")
    if(IS_DIRECTORY "${CMAKE_MATCH_1}")
      list(APPEND _gs_includes "${CMAKE_MATCH_1}")
    endif()
  elseif(f MATCHES "^-D(.+)")
    list(APPEND _gs_defs "${CMAKE_MATCH_1}")
  elseif(f MATCHES "^-(MMD|MP|g|O[0-9s]?|Wall|Wno-import)$")
    continue()
  else()
    list(APPEND _gs_objc_opts "${f}")
  endif()
endforeach()
list(REMOVE_DUPLICATES _gs_defs)

function(_kel_split_libs out_dirs out_libs out_opts)
  set(dirs) 
  set(libs)
  set(opts)
  foreach(f IN LISTS ARGN)
    if(f MATCHES "^-L(.+)")
      if(IS_DIRECTORY "${CMAKE_MATCH_1}")
        list(APPEND dirs "${CMAKE_MATCH_1}")
      endif()
    elseif(f MATCHES "^-l(.+)")
      list(APPEND libs "${CMAKE_MATCH_1}")
    elseif(f MATCHES "^-(shared-libgcc|pthread|rdynamic)$")
      list(APPEND opts "${f}")
    endif()
  endforeach()
  set(${out_dirs} "${dirs}" PARENT_SCOPE)
  set(${out_libs} "${libs}" PARENT_SCOPE)
  set(${out_opts} "${opts}" PARENT_SCOPE)
endfunction()

_kel_split_libs(_gs_base_dirs _gs_base_libnames _gs_base_opts ${_gs_libs})
_kel_split_libs(_gs_gui_dirs _gs_gui_libnames _gs_gui_opts ${_gs_gui_libs})

add_library(GNUstep::Base INTERFACE IMPORTED)
target_include_directories(GNUstep::Base SYSTEM INTERFACE ${_gs_includes})
target_compile_definitions(GNUstep::Base INTERFACE ${_gs_defs})
target_compile_options(GNUstep::Base INTERFACE
  $<$<COMPILE_LANGUAGE:OBJC,OBJCXX>:${_gs_objc_opts}>
  $<$<COMPILE_LANGUAGE:C,CXX>:-pthread>)
target_link_directories(GNUstep::Base INTERFACE ${_gs_base_dirs})
target_link_libraries(GNUstep::Base INTERFACE ${_gs_base_libnames} ${_gs_base_opts})

add_library(GNUstep::Gui INTERFACE IMPORTED)
target_link_directories(GNUstep::Gui INTERFACE ${_gs_gui_dirs})
target_link_libraries(GNUstep::Gui INTERFACE GNUstep::Base ${_gs_gui_libnames})
