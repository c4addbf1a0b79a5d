# The house style as a test: every tracked source must be as scripts/format
# leaves it.  Added once the tree has been formatted, which the file
# .clang-format-enforced at the top marks; adding that file reconfigures.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR})
if(EXISTS ${PROJECT_SOURCE_DIR}/.clang-format-enforced)
  find_program(KEL_CLANG_FORMAT clang-format REQUIRED)
  add_test(NAME HouseStyle COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/format --check)
  set_tests_properties(HouseStyle PROPERTIES ENVIRONMENT "CLANG_FORMAT=${KEL_CLANG_FORMAT}")
endif()
