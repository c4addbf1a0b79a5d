// The interpreter additions that need no window (protected evaluation,
// editing by extension, the favourite language) and mail and URLs run
// without a shell.  Alerts are logged (KEL_TEST_ALERTS=log).
#include <gtest/gtest.h>

#include "LogCapture.h"
#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string home() {
    const char *dir = getenv("KEL_TEST_HOME");
    std::string path = dir ? dir : ".";
    [[NSFileManager defaultManager]
              createDirectoryAtPath:[NSString stringWithUTF8String:path.c_str()]
        withIntermediateDirectories:YES
                         attributes:nil
                              error:NULL];
    return path;
}

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AppKitInterp : public testing::Test {
  protected:
    void SetUp() override {
        setenv("KEL_TEST_ALERTS", "log", 1);
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
    }
    void TearDown() override { [pool release]; }

    ZNInterp *tcl() {
        ZNInterp *interp = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        EXPECT_NE(interp, nil);
        return interp;
    }

    NSAutoreleasePool *pool;
};

TEST_F(AppKitInterp, ProtectedEvaluationLogsAndShows) {
    ZNInterp *interp = tcl();
    ASSERT_NE(interp, nil);
    // Tcl's reason carries its error trace; the extra text ends both texts.
    struct Case {
        NSString *extra;
        const char *logEnd;
        const char *alertEnd;
    } cases[] = {
        {nil, "\n  while executing: error oops", "\"error oops\"\n"},
        {@"in the Scripts menu", "\n  while executing: error oops\n  in the Scripts menu",
         "\"error oops\"\n  in the Scripts menu\n"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        testing::internal::CaptureStderr();
        if (c.extra)
            [interp evalString:@"error oops" reportError:c.extra];
        else
            [interp evalStringReportError:@"error oops"];
        std::string shown = testing::internal::GetCapturedStderr();
        std::string logged = log.lines().empty() ? "" : log.lines().back();
        EXPECT_EQ(logged.rfind("[ZNTclException] oops\n", 0), 0u) << logged;
        EXPECT_TRUE(logged.size() > strlen(c.logEnd) &&
                    logged.compare(logged.size() - strlen(c.logEnd), std::string::npos, c.logEnd) ==
                        0)
            << logged;
        size_t alert = shown.find("ALERT: Exec Tcl Error: oops\n");
        ASSERT_NE(alert, std::string::npos) << shown;
        EXPECT_NE(shown.find(c.alertEnd, alert), std::string::npos) << shown;
    }
    // Code that works shows nothing and its effect stays.
    testing::internal::CaptureStderr();
    [interp evalStringReportError:@"set ::kelProtected 5"];
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ALERT"), std::string::npos);
    EXPECT_NE(
        std::string([[[interp evalString:@"set ::kelProtected"] description] UTF8String]).find("5"),
        std::string::npos);
}

TEST_F(AppKitInterp, FileEvaluationReportsAMissingFileAndScriptErrors) {
    ZNInterp *interp = tcl();
    ASSERT_NE(interp, nil);
    std::string missing = home() + "/no-such-script.tcl";
    std::string raising = home() + "/raising.tcl";
    std::ofstream(raising) << "error {from the file}\n";
    struct Case {
        std::string path;
        std::string name;
        std::string reason;
    } cases[] = {{missing, "NSGenericException", "No file " + missing},
                 {raising, "ZNTclException", "from the file"}};
    for (const Case &c : cases) {
        LogCapture log;
        testing::internal::CaptureStderr();
        [interp evalFileReportError:[NSString stringWithUTF8String:c.path.c_str()]];
        std::string shown = testing::internal::GetCapturedStderr();
        std::string tail = "\n  while executing " + c.path;
        std::string logged = log.lines().empty() ? "" : log.lines().back();
        EXPECT_EQ(logged.rfind("[" + c.name + "] " + c.reason, 0), 0u) << logged;
        EXPECT_EQ(logged.compare(logged.size() - std::min(logged.size(), tail.size()),
                                 std::string::npos, tail),
                  0)
            << logged;
        size_t alert = shown.find("ALERT: Source Tcl Error: " + c.reason);
        ASSERT_NE(alert, std::string::npos) << shown;
        EXPECT_NE(shown.find(tail + "\n", alert), std::string::npos) << shown;
    }
}

TEST_F(AppKitInterp, OpenForEditingRefusesAnUnclaimedExtension) {
    LogCapture log;
    EXPECT_FALSE([ZNInterp openFileForEditing:@"notes.zzz"]);
    EXPECT_TRUE(log.contains("Unknown file extension \"zzz\"")) << log.text();
}

TEST_F(AppKitInterp, FavoriteLanguageIsReadOnce) {
    ZNPreferences *prefs = [ZNPreferences sharedPreferences];
    [prefs setObject:@"Tcl" forKey:@"FavoriteLanguge"];
    EXPECT_EQ(std::string([[ZNInterp favoriteLanguageName] UTF8String]), "Tcl");
    // Another writer's change is not seen...
    [prefs setObject:@"Py" forKey:@"FavoriteLanguge"];
    EXPECT_EQ(std::string([[ZNInterp favoriteLanguageName] UTF8String]), "Tcl");
    // ...until the setter runs, which also stores it.
    [ZNInterp setFavoriteLanguageName:@"Perl"];
    EXPECT_EQ(std::string([[ZNInterp favoriteLanguageName] UTF8String]), "Perl");
    EXPECT_EQ(std::string([[[prefs objectForKey:@"FavoriteLanguge"] description] UTF8String]),
              "Perl");
}

class AppKitMail : public AppKitInterp {
  protected:
    void SetUp() override {
        AppKitInterp::SetUp();
        // One log per test: CTest runs the tests of this program side by side.
        mailLog = home() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() +
                  ".mail.log";
        remove(mailLog.c_str());
        setenv("KEL_MAIL_LOG", mailLog.c_str(), 1);
        setenv("KEL_SENDMAIL", KEL_FAKE_SENDMAIL, 1);
    }
    std::string mailLog;
};

TEST_F(AppKitMail, TheProgramGetsTheMessageOnce) {
    EXPECT_TRUE([ZNKelAppKit sendEmailTo:@"someone@example.org"
                                 subject:@"Hello there"
                                    body:@"line one\n-oQ is no option here\n"]);
    EXPECT_EQ(readFile(mailLog), "ARGS: -t -oi\n"
                                 "To: someone@example.org\n"
                                 "Subject: Hello there\n"
                                 "MIME-Version: 1.0\n"
                                 "Content-Type: text/plain; charset=UTF-8\n"
                                 "\n"
                                 "line one\n-oQ is no option here\n\n"
                                 "END\n");
}

TEST_F(AppKitMail, BadHeadersAreRefusedBeforeAnythingRuns) {
    struct Case {
        NSString *to;
        NSString *subject;
    } cases[] = {
        {@"someone@example.org", @"Hi\nBcc: everyone@example.org"},
        {@"someone@example.org", @"Hi\r"},
        {@"someone@example.org\nBcc: x@example.org", @"Hi"},
        {@"-oQ/tmp/queue", @"Hi"},
        {@"", @"Hi"},
        {nil, @"Hi"},
        {[NSString stringWithFormat:@"a%Cb@example.org", (unichar)0], @"Hi"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE([NSMailDelivery deliverMessage:@"body" subject:c.subject to:c.to])
            << [[c.to description] UTF8String];
    EXPECT_EQ(readFile(mailLog), "");
}

TEST_F(AppKitMail, AMissingProgramGivesTheFailureAlert) {
    setenv("KEL_SENDMAIL", (home() + "/no-such-sendmail").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE([ZNKelAppKit sendEmailTo:@"someone@example.org" subject:@"Hi" body:@"x"]);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("ALERT: Alert: Could not deliver email to someone@example.org!"),
              std::string::npos)
        << shown;
}

TEST_F(AppKitMail, UrlsOpenOnlyWithTheKnownSchemes) {
    // The fake records its arguments as the opener would get them.
    setenv("KEL_URL_OPENER", KEL_FAKE_SENDMAIL, 1);
    struct Case {
        NSString *url;
        bool opened;
    } cases[] = {
        {@"https://example.org/a b;c", true},
        {@"HTTP://example.org", true},
        {@"mailto:someone@example.org", true},
        {@"file:///etc/hostname", true},
        {@"/etc/hostname", true},
        {@"javascript:alert(1)", false},
        {@"-e http://example.org", false},
        {@"ftp://example.org", false},
        {@"http://example.org\n--x", false},
        {nil, false},
    };
    std::string expected;
    for (const Case &c : cases) {
        EXPECT_EQ(bool([ZNKelAppKit openURL:c.url]), c.opened) << [[c.url description] UTF8String];
        if (c.opened)
            expected += "ARGS: " + std::string([c.url UTF8String]) + "\nEND\n";
    }
    EXPECT_EQ(readFile(mailLog), expected);
}
} // namespace
