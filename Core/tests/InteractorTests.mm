// The console interactor: each loop runs in a child process whose
// standard input is a file of the test and whose output is read back.
#import "RemoteFakes.h"
#include "InterpTestSupport.h"

#import <KelCore/ZNInteractor.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace {

struct ChildRun {
    int status;
    std::string output;
};

// Runs body in a child with `input` on standard input; its result is the exit status.
ChildRun inChild(const std::string &input, const std::function<int()> &body) {
    NSString *in = testFile(("interactor-in-" + std::to_string(getpid()) + ".txt").c_str(),
                            [NSString stringWithUTF8String:input.c_str()]);
    NSString *out = testFile(("interactor-out-" + std::to_string(getpid()) + ".txt").c_str(), nil);
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        int i = open([in fileSystemRepresentation], O_RDONLY);
        int o = open([out fileSystemRepresentation], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        int code = 99;
        id failure = ZNGuard([&] { code = body(); });
        if (failure)
            printf("<raised %s: %s>", [[failure name] UTF8String], [[failure reason] UTF8String]);
        fflush(stdout);
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream file([out fileSystemRepresentation]);
    std::stringstream text;
    text << file.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

class Interactors : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        RemoteFake_Register();
        interp = [[[RemoteFakeInterp alloc] init] autorelease];
        interactor = [ZNInteractor interactorForInterp:interp];
    }
    ChildRun loop(const std::string &input) {
        return inChild(input, [&] { return [interactor runModal:YES]; });
    }
    RemoteFakeInterp *interp = nil;
    ZNInteractor *interactor = nil;
};

TEST_F(Interactors, ContinuationPrompts) {
    struct {
        NSString *primary;
        const char *continuation;
    } cases[] = {{@"", ""},
                 {@"x", "%"},
                 {@"tcl% ", "%--> "},
                 {@"1234567", "%----> "},
                 {@"12345678", "%-----> "},
                 {@"a much longer prompt> ", "%-----> "}};
    for (auto &c : cases) {
        [interp setPrompt:c.primary];
        EXPECT_EQ(str([interactor _promptString:NO]), str(c.primary));
        EXPECT_EQ(str([interactor _promptString:YES]), c.continuation) << str(c.primary);
    }
    EXPECT_EQ(str([[ZNInteractor interactor] _promptString:NO]), "$ ");
}

TEST_F(Interactors, EvaluatesLinesAndContinuations) {
    ChildRun run = loop("one\n{ two\nthree }\nempty\n");
    EXPECT_EQ(run.status, 0);
    // Not a terminal: no prompts; an empty result prints nothing, not even the newline.
    EXPECT_EQ(run.output, "=one (3)\n={ two\nthree } (13)\n");
}

TEST_F(Interactors, EndOfInputDropsAnIncompleteCommand) {
    ChildRun run = loop("one\n{ never\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "=one (3)\n");
}

TEST_F(Interactors, LongLineIsOneCommand) {
    std::string line(2000, 'x');
    ChildRun run = inChild(line + "\n", [&] {
        [interactor runModal:YES];
        return interp->evaluations;
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "=" + line + " (2000)\n");
}

TEST_F(Interactors, ExceptionsAndExpertMode) {
    ChildRun run = loop("raise\nraise-empty\nafter\n");
    EXPECT_EQ(run.output, "run failed\n[FakeEmpty] \n=after (5)\n");
    ChildRun expert = inChild("raise\n", [&] {
        ZNOpt_Expert = 6;
        return [interactor runModal:YES];
    });
    EXPECT_EQ(expert.output, "[FakeRunError] run failed\n");
}

TEST_F(Interactors, StopRunningWithCode) {
    ChildRun run = loop("stop 3\nnot evaluated\n");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.output, "stopping\n");
}

TEST_F(Interactors, DeadInterpreterEndsTheLoop) {
    ChildRun run = loop("dead\nnext\n");
    EXPECT_EQ(
        run.output,
        "dying\n<raised NSInternalInconsistencyException: interpreter died during interaction>");
}

TEST_F(Interactors, ConsoleInteractorExitsWhenItsInterpreterIsFreed) {
    ChildRun run = loop("free\nnext\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, "");
}

} // namespace
