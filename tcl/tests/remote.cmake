# Tests: the Tcl interpreter published to another process.
add_executable(kel_tcl_remote_test_server KelTclRemoteServer.mm)
target_link_libraries(kel_tcl_remote_test_server PRIVATE KelTcl KelCore)
set_target_properties(kel_tcl_remote_test_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
# The client links the core only: it never loads Tcl.
kel_add_gtest(KelTclRemoteTests SOURCES KelTclRemoteTests.mm LIBS KelCore)
add_dependencies(KelTclRemoteTests kel_tcl_remote_test_server)
target_compile_definitions(KelTclRemoteTests PRIVATE
  KEL_TCL_REMOTE_SERVER="$<TARGET_FILE:kel_tcl_remote_test_server>")
# A Tcl client of the same server.
kel_add_tcltest(KelTclRemoteScript remote.test)
set_property(TEST KelTclRemoteScript APPEND PROPERTY ENVIRONMENT
  "KEL_TCL_REMOTE_SERVER=$<TARGET_FILE:kel_tcl_remote_test_server>")
