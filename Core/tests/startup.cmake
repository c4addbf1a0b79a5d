# Start-up, options, platform queries and the exception guard.
kel_add_gtest(CoreStartupTests SOURCES StartupTests.mm ExceptionTests.mm
  LIBS ${KEL_CORE_TEST_LIBS})
target_compile_definitions(CoreStartupTests PRIVATE
  EXIT_PROBE="$<TARGET_FILE:kel_exit_probe>")
add_dependencies(CoreStartupTests kel_exit_probe)

# The custom initialisation class is per process: one executable each.
kel_add_gtest(CoreCustomInitTests SOURCES CustomInitTests.mm fixtures/CustomInitialize.m
  LIBS ${KEL_CORE_TEST_LIBS})
kel_add_gtest(CorePostInitOnlyTests SOURCES PostInitOnlyTests.mm fixtures/PostInitOnly.m
  LIBS ${KEL_CORE_TEST_LIBS})

# A program that starts the core and exits, to watch the exit handlers.
add_executable(kel_exit_probe ExitProbe.mm)
target_link_libraries(kel_exit_probe PRIVATE KelCore)
