// The interactor window on a Tcl interpreter, under real key events.
// Alerts are logged (KEL_TEST_ALERTS=log) and answered by
// KEL_TEST_ALERT_CHOICE.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "OwnProcess.h"
#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNCommandText.h>
#include <KelAppKit/ZNWInteractor.h>
#import <KelCore/ZNInterp.h>

#include "AppKitEventPump.h"
#include "KelAppKitPrivate.h"
#import <KelAppKit/ZNHistoryFile.h>

#include "ServerProcess.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

// What the Tcl interpreter answers.
@interface NSObject (KelTestTclInterp)
- (NSString *)shortDescription;
- (id)slaveInterpWithPath:(NSString *)path;
@end

// An interpreter of a second language that its owner can free, announcing
// it as the language bridges do.
@interface KelFreeableInterp : ZNInterp
@end

@implementation KelFreeableInterp
+ (NSString *)languageName {
    return @"Probe";
}
- (void)dealloc {
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNInterpRemovedNotification
                                                        object:self];
    [super dealloc];
}
@end

// Does what a user does while a script waits for a line.
@interface KelLineReadDriver : NSObject {
  @public
    ZNWInteractor *interactor;
    bool stillVisible;
}
- (void)tryToClose;
- (void)giveUp;
@end

@implementation KelLineReadDriver
- (void)tryToClose {
    [[interactor window] performClose:nil];
    stillVisible = [[interactor window] isVisible];
    KelTest_PostKey([interactor window], @"h");
    KelTest_PostKey([interactor window], @"i");
    KelTest_PostKey([interactor window], @"\r");
}
// Ends the line read when the keys never came, so that the test fails instead of waiting.
- (void)giveUp {
    [NSApp abortModal];
}
@end

// Answers a language but is no interpreter.
@interface KelNotAnInterp : NSObject
@end

@implementation KelNotAnInterp
- (NSString *)languageName {
    return @"Tcl";
}
@end

namespace {
NSString *key(unichar c) { return [NSString stringWithCharacters:&c length:1]; }

std::string str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

class Interactor : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        setenv("KEL_TEST_ALERTS", "log", 1);
        unsetenv("KEL_TEST_ALERT_CHOICE");
        // History files go to the test's home.
        setenv("HOME", getenv("KEL_TEST_HOME"), 1);
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
        tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
        ASSERT_NE(tcl, nil);
        [ZNWInteractor setSavesHistory:0];
    }
    void TearDown() override {
        for (ZNWInteractor *w : opened)
            if ([[w window] isVisible])
                [w closeWindow:nil];
        KelTest_Pump();
        [pool release];
    }
    ZNWInteractor *open(id interp) {
        ZNWInteractor *w = [ZNWInteractor runForInterp:interp];
        opened.push_back(w);
        KelTest_Pump(0.05);
        return w;
    }
    void type(ZNWInteractor *w, NSString *text) { KelTest_Type([w window], text); }
    void press(ZNWInteractor *w, unichar c) {
        KelTest_PostKey([w window], key(c));
        KelTest_Pump();
    }
    static std::string text(ZNWInteractor *w) { return str([[w commandText] string]); }
    // The foreground colour of the first occurrence of what after from.
    static NSColor *colourOf(ZNWInteractor *w, NSString *what, NSUInteger from = 0) {
        NSTextStorage *storage = [[w commandText] textStorage];
        NSRange r = [[storage string] rangeOfString:what
                                            options:0
                                              range:NSMakeRange(from, [storage length] - from)];
        if (r.length == 0)
            return nil;
        return [storage attribute:NSForegroundColorAttributeName
                          atIndex:r.location
                   effectiveRange:NULL];
    }

    NSAutoreleasePool *pool = nil;
    ZNInterp *tcl = nil;
    std::vector<ZNWInteractor *> opened;
};

bool sameColour(NSColor *a, NSColor *b) {
    if (!a || !b)
        return false;
    NSColor *x = [a colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    NSColor *y = [b colorUsingColorSpaceName:NSCalibratedRGBColorSpace];
    return fabs([x redComponent] - [y redComponent]) < 0.01 &&
           fabs([x greenComponent] - [y greenComponent]) < 0.01 &&
           fabs([x blueComponent] - [y blueComponent]) < 0.01;
}

TEST_F(Interactor, EvaluatesTypedCommandsAndShowsResultsAndErrorsInTheirColours) {
    ZNWInteractor *w = open(tcl);
    ASSERT_TRUE([[w window] isVisible]);
    EXPECT_EQ(str([[w window] title]), str([(id)tcl shortDescription]));
    type(w, @"expr 6*7");
    press(w, '\r');
    std::string shown = text(w);
    std::string prompt = str([w _promptString:NO]);
    EXPECT_NE(shown.find(prompt + "expr 6*7\n42\n" + prompt), std::string::npos) << shown;
    EXPECT_TRUE(sameColour(colourOf(w, @"42"), [NSColor blackColor]));
    EXPECT_TRUE(
        sameColour(colourOf(w, [w _promptString:NO]),
                   [[ZNCommandText oldPromptAttr] objectForKey:NSForegroundColorAttributeName]));

    // An error is shown in red and the window goes on.
    NSUInteger before = [[[w commandText] string] length];
    type(w, @"error oops");
    press(w, '\r');
    EXPECT_TRUE(sameColour(colourOf(w, @"while executing", before), [NSColor redColor])) << text(w);
    type(w, @"expr 1+1");
    press(w, '\r');
    EXPECT_NE(text(w).find("expr 1+1\n2\n"), std::string::npos) << text(w);
    EXPECT_TRUE([[w window] isVisible]);

    // On the screen: the window drew where it stands.
    if (const char *home = getenv("KEL_TEST_HOME")) {
        KelTest_Pump(0.2);
        [[w window] display];
        std::string shot = std::string(home) + "/interactor.png";
        std::string cmd = "xwd -root -silent | convert xwd:- " + shot + " && convert " + shot +
                          " -trim info:- 2>&1";
        FILE *p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buffer[512] = "";
        size_t n = fread(buffer, 1, sizeof buffer - 1, p);
        buffer[n] = 0;
        pclose(p);
        EXPECT_NE(std::string(buffer).find("PNG "), std::string::npos) << buffer;
    }
}

TEST_F(Interactor, HistoryKeepsTheLastLinesAndNothingWhenOff) {
    ZNWInteractor *w = open(tcl);
    NSString *file = [w historyFile];
    EXPECT_EQ(str([file lastPathComponent]), ".tcl_history");
    NSMutableArray *commands = [NSMutableArray array];
    for (int i = 0; i < 120; i++)
        [commands addObject:[NSString stringWithFormat:@"set x %d", i]];
    [w setHistory:commands];

    [ZNWInteractor setSavesHistory:50];
    EXPECT_EQ([ZNWInteractor savesHistory], 50);
    [w _saveHistory];
    NSArray *saved = KelAppKit_LoadHistory(file);
    ASSERT_EQ([saved count], 50u);
    EXPECT_EQ(str([saved objectAtIndex:0]), "set x 70");
    EXPECT_EQ(str([saved lastObject]), "set x 119");

    // Off: a new window loads nothing and writes nothing.
    [ZNWInteractor setSavesHistory:0];
    EXPECT_EQ([ZNWInteractor savesHistory], -1);
    ZNWInteractor *fresh = open(tcl);
    EXPECT_EQ([[fresh history] count], 0u);
    [fresh setHistory:[NSArray arrayWithObject:@"new"]];
    [fresh _saveHistory];
    EXPECT_EQ([KelAppKit_LoadHistory(file) count], 50u);

    // On again: the next window starts from the saved lines.
    [ZNWInteractor setSavesHistory:50];
    ZNWInteractor *loaded = open(tcl);
    EXPECT_EQ([[loaded history] count], 50u);
    [ZNWInteractor setSavesHistory:0];

    // Both the history file and one saved with Save History are their user's only.
    std::string chosen = std::string(getenv("KEL_TEST_HOME")) + "/saved-history.txt";
    unlink(chosen.c_str());
    setenv("KEL_TEST_PANEL_PATH", chosen.c_str(), 1);
    testing::internal::CaptureStderr();
    [loaded saveHistory:nil];
    testing::internal::GetCapturedStderr();
    unsetenv("KEL_TEST_PANEL_PATH");
    for (std::string written : {str(file), chosen}) {
        struct stat info;
        ASSERT_EQ(stat(written.c_str(), &info), 0) << written;
        EXPECT_EQ(info.st_mode & 07777, 0600u) << written;
    }
    NSString *text =
        [NSString stringWithContentsOfFile:[NSString stringWithUTF8String:chosen.c_str()]];
    EXPECT_TRUE([text hasSuffix:@"set x 118\nset x 119"]) << str(text);
}

TEST_F(Interactor, AtQuitOnlyTheFirstWindowOfALanguageSaves) {
    [ZNWInteractor setSavesHistory:10];
    NSString *file = nil;
    ZNWInteractor *second = nil;
    {
        ZNPoolScope inner;
        ZNWInteractor *first = open(tcl);
        second = open(tcl);
        file = [[first historyFile] retain];
        [first setHistory:[NSArray arrayWithObject:@"first"]];
        [second setHistory:[NSArray arrayWithObject:@"second"]];
        [[NSNotificationCenter defaultCenter]
            postNotificationName:NSApplicationWillTerminateNotification
                          object:NSApp];
        // One of them wrote; nobody writes a second time.
        std::string written = str([KelAppKit_LoadHistory(file) componentsJoinedByString:@","]);
        EXPECT_TRUE(written == "first" || written == "second") << written;
        KelAppKit_SaveHistory(file, [NSArray arrayWithObject:@"marker"]);
        [[NSNotificationCenter defaultCenter]
            postNotificationName:NSApplicationWillTerminateNotification
                          object:NSApp];
        EXPECT_EQ(str([KelAppKit_LoadHistory(file) componentsJoinedByString:@","]), "marker");
        // Closing a window writes its own history.
        [second closeWindow:nil];
        opened.pop_back();
    }
    EXPECT_EQ(str([KelAppKit_LoadHistory(file) componentsJoinedByString:@","]), "second");
    [file release];
    [ZNWInteractor setSavesHistory:0];
}

// The window that has history writes it at quit, also when an unused
// window of the language opened after it (and so is told first).
TEST_F(Interactor, AtQuitTheWindowThatHasHistoryWritesIt) {
    KEL_TEST_OWN_PROCESS();
    [ZNWInteractor setSavesHistory:10];
    NSString *file = KelAppKit_HistoryFile(@"Tcl");
    KelAppKit_SaveHistory(file, [NSArray arrayWithObject:@"set old 1"]);
    ZNWInteractor *used = open(tcl);
    ZNWInteractor *unused = open(tcl);
    EXPECT_EQ([[unused history] count], 1u);
    type(used, @"set new 2");
    press(used, '\r');
    [[NSNotificationCenter defaultCenter]
        postNotificationName:NSApplicationWillTerminateNotification
                      object:NSApp];
    EXPECT_EQ(str([KelAppKit_LoadHistory(file) componentsJoinedByString:@","]),
              "set old 1,set new 2");
    [ZNWInteractor setSavesHistory:0];
}

TEST_F(Interactor, PastedTranscriptsInTheThreeModes) {
    ZNWInteractor *w = open(tcl);
    NSString *p = [w _promptString:NO];
    NSString *transcript = [NSString stringWithFormat:@"%@set a 1\n1\n%@incr a\n2\n", p, p];
    struct Case {
        const char *choice;
        const char *digested;
    } cases[] = {
        {"default", "set a 1\n#> 1\nincr a\n#> 2\n"},
        {"alternate", "set a 1\nincr a\n"},
        {"other", "(nil)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        setenv("KEL_TEST_ALERT_CHOICE", c.choice, 1);
        testing::internal::CaptureStderr();
        NSString *digested = [w _digestPasteString:transcript ask:YES];
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_EQ(str(digested), c.digested);
        EXPECT_NE(
            shown.find("ALERT: Paste: Paste code... [Commands & Output|Commands only|Verbatim]"),
            std::string::npos)
            << shown;
    }
    unsetenv("KEL_TEST_ALERT_CHOICE");
    // Without asking: commands only; a first line without a prompt is pasted as it is.
    EXPECT_EQ(str([w _digestPasteString:[p stringByAppendingString:@"puts x\rx\r"] ask:NO]),
              "puts x\r");
    testing::internal::CaptureStderr();
    EXPECT_EQ([w _digestPasteString:[@"set b 2\n" stringByAppendingString:p] ask:YES], nil);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("ALERT"), std::string::npos);

    // Through the pasteboard into the command: digested, then a megabyte as it is.
    NSPasteboard *board = [NSPasteboard generalPasteboard];
    [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    if (![board setString:transcript forType:NSStringPboardType])
        GTEST_SKIP() << "no pasteboard server";
    // The paste key, posted: no menu binds it here, the view does.
    setenv("KEL_TEST_ALERT_CHOICE", "alternate", 1);
    testing::internal::CaptureStderr();
    KelTest_PostKey([w window], @"v", NSCommandKeyMask);
    KelTest_Pump();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(str([[w commandText] command]), "set a 1\nincr a\n");
    unsetenv("KEL_TEST_ALERT_CHOICE");
    [[w commandText] setCommand:@""];

    // A megabyte of transcript is digested; a smaller paste goes in whole.
    NSMutableString *big = [NSMutableString stringWithCapacity:1 << 20];
    NSString *command = @"puts {0123456789abcdef0123456789abcdef}\n";
    NSUInteger units = 0;
    for (;[big length] < (1u << 20); units++)
        [big appendFormat:@"%@%@out\n", p, command];
    EXPECT_EQ([[w _digestPasteString:big ask:NO] length], units * [command length]);
    NSString *some = [big substringToIndex:1 << 16];
    [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    ASSERT_TRUE([board setString:some forType:NSStringPboardType]);
    setenv("KEL_TEST_ALERT_CHOICE", "other", 1);
    testing::internal::CaptureStderr();
    [NSApp sendAction:@selector(paste:) to:nil from:nil];
    testing::internal::GetCapturedStderr();
    unsetenv("KEL_TEST_ALERT_CHOICE");
    EXPECT_EQ([[[w commandText] command] length], [some length]);
    [[w commandText] setCommand:@""];

    // A megabyte pasted as it is: refused with a message, the input unchanged.
    [[w commandText] setCommand:@"kept"];
    ASSERT_TRUE([board setString:big forType:NSStringPboardType]);
    setenv("KEL_TEST_ALERT_CHOICE", "other", 1);
    testing::internal::CaptureStderr();
    [NSApp sendAction:@selector(paste:) to:nil from:nil];
    std::string refused = testing::internal::GetCapturedStderr();
    unsetenv("KEL_TEST_ALERT_CHOICE");
    EXPECT_NE(refused.find("ALERT: Paste: A paste of " + std::to_string([big length]) +
                           " characters is more than the console takes at once"),
              std::string::npos)
        << refused;
    EXPECT_EQ(str([[w commandText] command]), "kept");
    [[w commandText] setCommand:@""];
}

TEST_F(Interactor, CloseWhileAScriptWaitsForALineShowsTheEscapeAlert) {
    ZNWInteractor *w = open(tcl);
    KelLineReadDriver *driver = [[[KelLineReadDriver alloc] init] autorelease];
    driver->interactor = w;
    [driver performSelector:@selector(tryToClose)
                 withObject:nil
                 afterDelay:0.05
                    inModes:[NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                                      nil]];
    [driver performSelector:@selector(giveUp)
                 withObject:nil
                 afterDelay:10
                    inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
    testing::internal::CaptureStderr();
    NSString *line = [w readLineWithPrompt:@"? " and:@"> " defaultText:@""];
    [NSObject cancelPreviousPerformRequestsWithTarget:driver];
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("ALERT: : Escape from modal input first (e.g., hit RETURN).\n"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(driver->stillVisible);
    EXPECT_EQ(str(line), "hi");
    EXPECT_TRUE([[w window] isVisible]);
    EXPECT_FALSE([[w window] isDocumentEdited]);
}

TEST_F(Interactor, AFreedInterpreterClosesItsWindow) {
    KelFreeableInterp *freed = [[KelFreeableInterp alloc] init];
    ZNWInteractor *w = open(freed);
    ASSERT_TRUE([[w window] isVisible]);
    EXPECT_EQ(str([[w window] title]), "Probe interp");
    NSWindow *window = [[w window] retain];
    testing::internal::CaptureStderr();
    [freed release];
    KelTest_Pump();
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("ALERT: : Interp freed.  Closing interactor.\n"), std::string::npos)
        << shown;
    EXPECT_FALSE([window isVisible]);
    [window release];
    opened.clear();

    // A window its creator owns stays, with a log line.
    KelFreeableInterp *kept = [[KelFreeableInterp alloc] init];
    ZNWInteractor *owned = [[ZNWInteractor alloc] init];
    [owned setInterp:kept];
    [owned runModal:NO];
    {
        LogCapture log;
        [kept release];
        EXPECT_TRUE(log.contains("Interp for interactor")) << log.text();
    }
    EXPECT_EQ([owned interp], nil);
    EXPECT_TRUE([[owned window] isVisible]);
    [owned release];
}

TEST_F(Interactor, EachNewWindowOpensCascadedFromTheFrontOne) {
    ZNWInteractor *first = open(tcl);
    [[first window] setFrameTopLeftPoint:NSMakePoint(120, 500)];
    [first _saveWindowAttributes];
    ZNWInteractor *second = open(tcl);
    NSRect a = [[first window] frame], b = [[second window] frame];
    EXPECT_GT(NSMinX(b), NSMinX(a));
    EXPECT_LT(NSMaxY(b), NSMaxY(a));
    EXPECT_EQ(a.size.width, b.size.width);
    // The third steps on from the second, in front, not from the first.
    ZNWInteractor *third = open(tcl);
    NSRect c = [[third window] frame];
    EXPECT_GT(NSMinX(c), NSMinX(b));
    EXPECT_LT(NSMaxY(c), NSMaxY(b));
}

TEST_F(Interactor, ACascadeThatWouldLeaveTheScreenStartsAtItsTop) {
    ZNWInteractor *first = open(tcl);
    NSRect visible = [[[first window] screen] visibleFrame];
    NSRect a = [[first window] frame];
    [[first window] setFrameTopLeftPoint:NSMakePoint(120, NSMinY(visible) + NSHeight(a) + 5)];
    [first _saveWindowAttributes];
    ZNWInteractor *second = open(tcl);
    NSRect b = [[second window] frame];
    EXPECT_EQ(NSMinX(b), NSMinX(visible));
    EXPECT_EQ(NSMaxY(b), NSMaxY(visible));
}

TEST_F(Interactor, TitlesNameTheRemoteInterpreter) {
    ZNWInteractor *w = [[[ZNWInteractor alloc] init] autorelease];
    [w setInterp:tcl];
    std::string base = str([(id)tcl shortDescription]);
    EXPECT_EQ(str([w _windowTitle]), base);
    [w setInterpName:@"tcl"];
    [w setConnectionName:@"kelServer"];
    EXPECT_EQ(str([w _windowTitle]), base + " [tcl:kelServer]");
    [w setHostName:@"otherhost"];
    EXPECT_EQ(str([w _windowTitle]), base + " [tcl:kelServer@otherhost]");
    [w setConnectionName:nil];
    [w setHostName:nil];
    [w setInterp:nil];
}

TEST_F(Interactor, OpenedByTheInterpreterAdditions) {
    NSUInteger before = [[NSApp windows] count];
    [tcl newWInteractor:nil];
    KelTest_Pump(0.05);
    NSWindow *key = [NSApp keyWindow];
    ASSERT_NE(key, nil);
    ZNWInteractor *w = (ZNWInteractor *)[key delegate];
    ASSERT_TRUE([w isKindOfClass:[ZNWInteractor class]]);
    opened.push_back(w);
    EXPECT_GT([[NSApp windows] count], before);
    EXPECT_EQ([w interp], tcl);

    // Something that is not an interpreter is refused and nothing is shown.
    ZNWInteractor *refused = [[ZNWInteractor alloc] init];
    [refused setInterp:[[[KelNotAnInterp alloc] init] autorelease]];
    testing::internal::CaptureStderr();
    EXPECT_EQ([refused runModal:NO], 0);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("does not conform to <ZNInterpProtocol>"), std::string::npos) << shown;
    EXPECT_FALSE([[refused window] isVisible]);
    [refused release];
}

// A window of this process evaluating in the Tcl interpreter another
// application publishes; then that application ends under it.
TEST_F(Interactor, EvaluatesInAnotherProcessUntilItEnds) {
    std::string name = "kel-test-interp-" + std::to_string(getpid());
    // The child runs under timeout(1), so that it cannot outlive a failed test.
    ServerProcess server("/usr/bin/timeout", {"-k", "2", "30", KEL_INTERP_SERVER, name.c_str()});
    ASSERT_EQ(server.line(), name);
    std::string serverPid = server.line();
    ASSERT_NE(serverPid, std::to_string(getpid()));

    ZNWInteractor *w = [[ZNWInteractor alloc] init];
    [w setReleasedWhenClosed:YES];
    [w setConnectionName:[NSString stringWithUTF8String:name.c_str()]];
    [w setInterpName:@"KelTclInterp"];
    [w setHostName:@""];
    [w runModal:NO];
    opened.push_back(w);
    KelTest_Pump(0.05);
    ASSERT_TRUE([[w window] isVisible]);
    // The remote interpreter's own description, then its published and connection names.
    std::string title = str([[w window] title]), suffix = " [KelTclInterp:" + name + "]";
    EXPECT_EQ(title.rfind("Default Tcl interp", 0), 0u) << title;
    EXPECT_EQ(title.substr(title.size() - std::min(title.size(), suffix.size())), suffix);
    type(w, @"expr 6*7\r");
    EXPECT_TRUE(KelTest_PumpUntil([&] { return text(w).find("42") != std::string::npos; }))
        << text(w);
    type(w, @"pid\r");
    EXPECT_TRUE(KelTest_PumpUntil([&] {
        return text(w).find("\n" + serverPid) != std::string::npos;
    })) << text(w);

    // The other process ends (timeout passes the signal on): the next command
    // tries to reconnect and says why it cannot; the window goes on, and so
    // does the next command.
    kill(server.pid(), SIGTERM);
    server.finish();
    size_t before = text(w).size();
    NSDate *start = [NSDate date];
    std::string lost = "cannot connect to " + name;
    testing::internal::CaptureStderr();
    type(w, @"expr 1+2\r");
    EXPECT_TRUE(KelTest_PumpUntil([&] { return text(w).find(lost, before) != std::string::npos; }))
        << text(w);
    EXPECT_NE(text(w).find("trying to reconnect to " + name), std::string::npos) << text(w);
    type(w, @"expr 2+2\r");
    EXPECT_TRUE(KelTest_PumpUntil([&] {
        size_t first = text(w).find(lost, before);
        return first != std::string::npos &&
               text(w).find(lost, first + lost.size()) != std::string::npos;
    })) << text(w);
    std::string alerts = testing::internal::GetCapturedStderr();
    EXPECT_LT(-[start timeIntervalSinceNow], 15.0);
    EXPECT_EQ(alerts.find("ALERT"), std::string::npos) << alerts;
    EXPECT_TRUE([[w window] isVisible]);
    EXPECT_EQ(text(w).find("\n3\n", before), std::string::npos) << text(w);
}
} // namespace
