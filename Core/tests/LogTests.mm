// Output, warnings, assertions, raised errors and the console prompt.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(Log, PlainMessagesAndTraces) {
    EXPECT_EQ(ZNLogFunction, &ZNLog_Default);
    LogCapture log;
    ZNLog("plain %d %@", 1, @"obj");
    ZNTraceLog("trace %s", "t");
    ZNLogFunction("default %ld", 5L);
    ZNDebugLog("never %d", 3);
    ASSERT_EQ(log.lines().size(), 3u) << log.text();
    EXPECT_EQ(log.lines()[0], "plain 1 obj");
    EXPECT_EQ(log.lines()[1], "trace t");
    EXPECT_EQ(log.lines()[2], "default 5");
}

TEST(Log, Warnings) {
    LogCapture log;
    ZNWarning("value %d of %@", 3, @"x");
    ZNLang_Warning(nullptr, "bad %s", "thing");
    std::string longText(5000, 'w');
    std::string longFormat = longText + " %d";
    ZNWarning(longFormat.c_str(), 9);
    ASSERT_EQ(log.lines().size(), 3u) << log.text();
    EXPECT_EQ(log.lines()[0], "WARNING: value 3 of x");
    EXPECT_EQ(log.lines()[1], "!!! WARNING: bad thing");
    EXPECT_EQ(log.lines()[2], "WARNING: " + longText + " 9");
}

TEST(Log, AssertionReportsGoOn) {
    LogCapture log;
    ZNAssertFailed("/some/dir/File.mm", 42);
    ZNAssertFailed("C:\\src\\Win.m", 7);
    int line = __LINE__ + 1;
    ZNAssert(1 == 2);
    ZNAssert(1 == 1);
    ASSERT_EQ(log.lines().size(), 3u) << log.text();
    EXPECT_EQ(log.lines()[0], "WARNING: [KelSys-5.1r2 Sep 10 1998]:File.mm:42: Assertion failed");
    EXPECT_EQ(log.lines()[1], "WARNING: [KelSys-5.1r2 Sep 10 1998]:Win.m:7: Assertion failed");
    EXPECT_EQ(log.lines()[2], "WARNING: [KelSys-5.1r2 Sep 10 1998]:LogTests.mm:" +
                                  std::to_string(line) + ": Assertion failed");
}

TEST(Log, RaiseClearsTheErrorString) {
    ZNDStrHolder err;
    std::string text(300, 'e');
    ZNDStr_Append(&err, text.c_str(), -1);
    ASSERT_NE(err.get()->string, err.get()->staticSpace);
    id caught = ZNGuard([&] {
        ZNRaise(@"ZNTestException", &err, @"failed: %s (%d, %@)", ZNDStr_String(&err), 7, @"obj");
    });
    ASSERT_NE(caught, nil);
    NSException *exception = (NSException *)caught;
    EXPECT_STREQ([[exception name] UTF8String], "ZNTestException");
    EXPECT_EQ(std::string([[exception reason] UTF8String]), "failed: " + text + " (7, obj)");
    EXPECT_EQ([exception userInfo], nil);
    EXPECT_EQ(err.length(), 0);
    EXPECT_EQ(err.get()->string, err.get()->staticSpace);
    // No error string at all.
    caught = ZNGuard([] { ZNRaise(@"Other", nullptr, @"plain"); });
    EXPECT_STREQ([[(NSException *)caught reason] UTF8String], "plain");
}

TEST(LogDeathTest, PanicLogsAndAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(ZNPanic("Cannot initialize DTable kludge (%d).", 3),
                 "Cannot initialize DTable kludge \\(3\\)\\.");
}

namespace {
std::string testHome() {
    const char *home = getenv("KEL_TEST_HOME");
    std::string dir = home && *home ? home : KEL_STRINGS_TEST_HOME;
    mkdir(dir.c_str(), 0700);
    return dir;
}

std::string readFile(const std::string &path) {
    std::string text;
    if (FILE *f = fopen(path.c_str(), "r")) {
        char buffer[512];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

// Runs ask() with `input` on standard input; returns its result and what it printed.
template <class F> int withConsole(const std::string &input, std::string *output, F ask) {
    std::string in = testHome() + "/ask-input", out = testHome() + "/ask-output";
    FILE *f = fopen(in.c_str(), "w");
    fwrite(input.data(), 1, input.size(), f);
    fclose(f);
    EXPECT_NE(freopen(in.c_str(), "r", stdin), nullptr);
    fflush(stdout);
    int savedOut = dup(1);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    close(fd);
    int result = ask();
    fflush(stdout);
    dup2(savedOut, 1);
    close(savedOut);
    EXPECT_NE(freopen("/dev/null", "r", stdin), nullptr);
    *output = readFile(out);
    return result;
}
} // namespace

TEST(Ask, PromptAndAnswers) {
    struct Case {
        const char *input;
        char key1, key2, key3;
        const char *label3;
        int expected;
        int prompts;
    } cases[] = {
        {"\n", '\n', 'q', 'a', "All", 1, 1}, // Enter takes the newline key
        {"\r", '\n', 'q', 'a', "All", 1, 1}, // so does a carriage return
        {"Q", '\n', 'q', 'a', "All", 0, 1},  // letter case does not matter
        {"a", '\n', 'q', 'a', "All", -1, 1},
        {"x\ny\nq\n", '\n', 'q', 'a', "All", 0, 3}, // other answers ask again
        {"xq\n", '\n', 'q', 'a', "All", -1, 2},     // the rest of a line is no answer
        {"y", 'y', 'n', '*', "Any", -1, 1},         // '*' takes anything
        {"n", 'y', 'n', '*', "Any", -1, 1},
        {"n", 'y', 'n', 0, nullptr, 0, 1},
        {"Y", 'y', 'n', 0, nullptr, 1, 1},
        {"", 'y', 'n', 0, nullptr, 0, 1}, // end of input: the last choice tested
        {"x", 'y', 'n', 'c', "Cancel", -1, 2},
    };
    for (const Case &c : cases) {
        std::string output;
        int result = withConsole(c.input, &output, [&] {
            return ZNAsk("Title", "Go on with %s?", c.key1, "Yes", c.key2, "No", c.key3, c.label3,
                         "the work");
        });
        EXPECT_EQ(result, c.expected) << '"' << c.input << '"';
        std::string choices = "  [";
        if (c.label3)
            choices += std::string(1, c.key3) + ":" + c.label3 + ", ";
        choices += std::string(1, c.key2) + ":No, ";
        choices += (c.key1 == '\n' ? std::string("<Enter>") : std::string(1, c.key1)) + ":Yes]: \n";
        std::string expected = "\n##Title: Go on with the work?";
        for (int i = 0; i < c.prompts; i++)
            expected += choices;
        EXPECT_EQ(output, expected) << '"' << c.input << '"';
    }
    // Without a title and with one choice only.
    std::string output;
    int result = withConsole("\n", &output, [] {
        return ZNAsk(nullptr, "Press Enter", '\n', "OK", 0, nullptr, 0, nullptr);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(output, "\nPress Enter  [<Enter>:OK]: \n");
}
