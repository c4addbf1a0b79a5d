# Test helpers.
#
# Every test process gets its own GNUstep configuration file whose user
# defaults and user Library folders lie inside the build tree, so that no
# test reads or writes the real user's defaults.

function(kel_gnustep_config name out_var)
  set(root ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${root}/Defaults ${root}/Library)
  file(WRITE ${root}/GNUstep.conf
    "GNUSTEP_USER_DEFAULTS_DIR=${root}/Defaults\n"
    "GNUSTEP_USER_DIR_LIBRARY=${root}/Library\n"
    "GNUSTEP_USER_CONFIG_FILE=${root}/user.conf\n")
  set(${out_var} ${root}/GNUstep.conf PARENT_SCOPE)
endfunction()

# kel_add_gtest(<target> [SERIAL] SOURCES ... [LIBS ...] [SETTINGS Suite.Test ...])
#   A GoogleTest executable whose tests CTest runs one process each.
#   SERIAL: its tests never run at the same time as each other (they share
#   the executable's test home, and so its user defaults, across processes).
#   SETTINGS: only these tests never run at the same time as each other:
#   they write or depend on the same stored settings.
function(kel_add_gtest target)
  cmake_parse_arguments(KT "SERIAL" "" "SOURCES;LIBS;SETTINGS" ${ARGN})
  add_executable(${target} ${KT_SOURCES})
  target_link_libraries(${target} PRIVATE KelTestMain ${KT_LIBS})
  kel_gnustep_config(${target} conf)
  # Listing a test program loads GNUstep; on a loaded machine that can take
  # longer than the default 5 s.
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_PREFIX "${target}."
    TEST_LIST ${target}_TESTS)
  # The PROPERTIES of gtest_discover_tests flatten lists, so the environment
  # is set by a script of its own that CTest reads after the test list.
  set(env "GNUSTEP_CONFIG_FILE=${conf}"
    "KEL_TEST_HOME=${CMAKE_BINARY_DIR}/test-home/${target}" KEL_TEST_UNIQUE_NAME=1
    ${KEL_SANITIZE_ENV})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}_env.cmake)
  file(WRITE ${script}
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
    "endif()\n")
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

# kel_add_test_run(<name> COMMAND ... )
#   One more CTest entry running a built executable with arguments, inside
#   its own isolated configuration.
function(kel_add_test_run name)
  cmake_parse_arguments(KR "" "" "COMMAND" ${ARGN})
  kel_gnustep_config(${name} conf)
  add_test(NAME ${name} COMMAND ${KR_COMMAND})
  set(env "GNUSTEP_CONFIG_FILE=${conf}"
    "KEL_TEST_HOME=${CMAKE_BINARY_DIR}/test-home/${name}" KEL_TEST_UNIQUE_NAME=1
    ${KEL_SANITIZE_ENV})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
endfunction()
