// Start-up: keltclsh running an empty script, against a bare GNUstep
// Foundation program, each started and waited for in every iteration
// (the wall time, and the program's processor time as "child_cpu_ms").
#include "SpawnBench.h"

#include <initializer_list>

#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

std::string emptyScript() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/keltcl_bench_empty_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) {
            close(fd);
            path = name;
        }
    }
    return path;
}

void runProgram(benchmark::State &state, std::initializer_list<std::string> args) {
    std::vector<std::string> words(args);
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    KelBench_RunProgram(state, argv.data(), environ, 1);
}

void BareFoundationProgram(benchmark::State &state) { runProgram(state, {KEL_BENCH_BARE}); }
BENCHMARK(BareFoundationProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

void KeltclshEmptyScript(benchmark::State &state) {
    runProgram(state, {KEL_BENCH_KELTCLSH, emptyScript()});
}
BENCHMARK(KeltclshEmptyScript)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!emptyScript().empty())
        unlink(emptyScript().c_str());
    return 0;
}
