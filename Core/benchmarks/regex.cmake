# The regular-expression engine against the C library's regcomp/regexec.
# GlibcRegex.cc keeps the library's declarations away from the engine's header.
add_executable(kel_bench_regex RegexBench.cc GlibcRegex.cc)
target_link_libraries(kel_bench_regex PRIVATE benchmark::benchmark KelCore)
