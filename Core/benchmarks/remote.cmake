# Costs of remote execution, against the server program of the tests.
if(KEL_BUILD_TESTS)
  add_executable(kel_bench_remote RemoteBench.mm ${PROJECT_SOURCE_DIR}/Core/tests/RemoteFakes.m)
  target_include_directories(kel_bench_remote PRIVATE ${PROJECT_SOURCE_DIR}/Core/tests ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(kel_bench_remote PRIVATE benchmark::benchmark KelCore)
  add_dependencies(kel_bench_remote kel_remote_test_server)
  target_compile_definitions(kel_bench_remote PRIVATE
    KEL_REMOTE_SERVER="$<TARGET_FILE:kel_remote_test_server>")
endif()
