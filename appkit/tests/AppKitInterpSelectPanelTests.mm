// The interpreter selection panel: its rows, a modal choice by a posted key,
// and the remembered remote choices.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>

#include "AppKitEventPump.h"
#include <KelAppKit/ZNInterpSelectPanel.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Posts events once a modal run has begun; cancels a run nothing ended.
@interface KelSelectDriver : NSObject {
  @public
    NSString *key;
    BOOL gaveUp;
}
- (void)press;
- (void)nudge;
- (void)giveUp;
@end

@implementation KelSelectDriver
- (void)press {
    _ZNInterpSelectPanel *p = [_ZNInterpSelectPanel sharedPanel];
    KelTest_PostKey(p->panel, key);
}
// A timer that fires lets the run see a stop made while it handled the key;
// one each 0.2 s until the run ends.
- (void)nudge {
    [self performSelector:@selector(nudge)
               withObject:nil
               afterDelay:0.2
                  inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
}
- (void)giveUp {
    if ([NSApp modalWindow]) {
        gaveUp = YES;
        [NSApp stopModalWithCode:-1];
    }
}
@end

namespace {
std::string str(NSString *s) { return s ? [s UTF8String] : "(nil)"; }

struct Row {
    std::string title, represented, key;
};

std::vector<Row> rows(_ZNInterpSelectPanel *p) {
    std::vector<Row> out;
    for (NSInteger i = 0; i < [p->matrix numberOfRows]; i++) {
        NSButtonCell *cell = [p->matrix cellAtRow:i column:0];
        out.push_back(
            {str([cell title]), str([cell representedObject]), str([cell keyEquivalent])});
    }
    return out;
}

class InterpSelectPanel : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        setenv("KEL_TEST_ALERTS", "log", 1);
        KelAppKit_Init();
        panel = [_ZNInterpSelectPanel sharedPanel];
        ASSERT_TRUE(panel && panel->panel && panel->matrix);
        panel->_client = nil;
    }
    void TearDown() override {
        if (panel)
            panel->_client = nil;
    }
    _ZNInterpSelectPanel *panel = nil;
};

TEST_F(InterpSelectPanel, RowsPerLanguageRemoteOnlyWithAClient) {
    NSArray *languages = [ZNInterp availableLanguageNames];
    NSDictionary *loaded = [ZNInterp allLoadedLanguages];
    [panel _setup:NO];
    std::vector<Row> r = rows(panel);
    ASSERT_EQ(r.size(), [languages count] + 1);
    for (NSUInteger i = 0; i < [languages count]; i++) {
        NSString *lang = [languages objectAtIndex:i];
        std::string shown = [lang isEqual:@"Py"] ? "Python" : str(lang);
        EXPECT_EQ(r[i].title, [loaded objectForKey:lang] ? shown : "Load " + shown + "...");
        EXPECT_EQ(r[i].represented, str(lang));
    }
    EXPECT_EQ(r.back().title, "Cancel");
    EXPECT_EQ(r.back().represented, "(nil)");

    CGFloat height = NSHeight([panel->panel frame]);
    CGFloat matrixTop = NSMaxY([panel->matrix frame]);
    panel->_client = [NSObject new];
    [panel _setup:NO];
    r = rows(panel);
    ASSERT_EQ(r.size(), [languages count] + 2);
    EXPECT_EQ(r[r.size() - 2].title, "Remote...");
    EXPECT_EQ(r[r.size() - 2].key, "r");
    // The panel grows at its bottom by one row; the matrix keeps its place.
    EXPECT_GT(NSHeight([panel->panel frame]), height);
    EXPECT_EQ(NSMaxY([panel->matrix frame]), matrixTop + NSHeight([panel->panel frame]) - height);
    [panel->_client release];
}

// "<standard deviation>" of the grey levels of a window's rectangle on the
// screen; -1 when no shot could be taken.
double drawnDeviation(NSWindow *window, NSRect rect) {
    const char *home = getenv("KEL_TEST_HOME");
    if (!home)
        return -1;
    std::string shot = std::string(home) + "/select-panel.png";
    NSRect frame = [window frame];
    float screenHeight = NSHeight([[window screen] frame]);
    char geometry[96];
    snprintf(geometry, sizeof geometry, "%dx%d+%d+%d", (int)NSWidth(rect), (int)NSHeight(rect),
             (int)(NSMinX(frame) + NSMinX(rect)),
             (int)(screenHeight - NSMinY(frame) - NSMaxY(rect)));
    std::string cmd = "xwd -root -silent | convert xwd:- " + shot + " && convert " + shot +
                      " -crop " + geometry +
                      " +repage -colorspace gray -format '%[fx:standard_deviation]' info:-";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buffer[64] = "";
    size_t n = fread(buffer, 1, sizeof buffer - 1, p);
    buffer[n] = 0;
    pclose(p);
    return n ? atof(buffer) : -1;
}

// However many rows the panel gets, the title stays above them at the top of
// the panel, and is drawn there.
TEST_F(InterpSelectPanel, TitleRisesWithTheRowsWhenThePanelResizes) {
    [panel setTitle:@"Language for browser..."];
    NSView *content = [panel->panel contentView];
    NSObject *client = [[NSObject new] autorelease];
    for (id c : {(id)client, (id)nil, (id)client}) {
        panel->_client = c;
        [panel _setup:NO];
        NSRect title = [panel->titleField frame], rows = [panel->matrix frame];
        EXPECT_GE(NSMinY(title), NSMaxY(rows)) << "the title lies over the rows";
        EXPECT_LE(NSMinY(title) - NSMaxY(rows), 12) << "an empty band between title and rows";
        EXPECT_LT(NSHeight([content frame]) - NSMaxY(title), NSHeight(title))
            << "an empty band at the top";
    }
    [panel->panel orderFront:nil];
    KelTest_Pump(0.3);
    [panel->panel display];
    double deviation = drawnDeviation(panel->panel, [panel->titleField frame]);
    [panel->panel orderOut:nil];
    if (deviation >= 0) {
        EXPECT_GT(deviation, 0.05) << "the title's text is on the screen";
    }
}

TEST_F(InterpSelectPanel, LoadingThenChoosingTclAnswersItsDefaultInterpreter) {
    [panel _setup:NO];
    NSInteger tclRow = [[ZNInterp availableLanguageNames] indexOfObject:@"Tcl"];
    ASSERT_NE(tclRow, NSNotFound);
    NSCell *cell = [panel->matrix cellAtRow:tclRow column:0];
    [panel selectLanguage:cell]; // loads it when needed: the panel stays
    EXPECT_EQ(str([cell title]), "Tcl");
    ASSERT_TRUE([[ZNInterp allLoadedLanguages] objectForKey:@"Tcl"]);
    [panel selectLanguage:cell];
    EXPECT_EQ(panel->_result, [ZNInterp getDefaultInterpForLanguageName:@"Tcl"]);

    // A language that cannot be loaded leaves its row as it was.
    [panel _setup:NO];
    NSButtonCell *bogus = [panel->matrix cellAtRow:0 column:0];
    [bogus setRepresentedObject:@"NoSuchLanguage"];
    [bogus setTitle:@"Load NoSuchLanguage..."];
    [panel selectLanguage:bogus];
    EXPECT_EQ(str([bogus title]), "Load NoSuchLanguage...");
}

// A modal run ended by the Tcl row's key equivalent, posted to the panel.
TEST_F(InterpSelectPanel, ModalChoiceByKeyEquivalent) {
    ASSERT_TRUE([ZNInterp loadLanguageName:@"Tcl"]);
    KelSelectDriver *driver = [[KelSelectDriver new] autorelease];
    driver->key = @"t";
    NSArray *modes = [NSArray arrayWithObject:NSModalPanelRunLoopMode];
    [driver performSelector:@selector(press) withObject:nil afterDelay:0.1 inModes:modes];
    [driver performSelector:@selector(nudge) withObject:nil afterDelay:0.3 inModes:modes];
    [driver performSelector:@selector(giveUp) withObject:nil afterDelay:8 inModes:modes];
    id interp = [_ZNInterpSelectPanel getInterpByRunningModalWithTitle:@"Interact with..."
                                                             forClient:nil];
    [NSObject cancelPreviousPerformRequestsWithTarget:driver];
    EXPECT_FALSE(driver->gaveUp);
    EXPECT_EQ(interp, [ZNInterp getDefaultInterpForLanguageName:@"Tcl"]);
    EXPECT_FALSE([panel->panel isVisible]);
    EXPECT_EQ(str([panel->titleField stringValue]), "Interact with...");
}

TEST_F(InterpSelectPanel, RemoteChoicesSortedUniqueStartingFromTheLast) {
    ZNPreferences *prefs = [ZNPreferences sharedPreferences];
    // The store keeps what an earlier run left: start without the key.
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    NSMutableDictionary *domain =
        [[[defaults persistentDomainForName:@"Vantor"] mutableCopy] autorelease];
    [domain removeObjectForKey:@"RemoteInterp"];
    if (domain)
        [defaults setPersistentDomain:domain forName:@"Vantor"];
    [panel _setupRemote];
    EXPECT_EQ([panel->connBox numberOfItems], 0);
    EXPECT_EQ(str([panel->interpBox itemObjectValueAtIndex:0]),
              "Kel" + str([[ZNInterp availableLanguageNames] objectAtIndex:0]) + "Interp");

    NSArray *conn = [NSArray arrayWithObjects:@"alpha", @"gamma", nil];
    [prefs setObject:[NSDictionary
                         dictionaryWithObjectsAndKeys:conn, @"Conn",
                                                      [NSArray arrayWithObject:@"KelTclInterp"],
                                                      @"Interp", [NSArray array], @"Host",
                                                      [NSDictionary dictionaryWithObject:@"gamma"
                                                                                  forKey:@"Conn"],
                                                      @"Last", nil]
              forKey:@"RemoteInterp"];
    [panel _setupRemote];
    EXPECT_EQ(str([panel->connBox stringValue]), "gamma");
    EXPECT_EQ([panel->connBox indexOfSelectedItem], 1);

    // A new name goes in sorted; one already kept is not added twice.
    [panel->connBox setStringValue:@"beta"];
    [panel->interpBox setStringValue:@"KelTclInterp"];
    [panel->hostBox setStringValue:@""];
    [panel _saveRemote];
    [panel->connBox setStringValue:@"alpha"];
    [panel _saveRemote];
    NSDictionary *kept = [prefs objectForKey:@"RemoteInterp"];
    EXPECT_EQ(str([[kept objectForKey:@"Conn"] componentsJoinedByString:@","]), "alpha,beta,gamma");
    EXPECT_EQ([[kept objectForKey:@"Interp"] count], 1u);
    EXPECT_EQ([[kept objectForKey:@"Host"] count], 0u);
    EXPECT_EQ(str([[kept objectForKey:@"Last"] objectForKey:@"Conn"]), "alpha");
    EXPECT_EQ(str([[kept objectForKey:@"Last"] objectForKey:@"Host"]), "");
    [panel _setupRemote];
    EXPECT_EQ(str([panel->connBox stringValue]), "alpha");
    EXPECT_EQ([panel->connBox numberOfItems], 3);
}

// No such process, a name with a control character, a host that is not this
// one while other hosts are off and one that does not answer while they are
// on: an alert each, no interpreter, and the remote panel is not ended.
TEST_F(InterpSelectPanel, FailedRemoteConnectionKeepsThePanel) {
    struct {
        NSString *conn, *host;
        const char *allowed, *alert;
    } cases[] = {
        {@"KelNoSuchProcess", @"", "no",
         "ALERT: : NSGenericException: cannot connect to "
         "KelNoSuchProcess\n"},
        {@"KelNoSuchProcess\x01", @"", "no", "ALERT: : NSGenericException: illegal connection\n"},
        {@"KelNoSuchProcess", @"192.0.2.1", "no",
         "ALERT: : NSGenericException: cannot connect to KelNoSuchProcess@192.0.2.1 "
         "(connections to other hosts are off (setting ZNRemoteHosts))\n"},
        {@"KelNoSuchProcess", @"192.0.2.1", "yes",
         "ALERT: : NSGenericException: cannot connect to KelNoSuchProcess@192.0.2.1 "
         "(no name server answered within 1 s)\n"},
    };
    ZNRegistry_Write("Vantor", "ZNRemoteTimeout", "1");
    for (auto &c : cases) {
        ZNRegistry_Write("Vantor", "ZNRemoteHosts", c.allowed);
        [panel->connBox setStringValue:c.conn];
        [panel->interpBox setStringValue:@"KelTclInterp"];
        [panel->hostBox setStringValue:c.host];
        [panel->_result release];
        panel->_result = nil;
        testing::internal::CaptureStderr();
        [panel connectRemote:nil];
        std::string alerts = testing::internal::GetCapturedStderr();
        EXPECT_EQ(panel->_result, nil) << str(c.host);
        EXPECT_NE(alerts.find(c.alert), std::string::npos) << alerts;
    }
    ZNRegistry_Write("Vantor", "ZNRemoteHosts", "no");
    ZNRegistry_Write("Vantor", "ZNRemoteTimeout", "");
}

} // namespace
