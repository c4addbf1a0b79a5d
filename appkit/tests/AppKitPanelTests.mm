// The framework's small panels: one instance per class, the information
// panel's detail (secrets hidden), its problem-report template, the text panel.
#include <gtest/gtest.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNPanels.h>

#include "AppKitTestDisplay.h"
#include <KelCore/KelCore.h>

#include <cstdlib>
#include <string>

namespace {
class AppKitPanels : public testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
    }
    void TearDown() override { [pool release]; }
    NSAutoreleasePool *pool = nil;
};

std::string text(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

TEST_F(AppKitPanels, OneInstancePerClass) {
    id info = [_ZNInfoPanel sharedInstance];
    id textPanel = [_ZNTextPanel sharedInstance];
    EXPECT_NE(info, textPanel);
    EXPECT_EQ([_ZNInfoPanel sharedInstance], info);
    EXPECT_EQ([_ZNTextPanel sharedInstance], textPanel);
    EXPECT_TRUE([info isMemberOfClass:[_ZNInfoPanel class]]);
    EXPECT_TRUE([textPanel isMemberOfClass:[_ZNTextPanel class]]);
    EXPECT_NE([info window], nil);
    [textPanel setString:@"some text"];
    EXPECT_EQ(text([textPanel string]), "some text");
}

TEST_F(AppKitPanels, DetailNeedsCommandAndAlternate) {
    _ZNInfoPanel *info = [_ZNInfoPanel sharedInstance];
    struct Case {
        NSUInteger flags;
        BOOL shown;
    } cases[] = {{0, NO},
                 {NSCommandKeyMask, NO},
                 {NSAlternateKeyMask, NO},
                 {NSCommandKeyMask | NSAlternateKeyMask | NSShiftKeyMask, NO},
                 {NSCommandKeyMask | NSAlternateKeyMask, YES}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ([info _showDetailForModifiers:c.flags], c.shown);
        EXPECT_EQ([[info detailPanel] isVisible], c.shown);
    }
    [[info detailPanel] orderOut:nil];
}

TEST_F(AppKitPanels, DetailHidesSecretsAndTemplateJoinsLoginAndHost) {
    setenv("KEL_TEST_API_TOKEN", "s3cr3t-value", 1);
    setenv("kel_db_password", "pw-value", 1);
    setenv("KEL_TEST_PLAIN", "plain-value", 1);
    _ZNInfoPanel *info = [_ZNInfoPanel sharedInstance];
    std::string detail = text([info infoDetail]);
    EXPECT_NE(detail.find("KEL_TEST_API_TOKEN=(hidden)\n"), std::string::npos);
    EXPECT_NE(detail.find("kel_db_password=(hidden)\n"), std::string::npos);
    EXPECT_EQ(detail.find("s3cr3t-value"), std::string::npos);
    EXPECT_EQ(detail.find("pw-value"), std::string::npos);
    EXPECT_NE(detail.find("KEL_TEST_PLAIN=plain-value\n"), std::string::npos);
    EXPECT_NE(detail.find(std::string("OS: ") + ZNKelSys_OSName()), std::string::npos);

    std::string report = text([info bugReportTemplate]);
    std::string email = "Email:   \t" + text(NSUserName()) + "@" + ZNKelSys_HostName() + "\n";
    EXPECT_NE(report.find(email), std::string::npos) << report.substr(0, 300);
    EXPECT_NE(report.find("*** CONFIDENTIAL AND PROPRIETARY ***\n"), std::string::npos);
    EXPECT_EQ(report.find("s3cr3t-value"), std::string::npos);
}
TEST_F(AppKitPanels, SecretsHiddenByNameAndByPasswordInUrl) {
    struct Case {
        const char *name;
        const char *value;
        bool hidden;
    } cases[] = {
        {"DB_PASSWD", "v-passwd", true},
        {"KEL_T_PASSPHRASE", "v-phrase", true},
        {"GH_AUTH", "v-auth", true},
        {"KEL_T_OAUTH2_BEARER", "v-bearer", true},
        {"KEL_T_API_BEARER", "v-api-bearer", true},
        {"AWS_CREDENTIALS", "v-cred", true},
        {"KEL_T_SESSION_COOKIE", "v-cookie", true},
        {"KEL_T_SSH_PRIVATE", "v-private", true},
        {"kel_t_api_key", "v-key", true},
        {"KEL_T_GITHUB_TOKEN", "v-token", true},
        {"KEL_T_CLIENT_SECRET", "v-secret", true},
        {"MYSQL_PWD", "v-mysql", true},
        {"HTTPS_PROXY", "http://user:v-pw@proxy.example:3128", true},
        {"KEL_T_MIRRORS", "https://a.example/x https://bob:v-bob@b.example/y", true},
        {"KEL_T_DSN", "postgres://app:v-p@ss@db.example/app", true},
        // Shown: folders, plain URLs, a user without a password.
        {"PWD", "/kel/t/here", false},
        {"OLDPWD", "/kel/t/before", false},
        {"PATH", "/kel/t/bin:/usr/bin", false},
        {"KEL_T_PROXY", "http://proxy.example:3128/", false},
        {"KEL_T_REPO", "ssh://git@example.org/repo.git", false},
        {"KEL_T_MAILTO", "someone@example.org", false},
    };
    std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
    for (const Case &c : cases)
        setenv(c.name, c.value, 1);
    std::string detail = text([[_ZNInfoPanel sharedInstance] infoDetail]);
    std::string report = text([[_ZNInfoPanel sharedInstance] bugReportTemplate]);
    setenv("PATH", savedPath.c_str(), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string line =
            "\n" + std::string(c.name) + "=" + (c.hidden ? "(hidden)" : c.value) + "\n";
        EXPECT_NE(detail.find(line), std::string::npos);
        EXPECT_NE(report.find(line), std::string::npos);
        if (c.hidden) {
            EXPECT_EQ(detail.find(c.value), std::string::npos);
            EXPECT_EQ(report.find(c.value), std::string::npos);
        }
    }
}
} // namespace
