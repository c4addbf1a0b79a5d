# The Python rows: KelPyRowsBench.py run by build/bin/kelpy_bench_rows with
# the framework on its path (times by default, --instructions for counts
# under callgrind).  Written at configure time; `kelpy_bench_rows_run` runs it.
file(GENERATE OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kelpy_bench_rows
  CONTENT "#!/bin/sh\nPYTHONPATH=${KEL_PY_FRAMEWORK}/Versions/Current PYTHONDONTWRITEBYTECODE=1 exec ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/KelPyRowsBench.py \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
add_custom_target(kelpy_bench_rows_run
  COMMAND ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/kelpy_bench_rows
  DEPENDS KelPyModule
  USES_TERMINAL)
