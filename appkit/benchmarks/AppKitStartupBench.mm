// Start-up of a graphical program showing one window, with and without the
// AppKit integration, started and waited for in every iteration (the wall
// time, and the program's processor time as "child_cpu_ms").  Needs a
// display: run it with DISPLAY set (an Xvfb will do).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        struct rusage usage = {};
        wait4(pid, &status, 0, &usage);
        cpu += (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
               (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    if (state.iterations())
        state.counters["child_cpu_ms"] = cpu / (double)state.iterations();
}

void BM_WindowWithoutFramework(benchmark::State &state) { runWindowApp(state, false); }
void BM_WindowWithFramework(benchmark::State &state) { runWindowApp(state, true); }
BENCHMARK(BM_WindowWithoutFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WindowWithFramework)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
