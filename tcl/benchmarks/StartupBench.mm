// Start-up: keltclsh running an empty script, against a bare GNUstep
// Foundation program, each started and waited for in every iteration
// (the wall time, and the program's processor time as "child_cpu_ms").
#include <benchmark/benchmark.h>

#include <initializer_list>

#include <fcntl.h>
#include <vector>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    double cpu = 0;
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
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
    // The program's own processor time: steadier than the wall clock on a busy machine.
    state.counters["child_cpu_ms"] = state.iterations() ? cpu / (double)state.iterations() : 0;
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
