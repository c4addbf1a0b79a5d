// E-mail composed in the plain window under a display: sent with the edited
// fields, cancelled, and bad headers still refused.  The window answers from
// KEL_TEST_ALERT_CHOICE; the fake sendmail records what it gets.
#include <gtest/gtest.h>

#include "AppKitTestDisplay.h"
#include "ZNMailComposeWindow.h"
#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNPanels.h>
#include <KelCore/KelCore.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string message(const std::string &to, const std::string &subject, const std::string &body) {
    return "ARGS: -t -oi\nTo: " + to + "\nSubject: " + subject +
           "\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n\n" + body + "\nEND\n";
}

class AppKitMailCompose : public testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveApplication())
            GTEST_SKIP() << "no display";
        setenv("KEL_TEST_ALERTS", "log", 1);
        unsetenv("KEL_TEST_ALERT_CHOICE");
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
        const char *home = getenv("KEL_TEST_HOME");
        std::string dir = home ? home : ".";
        [[NSFileManager defaultManager]
                  createDirectoryAtPath:[NSString stringWithUTF8String:dir.c_str()]
            withIntermediateDirectories:YES
                             attributes:nil
                                  error:NULL];
        // One log per test: CTest runs the tests of this program side by side.
        mailLog =
            dir + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".mail.log";
        remove(mailLog.c_str());
        setenv("KEL_MAIL_LOG", mailLog.c_str(), 1);
        setenv("KEL_SENDMAIL", KEL_FAKE_SENDMAIL, 1);
    }
    void TearDown() override {
        unsetenv("KEL_TEST_ALERT_CHOICE");
        [pool release];
    }
    std::string mailLog;
    NSAutoreleasePool *pool = nil;
};

TEST_F(AppKitMailCompose, TheWindowOpensFilledAndSendsOnce) {
    testing::internal::CaptureStderr();
    EXPECT_TRUE([ZNKelAppKit sendEmailTo:@"someone@example.org" subject:@"Hi" body:@"a body"]);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("COMPOSE: to=someone@example.org subject=Hi\n"), std::string::npos)
        << shown;
    EXPECT_EQ(readFile(mailLog), message("someone@example.org", "Hi", "a body"));
}

TEST_F(AppKitMailCompose, SendUsesTheEditedFields) {
    ZNMailComposeWindow *window =
        [[[ZNMailComposeWindow alloc] initWithTo:@"first@example.org"
                                         subject:@"Old"
                                            body:@"old body"] autorelease];
    ASSERT_NE(window, nil);
    EXPECT_EQ(std::string([[[window toField] stringValue] UTF8String]), "first@example.org");
    EXPECT_EQ(std::string([[[window subjectField] stringValue] UTF8String]), "Old");
    EXPECT_EQ(std::string([[[window bodyView] string] UTF8String]), "old body");
    [[window toField] setStringValue:@"second@example.org"];
    [[window subjectField] setStringValue:@"New"];
    [[window bodyView] setString:@"new body"];
    testing::internal::CaptureStderr();
    EXPECT_TRUE([window runModal]);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("COMPOSE: to=second@example.org subject=New\n"), std::string::npos)
        << shown;
    EXPECT_EQ(readFile(mailLog), message("second@example.org", "New", "new body"));
}

TEST_F(AppKitMailCompose, CancelSendsNothing) {
    setenv("KEL_TEST_ALERT_CHOICE", "cancel", 1);
    testing::internal::CaptureStderr();
    // Cancelling sends nothing, and the caller is told so.
    EXPECT_FALSE([ZNKelAppKit sendEmailTo:@"someone@example.org" subject:@"Hi" body:@"x"]);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("COMPOSE: "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("ALERT:"), std::string::npos) << shown;
    EXPECT_EQ(readFile(mailLog), "");
}

TEST_F(AppKitMailCompose, BadHeadersAreStillRefused) {
    struct Case {
        NSString *to;
        NSString *subject;
    } cases[] = {
        {@"-oQ/tmp/queue", @"Hi"},
        {@"someone@example.org", @"Hi\nBcc: everyone@example.org"},
        {@"", @"Hi"},
        {nil, @"Hi"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE([[c.to description] UTF8String]);
        testing::internal::CaptureStderr();
        EXPECT_FALSE([ZNKelAppKit sendEmailTo:c.to subject:c.subject body:@"x"]);
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("ALERT: Alert: Could not deliver email to "), std::string::npos)
            << shown;
    }
    // A line break typed into the subject field is refused the same way.
    ZNMailComposeWindow *window = [[[ZNMailComposeWindow alloc] initWithTo:@"someone@example.org"
                                                                   subject:@"Hi"
                                                                      body:@"x"] autorelease];
    [[window subjectField] setStringValue:@"Hi\r\nBcc: everyone@example.org"];
    testing::internal::CaptureStderr();
    EXPECT_FALSE([window runModal]);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(mailLog), "");
}
} // namespace

namespace {
NSButton *buttonTitled(NSView *view, NSString *title) {
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++) {
        id sub = [subviews objectAtIndex:i];
        if ([sub isKindOfClass:[NSButton class]] && [[sub title] isEqual:title])
            return sub;
    }
    return nil;
}

// The window itself, run modally: the buttons are clicked from the modal loop.
TEST_F(AppKitMailCompose, TheButtonsEndTheModalWindow) {
    unsetenv("KEL_TEST_ALERTS");
    struct Case {
        NSString *button;
        bool sent;
    } cases[] = {{@"Cancel", false}, {@"Send", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE([c.button UTF8String]);
        ZNMailComposeWindow *window =
            [[[ZNMailComposeWindow alloc] initWithTo:@"someone@example.org"
                                             subject:@"Clicked"
                                                body:@"by the button"] autorelease];
        NSButton *button = buttonTitled([[window panel] contentView], c.button);
        ASSERT_NE(button, nil);
        [button performSelector:@selector(performClick:)
                     withObject:nil
                     afterDelay:0
                        inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
        EXPECT_EQ(bool([window runModal]), c.sent);
        EXPECT_FALSE([[window panel] isVisible]);
    }
    setenv("KEL_TEST_ALERTS", "log", 1);
    EXPECT_EQ(readFile(mailLog), message("someone@example.org", "Clicked", "by the button"));
}

// ---- The e-mail panel ----

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

TEST_F(AppKitMailCompose, FailedDeliveryOffersEditMessageAndTriesAgain) {
    setenv("KEL_SENDMAIL", KEL_FLAKY_SENDMAIL, 1);
    remove((mailLog + ".failed").c_str());
    setenv("KEL_TEST_ALERT_CHOICE", "alternate", 1);
    testing::internal::CaptureStderr();
    EXPECT_TRUE([ZNKelAppKit sendEmailTo:@"someone@example.org" subject:@"Again" body:@"twice"]);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(shown, "COMPOSE: to=someone@example.org subject=Again\n"), 2u) << shown;
    EXPECT_EQ(count(shown, "ALERT: Alert: Could not deliver email to someone@example.org! "
                           "[C'est la vie|Edit message|] alternate\n"),
              1u)
        << shown;
    EXPECT_EQ(readFile(mailLog), message("someone@example.org", "Again", "twice"));

    // Giving up after a failure answers NO.
    setenv("KEL_SENDMAIL", "/bin/false", 1);
    unsetenv("KEL_TEST_ALERT_CHOICE");
    testing::internal::CaptureStderr();
    EXPECT_FALSE([ZNKelAppKit sendEmailTo:@"someone@example.org" subject:@"Lost" body:@"x"]);
    shown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(shown, "COMPOSE: "), 1u) << shown;
    EXPECT_NE(shown.find("[C'est la vie|Edit message|] default\n"), std::string::npos) << shown;
}

// The panel run modally, its buttons clicked from the modal loop: the codes.
TEST_F(AppKitMailCompose, ThePanelsButtonsGiveTheModalCodes) {
    unsetenv("KEL_TEST_ALERTS");
    _ZNEmailPanel *panel = [_ZNEmailPanel sharedInstance];
    EXPECT_EQ([_ZNEmailPanel sharedInstance], panel);
    EXPECT_NE(panel, [_ZNTextPanel sharedInstance]);
    ASSERT_NE([panel window], nil);
    struct Case {
        NSString *button;
        const char *sendmail;
        int code;
    } cases[] = {{@"Cancel", KEL_FAKE_SENDMAIL, 0},
                 {@"Send", "/bin/false", 13},
                 {@"Send", KEL_FAKE_SENDMAIL, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        setenv("KEL_SENDMAIL", c.sendmail, 1);
        [panel setReceipient:@"someone@example.org"];
        [panel setSubject:@"Clicked"];
        [panel setString:@"by the panel"];
        EXPECT_EQ(std::string([[panel receipient] UTF8String]), "someone@example.org");
        NSButton *button = buttonTitled([[panel window] contentView], c.button);
        ASSERT_NE(button, nil);
        [button performSelector:@selector(performClick:)
                     withObject:nil
                     afterDelay:0
                        inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
        EXPECT_EQ([panel runModal], c.code);
        EXPECT_FALSE([[panel window] isVisible]);
    }
    setenv("KEL_TEST_ALERTS", "log", 1);
    EXPECT_EQ(readFile(mailLog), message("someone@example.org", "Clicked", "by the panel"));
}
} // namespace
