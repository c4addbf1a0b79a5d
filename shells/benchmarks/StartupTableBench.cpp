// Start-up rows (BenchRows.h): keltclsh on an empty script (/dev/null), python3
// importing KelPy and perl loading KelPerl, each started and waited for
// against a bare GNUstep Foundation program.  Under callgrind the rows are
// not counted (the programs are other processes): `--print-commands`
// prints each row's two command lines, tab-separated words after the row's
// name and "case" or "base", for scripts/bench-table to count under
// callgrind itself.
#include "BenchRows.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char **environ;

namespace {

using Words = std::vector<std::string>;

// Runs `words` (environment settings NAME=value first) to its end, its
// output sent to /dev/null.
bool run(const Words &words, std::string *error) {
    std::vector<std::string> env, args;
    for (const std::string &w : words)
        (args.empty() && w.find('=') != std::string::npos && w[0] != '/' ? env : args).push_back(w);
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string &e : env)
        envp.push_back(e.data());
    for (char **e = environ; *e; e++)
        envp.push_back(*e);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        *error = "cannot start " + args[0];
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *error = args[0] + " failed";
        return false;
    }
    return true;
}

struct Startup {
    const char *name;
    Words command;
};

std::vector<Startup> startups() {
    return {
        {"StartupKeltclsh", {KEL_BENCH_KELTCLSH, "/dev/null"}},
        {"StartupImportKelPy",
         {"PYTHONPATH=" KEL_BENCH_PYTHONPATH, "PYTHONDONTWRITEBYTECODE=1", "/usr/bin/python3", "-c",
          "import KelPy"}},
        {"StartupPerlKelPerl",
         {"PERL5LIB=" KEL_BENCH_PERL5LIB, "/usr/bin/perl", "-MKelPerl", "-e1"}},
    };
}

const Words kBare = {KEL_BENCH_BARE};

void printCommands() {
    for (const Startup &s : startups())
        for (const auto &[side, words] : {std::pair{"case", s.command}, std::pair{"base", kBare}}) {
            printf("%s\t%s", s.name, side);
            for (const std::string &w : words)
                printf("\t%s", w.c_str());
            printf("\n");
        }
}

} // namespace

int main(int argc, char **argv) {
    for (int k = 1; k < argc; k++)
        if (strcmp(argv[k], "--print-commands") == 0) {
            printCommands();
            return 0;
        }
    for (const Startup &s : startups()) {
        Words command = s.command;
        KelBenchRow row;
        row.name = s.name;
        row.caseRun = [command](std::string *error) { return run(command, error); };
        row.baseRun = [](std::string *error) { return run(kBare, error); };
        row.caseOps = row.baseOps = [] { return 1.0; };
        KelBench_AddRow(std::move(row));
    }
    return RUNNING_ON_VALGRIND ? 0 : KelBench_TableMain(argc, argv);
}
