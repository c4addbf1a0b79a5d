# Test helpers.
#
# Every test process gets its own GNUstep configuration file whose user
# defaults and user Library folders lie inside the build tree, so that no
# test reads or writes the real user's defaults.
#
# Graphical tests (GUI) carry the label "gui" (`ctest -LE gui` leaves them
# out) and run each with an X display, a pasteboard server and a
# notification server of their own (tests/support/own-display.sh), so that
# they run side by side and share none of them.

set(KEL_TEST_SUPPORT_DIR ${PROJECT_SOURCE_DIR}/tests/support)
set(KEL_OWN_DISPLAY sh ${KEL_TEST_SUPPORT_DIR}/own-display.sh)
set(KEL_TCLTEST_RUNNER ${KEL_TEST_SUPPORT_DIR}/run-tcltest.tcl)

function(kel_gnustep_config name out_var)
  set(root ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${root}/Defaults ${root}/Library)
  file(WRITE ${root}/GNUstep.conf
    "GNUSTEP_USER_DEFAULTS_DIR=${root}/Defaults\n"
    "GNUSTEP_USER_DIR_LIBRARY=${root}/Library\n"
    "GNUSTEP_USER_CONFIG_FILE=${root}/user.conf\n")
  set(${out_var} ${root}/GNUstep.conf PARENT_SCOPE)
endfunction()

# The environment of a test whose isolated home is test-home/<name>.  The
# build tree is the library root, so that an installed system never stands
# in for the frameworks under test.
function(_kel_test_env name out_var)
  kel_gnustep_config(${name} conf)
  set(${out_var} "GNUSTEP_CONFIG_FILE=${conf}" "VARNEL_LIBRARY=${CMAKE_BINARY_DIR}"
    "KEL_TEST_HOME=${CMAKE_BINARY_DIR}/test-home/${name}" KEL_TEST_UNIQUE_NAME=1
    ${KEL_SANITIZE_ENV} PARENT_SCOPE)
endfunction()

# Makes the tests graphical: the label.
function(kel_gui_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS gui)
endfunction()

# kel_add_gtest(<target> [SERIAL] [GUI] [OWN_PROCESS] SOURCES ... [LIBS ...]
#               [SETTINGS Suite.Test ...])
#   A GoogleTest executable, run whole as one CTest entry named <target>
#   (`<build>/bin/<target> --gtest_filter=Suite.Test` runs one test).  A test
#   that needs a process of its own (once-per-process state) says so in its
#   code with KEL_TEST_OWN_PROCESS (tests/support/OwnProcess.h).
#   GUI: graphical, on a display of its own.
#   OWN_PROCESS: CTest runs each test in a process of its own instead,
#   one entry each named <target>.<Suite>.<Test>.  With it:
#   SERIAL: its tests never run at the same time as each other (they share
#   the executable's test home, and so its user defaults, across processes);
#   SETTINGS: only these tests never run at the same time as each other:
#   they write or depend on the same stored settings.
#   The script <target>_env.cmake, which CTest reads after the test list,
#   sets properties of the tests listed in ${<target>_TESTS}.
function(kel_add_gtest target)
  cmake_parse_arguments(KT "SERIAL;GUI;OWN_PROCESS" "" "SOURCES;LIBS;SETTINGS" ${ARGN})
  add_executable(${target} ${KT_SOURCES})
  target_link_libraries(${target} PRIVATE KelTestMain ${KT_LIBS})
  _kel_test_env(${target} env)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_env.cmake)
  if(NOT KT_OWN_PROCESS)
    set(command $<TARGET_FILE:${target}>)
    if(KT_GUI)
      set(command ${KEL_OWN_DISPLAY} ${command})
    endif()
    add_test(NAME ${target} COMMAND ${command})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${env}")
    if(KT_GUI)
      kel_gui_tests(${target})
    endif()
    file(WRITE ${script} "set(${target}_TESTS ${target})\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
    return()
  endif()

  if(KT_GUI)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "${KEL_OWN_DISPLAY}")
  endif()
  # Listing a test program loads GNUstep; on a loaded machine that can take
  # longer than the default 5 s.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${target}."
    TEST_LIST ${target}_TESTS)
  # The PROPERTIES of gtest_discover_tests flatten lists, so the environment
  # is set by a script of its own that CTest reads after the test list.
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
  if(KT_GUI)
    file(APPEND ${script}
      "if(${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES LABELS gui)\n"
      "endif()\n")
  endif()
  if(KT_SERIAL)
    file(APPEND ${script}
      "if(${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES RESOURCE_LOCK ${target})\n"
      "endif()\n")
  endif()
  if(KT_SETTINGS)
    list(TRANSFORM KT_SETTINGS PREPEND "${target}.")
    string(REPLACE ";" " " settings "${KT_SETTINGS}")
    file(APPEND ${script}
      "set_tests_properties(${settings} PROPERTIES RESOURCE_LOCK ${target}-settings)\n")
  endif()
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The properties a tcltest file's check of its cases alone takes from the
# file's own test once the folder has set them all.
function(_kel_tcltest_alone_properties name)
  foreach(property ENVIRONMENT FIXTURES_REQUIRED LABELS RESOURCE_LOCK RUN_SERIAL TIMEOUT
      WORKING_DIRECTORY SKIP_REGULAR_EXPRESSION PROCESSORS)
    get_test_property(${name} ${property} value)
    if(NOT value STREQUAL "NOTFOUND")
      if(property STREQUAL "ENVIRONMENT")
        # A home of its own: the two may run at the same time.
        list(FILTER value EXCLUDE REGEX "^(GNUSTEP_CONFIG_FILE|KEL_TEST_HOME)=")
        _kel_test_env(${name}.Alone own)
        set(value ${value} ${own})
      endif()
      set_tests_properties(${name}.Alone PROPERTIES ${property} "${value}")
    endif()
  endforeach()
endfunction()

# kel_add_test_run(<name> [GUI] [EACH_CASE_ALONE] COMMAND ... )
#   One more CTest entry running a built executable with arguments, inside
#   its own isolated configuration.
#   GUI: graphical, on a display of its own.
#   A command that is a tclsh with a tcltest file (".test") runs the file
#   through tests/support/run-tcltest.tcl, which fails the test when a case
#   fails, and a second entry <name>.Alone runs each case of the file alone
#   (-match with its id, a process each), with the properties that the
#   folder gives <name>.  EACH_CASE_ALONE: the file's cases run alone only,
#   in <name> itself (for files whose every case starts its own programs
#   anyway).
function(kel_add_test_run name)
  cmake_parse_arguments(KR "GUI;EACH_CASE_ALONE" "" "COMMAND" ${ARGN})
  set(command ${KR_COMMAND})
  set(tcltest FALSE)
  list(LENGTH command n)
  if(n GREATER 1)
    list(GET command 0 shell)
    list(GET command 1 file)
    if(shell MATCHES "tclsh[0-9.]*$" AND file MATCHES "\\.test$")
      set(tcltest TRUE)
      set(arguments)
      if(n GREATER 2)
        list(SUBLIST command 2 -1 arguments)
      endif()
      set(alone ${shell} ${KEL_TCLTEST_RUNNER} -alone ${file} ${arguments})
      if(KR_EACH_CASE_ALONE)
        set(command ${alone})
      else()
        list(INSERT command 1 ${KEL_TCLTEST_RUNNER})
      endif()
    endif()
  endif()
  if(KR_GUI)
    list(PREPEND command ${KEL_OWN_DISPLAY})
  endif()
  _kel_test_env(${name} env)
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  if(KR_GUI)
    kel_gui_tests(${name})
  endif()
  if(tcltest AND NOT KR_EACH_CASE_ALONE)
    if(KR_GUI)
      list(PREPEND alone ${KEL_OWN_DISPLAY})
    endif()
    add_test(NAME ${name}.Alone COMMAND ${alone})
    cmake_language(EVAL CODE "
      cmake_language(DEFER CALL _kel_tcltest_alone_properties [[${name}]])")
  endif()
endfunction()
