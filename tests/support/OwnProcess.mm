// Runs one test in a new process of the running executable.
#include "OwnProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

std::vector<std::string> &arguments() {
    static std::vector<std::string> args;
    return args;
}

// Names the test that a new process runs for its parent.
const char kMarker[] = "KEL_TEST_OWN_PROCESS";

// Tests begun in this process, counted to know whether the current one is the first.
int started = 0;

class StartCounter : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { started++; }
};

// Runs this executable with `args` for the test `name`, its standard output
// and error into `output`; the wait status, or -1.
int runCapturing(const std::vector<std::string> &args, const std::string &name,
                 std::string &output) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    // The environment is made here: after fork only exec is safe.
    const std::string prefix = std::string(kMarker) + "=";
    const std::string marker = prefix + name;
    std::vector<char *> envp;
    for (char **entry = environ; entry && *entry; entry++)
        if (strncmp(*entry, "GTEST_OUTPUT=", 13) != 0 &&
            strncmp(*entry, prefix.c_str(), prefix.size()) != 0)
            envp.push_back(*entry);
    envp.push_back(const_cast<char *>(marker.c_str()));
    envp.push_back(nullptr);
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], 1);
        dup2(pipeEnds[1], 2);
        execve("/proc/self/exe", argv.data(), envp.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    if (child < 0) {
        close(pipeEnds[0]);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, (size_t)n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string currentTest() {
    const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(test->test_suite_name()) + "." + test->name();
}

// Runs the test `name` in a new process; a failure there is one here.
KelTestPlace runElsewhere(const std::string &name, std::initializer_list<const char *> extra) {
    std::vector<std::string> args = arguments();
    if (args.empty())
        args.push_back("test");
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--gtest_filter=" + name);
    args.push_back("--gtest_also_run_disabled_tests");
    std::string output;
    int status = runCapturing(args, name, output);
    if (status < 0)
        ADD_FAILURE() << "cannot start a process for " << name << ": " << strerror(errno);
    else if (WIFSIGNALED(status))
        ADD_FAILURE() << name << " ended by signal " << WTERMSIG(status) << " in its own process:\n"
                      << output;
    else if (WEXITSTATUS(status) != 0)
        ADD_FAILURE() << name << " failed in its own process (status " << WEXITSTATUS(status)
                      << "):\n"
                      << output;
    else if (output.find("[  SKIPPED ] " + name) != std::string::npos)
        return KelTestSkipped;
    else if (output.find("[       OK ] " + name) == std::string::npos)
        ADD_FAILURE() << name << " did not run in its own process:\n" << output;
    return KelTestRanElsewhere;
}

} // namespace

void KelTest_SetArguments(int argc, char **argv) {
    arguments().assign(argv, argv + argc);
    testing::UnitTest::GetInstance()->listeners().Append(new StartCounter);
}

bool KelTest_InOwnProcess() {
    const char *marker = getenv(kMarker);
    return marker && currentTest() == marker;
}

KelTestPlace KelTest_NewProcess(std::initializer_list<const char *> extra) {
    if (KelTest_InOwnProcess())
        return KelTestRunsHere;
    return runElsewhere(currentTest(), extra);
}

KelTestPlace KelTest_OwnProcess(std::initializer_list<const char *> extra) {
    testing::UnitTest *unit = testing::UnitTest::GetInstance();
    if (KelTest_InOwnProcess())
        return KelTestRunsHere;
    if (extra.size() == 0 && started == 1 && unit->test_to_run_count() == 1)
        return KelTestRunsHere;
    return runElsewhere(currentTest(), extra);
}
