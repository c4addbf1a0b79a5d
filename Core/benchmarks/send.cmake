# Costs of sends and of incoming calls of script methods.
add_executable(kel_bench_send SendBench.mm)
target_link_libraries(kel_bench_send PRIVATE benchmark::benchmark KelCore KelFixtures KelTestLang PkgConfig::FFI)
# The fixture library lives in the test tree, which the linker does not record by itself here.
target_link_options(kel_bench_send PRIVATE "LINKER:-rpath,$<TARGET_FILE_DIR:KelFixtures>")
target_include_directories(kel_bench_send PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
