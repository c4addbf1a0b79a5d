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
} // namespace
