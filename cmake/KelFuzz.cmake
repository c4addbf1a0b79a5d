# KEL_FUZZ: a build of the core and its fuzz targets (Core/fuzz) only, in a
# build folder of its own.  It turns the sanitizers on and the tests,
# benchmarks and bridges off: the core is built with gcc's coverage
# callbacks, which only the fuzz targets provide.
#
# libFuzzer comes from clang's runtime (Debian's libclang-rt-14-dev).

option(KEL_FUZZ "Build the fuzz targets of the core instead of the system" OFF)
set(KEL_FUZZ_SECONDS 5 CACHE STRING "How long the CTest run of each fuzz target lasts")

if(KEL_FUZZ)
  set(KEL_SANITIZE ON)
  # Optimised as the build type says: the targets fuzz for a fixed time.
  set(KEL_SANITIZE_CODE_FLAGS "")
  set(KEL_BUILD_TESTS OFF)
  set(KEL_BUILD_BENCHMARKS OFF)
  enable_testing()
  find_program(KEL_CLANG NAMES clang clang-14 REQUIRED)
  execute_process(COMMAND ${KEL_CLANG} --print-runtime-dir
    OUTPUT_VARIABLE _kel_clang_rt OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_file(KEL_LIBFUZZER libclang_rt.fuzzer-x86_64.a
    PATHS ${_kel_clang_rt} NO_DEFAULT_PATH REQUIRED)
endif()
