// The editor interactor window on a Tcl interpreter: stepping through a
// script, the close and quit alerts, the pane layout and saving.  Alerts
// and panels are logged and answered from the environment.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNCommandText.h>
#include <KelAppKit/ZNEditWInteractor.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNValue.h>
#include <KelCore/KelCore.h>

#include "AppKitEventPump.h"
#include "AppKitFakeDrop.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {
std::string str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class EditInteractor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        setenv("KEL_TEST_ALERTS", "log", 1);
        unsetenv("KEL_TEST_ALERT_CHOICE");
        unsetenv("KEL_TEST_PANEL_PATH");
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
        tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        ASSERT_NE(tcl, nil);
        [ZNWInteractor setSavesHistory:0];
        w = [ZNEditWInteractor runForInterp:tcl];
        [w setStepDelay:0.01];
        KelTest_Pump(0.05);
        const char *home = getenv("KEL_TEST_HOME");
        dir = home ? home : ".";
        [[NSFileManager defaultManager]
                  createDirectoryAtPath:[NSString stringWithUTF8String:dir.c_str()]
            withIntermediateDirectories:YES
                             attributes:nil
                                  error:NULL];
    }
    void TearDown() override {
        if (w && [[w window] isVisible]) {
            setenv("KEL_TEST_ALERT_CHOICE", "alternate", 1);
            [w closeWindow:nil];
            unsetenv("KEL_TEST_ALERT_CHOICE");
        }
        KelTest_Pump();
        [pool release];
    }
    void script(NSString *text) {
        [[w editView] setString:text];
        [[w editView] setSelectedRange:NSMakeRange(0, 0)];
    }
    std::string selected() {
        NSRange r = [[w editView] selectedRange];
        return str([[[w editView] string] substringWithRange:r]);
    }
    std::string tclValue(NSString *name) {
        return str([[tcl evalString:[NSString stringWithFormat:@"set %@", name]] representation]);
    }

    NSAutoreleasePool *pool = nil;
    ZNInterp *tcl = nil;
    ZNEditWInteractor *w = nil;
    std::string dir;
};

TEST_F(EditInteractor, StepsThroughAStatementOfThreeLines) {
    script(@"set ::e1 1\nset ::e2 {\n  two\n}\nset ::e3 3\n");
    [w executeOneStep:nil];
    EXPECT_EQ(tclValue(@"::e1"), "1");
    EXPECT_EQ(selected(), "set ::e2 {\n  two\n}\n");
    [w executeOneStep:nil];
    EXPECT_EQ(tclValue(@"::e2"), "\n  two\n");
    EXPECT_EQ(selected(), "set ::e3 3\n");
    // The last statement: back at the start, the run over.
    [w executeOneStep:nil];
    EXPECT_EQ(tclValue(@"::e3"), "3");
    EXPECT_EQ([[w editView] selectedRange].location, 0u);
    EXPECT_FALSE([w isExecutionRunning]);
    EXPECT_TRUE([[w editView] isEditable]);
}

TEST_F(EditInteractor, AContinuousRunStopsAtTheRaisingStatement) {
    script(@"set ::r1 1\nerror boom\nset ::r3 3\n");
    [tcl evalString:@"unset -nocomplain ::r3"];
    testing::internal::CaptureStderr();
    [w runFromStart:nil];
    EXPECT_TRUE(KelTest_PumpUntil([&] { return ![w isExecutionRunning]; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(tclValue(@"::r1"), "1");
    EXPECT_EQ(selected(), "error boom\n");
    EXPECT_EQ(str([[tcl evalString:@"info exists ::r3"] representation]), "0");
    EXPECT_NE(str([[w commandText] string]).find("boom"), std::string::npos);
    EXPECT_TRUE([[w editView] isEditable]);
}

TEST_F(EditInteractor, TheReturnKeyOfTheEditorRunsTheCurrentStatement) {
    script(@"set ::k1 {a\nb}\nset ::k2 2\n");
    [[w window] makeFirstResponder:[w editView]];
    KelTest_PostKey([w window], @"\n");
    KelTest_Pump();
    EXPECT_EQ(tclValue(@"::k1"), "a\nb");
    EXPECT_EQ(str([[w editView] string]), "set ::k1 {a\nb}\nset ::k2 2\n");
}

TEST_F(EditInteractor, AFreshWindowShowsPanesOf300And150) {
    // Other tests of this executable may have saved heights and a frame.
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    for (NSString *k : {@"AppKitEditInteractor:h0", @"AppKitEditInteractor:h1",
                        @"NSWindow Frame AppKitEditInteractor"})
        [defaults removeObjectForKey:k];
    ZNEditWInteractor *fresh = [ZNEditWInteractor runForInterp:tcl];
    KelTest_Pump(0.05);
    NSArray *panes = [[fresh splitView] subviews];
    ASSERT_EQ([panes count], 2u);
    EXPECT_EQ([[panes objectAtIndex:0] frame].size.height, 300);
    EXPECT_EQ([[panes objectAtIndex:1] frame].size.height, 150);
    EXPECT_EQ(str([fresh fileName]), "UNTITLED");
    [fresh closeWindow:nil];
}

TEST_F(EditInteractor, CloseAndQuitAlertsOfAnEditedScript) {
    [[w window] makeFirstResponder:[w editView]];
    KelTest_Type([w window], @"set x 1");
    ASSERT_TRUE([w isEdited]);
    struct Case {
        const char *choice;
        bool stays;
    } cases[] = {{"other", true}, {"default", true}};
    // Cancel keeps the window; Save of an untitled script whose panel is cancelled too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        setenv("KEL_TEST_ALERT_CHOICE", c.choice, 1);
        testing::internal::CaptureStderr();
        [w closeWindow:nil];
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("ALERT: Tcl Interactor: Save editing changes first? "
                             "[Save|Discard|Cancel]"),
                  std::string::npos)
            << shown;
        EXPECT_EQ([[w window] isVisible], c.stays);
        EXPECT_TRUE([w isEdited]);
    }
    // At quit only Save and Discard.
    setenv("KEL_TEST_ALERT_CHOICE", "alternate", 1);
    testing::internal::CaptureStderr();
    [[NSNotificationCenter defaultCenter]
        postNotificationName:NSApplicationWillTerminateNotification
                      object:NSApp];
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Save editing changes first? [Save|Discard|] alternate"),
              std::string::npos)
        << shown;
    unsetenv("KEL_TEST_ALERT_CHOICE");
}

TEST_F(EditInteractor, SavingAnUntitledScriptAsksForAPath) {
    script(@"set s 1\n");
    [w textDidChange:[NSNotification notificationWithName:NSTextDidChangeNotification
                                                   object:[w editView]]];
    ASSERT_TRUE([w isEdited]);
    testing::internal::CaptureStderr();
    [w saveFile:nil];
    EXPECT_NE(testing::internal::GetCapturedStderr().find("PANEL: Save..."), std::string::npos);
    EXPECT_TRUE([w isEdited]);
    EXPECT_EQ(str([w fileName]), "UNTITLED");

    std::string path = dir + "/saved.tcl";
    setenv("KEL_TEST_PANEL_PATH", path.c_str(), 1);
    testing::internal::CaptureStderr();
    [w saveFile:nil];
    testing::internal::GetCapturedStderr();
    unsetenv("KEL_TEST_PANEL_PATH");
    EXPECT_FALSE([w isEdited]);
    EXPECT_EQ(readFile(path), "set s 1\n");
    EXPECT_EQ(str([w fileName]), path);

    // A write that fails says so and leaves what was there: here a folder
    // in the way, as permissions do not stop the tests' user.
    std::string blocked = dir + "/blocked.tcl";
    [[NSFileManager defaultManager]
              createDirectoryAtPath:[NSString stringWithUTF8String:blocked.c_str()]
        withIntermediateDirectories:YES
                         attributes:nil
                              error:NULL];
    std::ofstream(blocked + "/keep") << "kept";
    [[w editView] setString:@"set s 2\n"];
    [w textDidChange:[NSNotification notificationWithName:NSTextDidChangeNotification
                                                   object:[w editView]]];
    setenv("KEL_TEST_PANEL_PATH", blocked.c_str(), 1);
    testing::internal::CaptureStderr();
    [w saveFileAs:nil];
    std::string shown = testing::internal::GetCapturedStderr();
    unsetenv("KEL_TEST_PANEL_PATH");
    EXPECT_NE(shown.find("ALERT: : Could not save file " + blocked), std::string::npos) << shown;
    EXPECT_TRUE([w isEdited]);
    EXPECT_EQ(readFile(blocked + "/keep"), "kept");
    EXPECT_EQ(readFile(path), "set s 1\n");
}

// Drops on the editor insert at the caret: a string, file names joined by
// blanks, a live object of this application by its identifier text; a drag
// of another type inserts nothing.
TEST_F(EditInteractor, DropsOnTheEditorInsertTheirText) {
    NSObject *object = [[[NSObject alloc] init] autorelease];
    ASSERT_NE(ZNId_RegisterRaw(object, nullptr), ZNID_FAILED);
    NSString *identifier = ZNId_ToString(object);
    NSString *wellText = [NSString stringWithFormat:@"localhost kel-conn %@", identifier];
    struct {
        NSString *type;
        id value;
        BOOL accepted;
        std::string inserted;
    } cases[] = {
        {NSStringPboardType, @"puts hi", YES, "puts hi"},
        {NSFilenamesPboardType, [NSArray arrayWithObjects:@"/tmp/a b", @"/c", nil], YES,
         "/tmp/a b /c"},
        {ZNObjectPboardType, wellText, YES, str(identifier)},
        {ZNObjectPboardType, @"nil", NO, ""},
        {NSColorPboardType, @"red", NO, ""},
    };
    NSTextView *editor = [w editView];
    for (auto &c : cases) {
        SCOPED_TRACE(str(c.type));
        script(@"AB");
        [editor setSelectedRange:NSMakeRange(1, 0)];
        id<NSDraggingInfo> drop = KelTest_Drop(c.type, c.value, editor);
        EXPECT_EQ([editor performDragOperation:drop], c.accepted);
        EXPECT_EQ(str([editor string]), "A" + c.inserted + "B");
    }
    EXPECT_EQ([editor draggingEntered:KelTest_Drop(NSStringPboardType, @"x")], NSDragOperationCopy);
}
} // namespace
