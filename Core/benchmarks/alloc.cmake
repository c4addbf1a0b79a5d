# The host's cost of allocating objects before and while the core runs.
add_executable(kel_bench_alloc AllocBench.mm)
target_link_libraries(kel_bench_alloc PRIVATE benchmark::benchmark KelCore)
