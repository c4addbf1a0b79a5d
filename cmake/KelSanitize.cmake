# KEL_SANITIZE: every target built with AddressSanitizer and
# UndefinedBehaviorSanitizer; undefined behaviour ends the process, so a
# test that meets it fails.
#
# KEL_SANITIZE_ENV is the environment every test runs in (kel_add_gtest and
# kel_add_test_run set it):
# - no leak check at exit: GNUstep keeps memory until the process ends;
# - an allocation too large for the sanitizer's allocator answers NULL, as
#   the C library's does, so that the code's own failure path runs;
# - gcc's libasan preloaded: the tcltest files run in the uninstrumented
#   tclsh8.6, and ASan must be the first library of a process; the C++
#   library right after it, so that ASan's interception of C++ throws finds
#   the real one in a host that is not a C++ program;
# - KelSanitizerStartup preloaded after them: in an uninstrumented host ASan
#   starts inside whatever first calls malloc, and its start-up must not
#   translate a message there (KelSanitizerStartup.c says why).

option(KEL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# The sanitizers need no optimisation: -Og keeps the tests fast enough and
# compiles in under half the time of -O2; their reports need line tables
# only (-g1).  These come after the build type's flags.
set(KEL_SANITIZE_CODE_FLAGS "-Og -g1" CACHE STRING
  "Optimisation and debugging flags of a sanitizer build")

set(KEL_SANITIZE_ENV)
if(KEL_SANITIZE)
  set(_kel_san_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  separate_arguments(_kel_san_code UNIX_COMMAND "${KEL_SANITIZE_CODE_FLAGS}")
  add_compile_options(${_kel_san_flags} ${_kel_san_code})
  add_link_options(${_kel_san_flags})
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libasan.so
    OUTPUT_VARIABLE KEL_LIBASAN OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${KEL_LIBASAN}" OR NOT EXISTS "${KEL_LIBASAN}")
    message(FATAL_ERROR "KEL_SANITIZE: ${CMAKE_C_COMPILER} has no libasan.so")
  endif()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
    OUTPUT_VARIABLE KEL_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${KEL_LIBSTDCXX}" OR NOT EXISTS "${KEL_LIBSTDCXX}")
    message(FATAL_ERROR "KEL_SANITIZE: ${CMAKE_CXX_COMPILER} has no libstdc++.so.6")
  endif()
  # Not instrumented itself: it is loaded before ASan has started.
  add_library(KelSanitizerStartup SHARED ${CMAKE_CURRENT_LIST_DIR}/KelSanitizerStartup.c)
  target_compile_options(KelSanitizerStartup PRIVATE -Wall -Wextra -fno-sanitize=all)
  target_link_options(KelSanitizerStartup PRIVATE -fno-sanitize=all)
  set_target_properties(KelSanitizerStartup PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  set(KEL_SANITIZE_ASAN_OPTIONS
    "detect_leaks=0:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0:allocator_may_return_null=1")
  set(KEL_SANITIZE_ENV
    "ASAN_OPTIONS=${KEL_SANITIZE_ASAN_OPTIONS}"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LD_PRELOAD=${KEL_LIBASAN}:${KEL_LIBSTDCXX}:${CMAKE_BINARY_DIR}/lib/libKelSanitizerStartup.so")
endif()

# kel_test_measures_memory(<test> ...): the tests measure their own memory
# growth; under AddressSanitizer freed memory then goes back at once instead
# of waiting in the sanitizer's quarantine, which would count as growth.
function(kel_test_measures_memory)
  if(KEL_SANITIZE)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT
      "ASAN_OPTIONS=${KEL_SANITIZE_ASAN_OPTIONS}:quarantine_size_mb=0")
  endif()
endfunction()

# KEL_TSAN: every target built with ThreadSanitizer instead (scripts/test-tsan
# builds and runs the tests labelled "threads": the core's tests that run
# threads).  GNUstep, the Objective-C runtime and the script languages are
# not instrumented: their own accesses and atomics are invisible to it, so
# it checks the core's memory and locks, and the scripts' interpreters stay
# out.  A report makes the test process exit with 66, and so the test fail;
# KelTsan.supp lists what the libraries report of themselves.
option(KEL_TSAN "Build with ThreadSanitizer (the tests labelled \"threads\")" OFF)
if(KEL_TSAN)
  if(KEL_SANITIZE)
    message(FATAL_ERROR "KEL_TSAN and KEL_SANITIZE (or KEL_FUZZ) cannot be combined")
  endif()
  execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=libtsan.so
    OUTPUT_VARIABLE _kel_libtsan OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${_kel_libtsan}" OR NOT EXISTS "${_kel_libtsan}")
    message(FATAL_ERROR "KEL_TSAN: ${CMAKE_C_COMPILER} has no libtsan.so")
  endif()
  separate_arguments(_kel_san_code UNIX_COMMAND "${KEL_SANITIZE_CODE_FLAGS}")
  add_compile_options(-fsanitize=thread ${_kel_san_code})
  add_link_options(-fsanitize=thread)
  set(KEL_SANITIZE_ENV
    "TSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/KelTsan.supp:second_deadlock_stack=1")
endif()
