# Tests of: remote access and the console (receptionist and host check,
# executors, interactors, information and configuration objects).
kel_add_gtest(CoreRemoteTests
  SOURCES ReceptionistTests.mm ExecutorTests.mm InteractorTests.mm RemoteFakes.m
  LIBS ${KEL_CORE_TEST_LIBS})
kel_add_gtest(CoreInfoTests SOURCES InfoConfigTests.mm LIBS ${KEL_CORE_TEST_LIBS})

# The server program of the two-process tests.
add_executable(kel_remote_test_server RemoteTestServer.mm RemoteFakes.m)
target_link_libraries(kel_remote_test_server PRIVATE KelCore)
set_target_properties(kel_remote_test_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
kel_add_gtest(CoreRemoteProcessTests SOURCES RemoteProcessTests.mm RemoteFakes.m LIBS ${KEL_CORE_TEST_LIBS})
add_dependencies(CoreRemoteProcessTests kel_remote_test_server)
target_compile_definitions(CoreRemoteProcessTests PRIVATE
  KEL_REMOTE_SERVER="$<TARGET_FILE:kel_remote_test_server>")
