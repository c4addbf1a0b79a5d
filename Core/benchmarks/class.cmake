# -class through the root-class category against object_getClass.
add_executable(kel_bench_class ClassBench.mm)
target_link_libraries(kel_bench_class PRIVATE benchmark::benchmark KelCore)
