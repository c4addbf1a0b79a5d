// Start-up of KelShell.app up to its first interactor window, with Tcl,
// Python or Perl chosen in the language panel: each iteration starts the
// shell with the probe bundle, which reports the time from the process's
// start to the window without its own waits (its polling and the time the
// panel waited for the choice).  Needs a display: run it with DISPLAY set
// (an Xvfb will do).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace {
// The probe's figure for one start of the shell, or -1.
double startOnce(const char *key, const std::string &home) {
    std::vector<std::string> env;
    for (char **e = environ; *e; e++)
        if (strncmp(*e, "HOME=", 5) != 0 && strncmp(*e, "KEL_PROBE_", 10) != 0)
            env.push_back(*e);
    env.push_back("HOME=" + home);
    env.push_back("KEL_TEST_ALERTS=log");
    env.push_back("KEL_PROBE_TIME=1");
    env.push_back(std::string("KEL_PROBE_CHOOSE=") + key);
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = KEL_BENCH_SHELL, suppress = "-GSSuppressAppIcon", yes = "YES",
                bundles = "-GSAppKitUserBundles", probe = "(\"" KEL_BENCH_PROBE "\")";
    char *argv[] = {program.data(), suppress.data(), yes.data(),
                    bundles.data(), probe.data(),    nullptr};
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    size_t at = text.find("INTERACTOR SHOWN: ");
    return at == std::string::npos ? -1 : atof(text.c_str() + at + 18);
}

void startShell(benchmark::State &state, const char *key) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    char folder[] = "/tmp/kelshell-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no home folder");
        return;
    }
    for (auto _ : state) {
        double ms = startOnce(key, folder);
        if (ms < 0) {
            state.SkipWithError("the shell did not report its interactor window");
            break;
        }
        state.SetIterationTime(ms / 1000);
    }
    std::string remove = std::string("rm -rf ") + folder;
    if (system(remove.c_str()) != 0)
        state.SkipWithError("cannot remove the home folder");
}

void BM_ShellWithTcl(benchmark::State &state) { startShell(state, "t"); }
void BM_ShellWithPython(benchmark::State &state) { startShell(state, "p"); }
void BM_ShellWithPerl(benchmark::State &state) { startShell(state, "l"); }
BENCHMARK(BM_ShellWithTcl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ShellWithPython)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ShellWithPerl)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
} // namespace

BENCHMARK_MAIN();
