// Benchmarks of a whole program: it is started and waited for in every
// iteration, giving the wall time and the program's own processor time as
// "child_cpu_ms" (steadier than the wall clock on a busy machine).
#pragma once

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

// Runs argv (environment envp) once per iteration with `quietFd` sent to
// /dev/null; a program that cannot start or fails ends the benchmark.
inline void KelBench_RunProgram(benchmark::State &state, char *const *argv, char *const *envp,
                                int quietFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, quietFd, "/dev/null", O_WRONLY, 0);
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp) != 0) {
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
    state.counters["child_cpu_ms"] = state.iterations() ? cpu / (double)state.iterations() : 0;
}
