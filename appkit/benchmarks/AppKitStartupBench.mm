// Start-up of a graphical program showing one window, with and without the
// AppKit integration, started and waited for in every iteration (the wall
// time, and the program's processor time as "child_cpu_ms").  Needs a
// display: run it with DISPLAY set (an Xvfb will do).
#include "SpawnBench.h"

#include <stdlib.h>
#include <string>
#include <string.h>
#include <vector>

extern char **environ;

namespace {
void runWindowApp(benchmark::State &state, bool framework) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "KEL_BENCH_FRAMEWORK=", 20) != 0)
            env.push_back(*e);
    env.push_back(framework ? "KEL_BENCH_FRAMEWORK=1" : "KEL_BENCH_FRAMEWORK=0");
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KEL_BENCH_WINDOW_APP;
    std::string suppress = "-GSSuppressAppIcon", yes = "YES";
    char *argv[] = {program.data(), suppress.data(), yes.data(), nullptr};
    KelBench_RunProgram(state, argv, envp.data(), 2);
}

void BM_WindowWithoutFramework(benchmark::State &state) { runWindowApp(state, false); }
void BM_WindowWithFramework(benchmark::State &state) { runWindowApp(state, true); }
BENCHMARK(BM_WindowWithoutFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowWithFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
