// The preferences panel under the test run's display: its pages, each
// control writing its value through (clamps and stored forms read back from
// the defaults domain, also by a second process), the general font reaching
// every text attribute and an open script window at once.
#include <gtest/gtest.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNCommandText.h>
#import <KelAppKit/ZNPreferencesPanels.h>
#import <KelAppKit/ZNTextView.h>
#import <KelAppKit/ZNWInteractor.h>

#include "AppKitTestDisplay.h"
#include "OwnProcess.h"
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {
std::string text(id s) { return s ? [[s description] UTF8String] : "(nil)"; }

std::string stored(NSString *key) {
    NSDictionary *domain =
        [[NSUserDefaults standardUserDefaults] persistentDomainForName:@"Vantor"];
    return text([domain objectForKey:key]);
}

// What the control sends when the user changes it.
void send(NSControl *control) {
    [NSApp sendAction:[control action] to:[control target] from:control];
}

void setSwitch(NSButton *button, bool on) {
    if (([button state] == NSOnState) != on)
        [button performClick:nil];
}

NSEvent *mouseEvent(NSEventType type, NSWindow *window, NSPoint where) {
    return [NSEvent mouseEventWithType:type
                              location:where
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:1
                              pressure:1];
}

// Clicks the middle of the control with posted events; pumps until its state changed.
void click(NSControl *control) {
    NSWindow *window = [control window];
    NSRect frame = [control convertRect:[control bounds] toView:nil];
    NSPoint where = NSMakePoint(NSMinX(frame) + 8, NSMidY(frame));
    NSInteger before = [(id)control state];
    [NSApp postEvent:mouseEvent(NSLeftMouseDown, window, where) atStart:NO];
    [NSApp postEvent:mouseEvent(NSLeftMouseUp, window, where) atStart:NO];
    // Bounded by tries, not by time.
    for (int i = 0; i < 200 && [(id)control state] == before; i++) {
        NSEvent *event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:0.05]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        if (event)
            [NSApp sendEvent:event];
    }
}

class PreferencesPanel : public testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        pool = [[NSAutoreleasePool alloc] init];
        panel = [_ZNPreferencesPanel sharedInstance];
        ASSERT_NE(panel, nil);
        ASSERT_EQ([[panel views] count], 2u);
        interactorPage = [[panel views] objectAtIndex:0];
        misc = [[panel views] objectAtIndex:1];
    }
    void TearDown() override { [pool release]; }

    NSAutoreleasePool *pool = nil;
    _ZNPreferencesPanel *panel = nil;
    _ZNInteractorPreferences *interactorPage = nil;
    _ZNMiscPreferences *misc = nil;
};

TEST_F(PreferencesPanel, PagesSwapThroughThePopUp) {
    EXPECT_EQ([_ZNPreferencesPanel sharedInstance], panel);
    NSArray *titles = [[panel swapPopup] itemTitles];
    ASSERT_EQ([titles count], 2u);
    EXPECT_EQ(text([titles objectAtIndex:0]), "Interactor");
    EXPECT_EQ(text([titles objectAtIndex:1]), "Miscellaneous");
    [panel swapViewIndex:0];
    EXPECT_EQ([panel swapView], [interactorPage view]);
    [[panel swapPopup] selectItemAtIndex:1];
    [panel swapView:[panel swapPopup]];
    EXPECT_EQ([panel swapView], [misc view]);
    EXPECT_NE([[misc view] superview], nil);
    EXPECT_EQ([[interactorPage view] superview], nil);
    // Out of range, or already shown: nothing changes.
    for (NSInteger index : {-1, 2, 1}) {
        [panel swapViewIndex:index];
        EXPECT_EQ([panel swapView], [misc view]);
    }
    // The base page has no title of its own.
    _ZNPreferencesView *base = [[[_ZNPreferencesView alloc] init] autorelease];
    id raised = ZNGuard([&] { [base title]; });
    EXPECT_NE(text(raised).find("*** Subclass responsibility: -[_ZNPreferencesView title]"),
              std::string::npos)
        << text(raised);
}

TEST_F(PreferencesPanel, MiscControlsStoreTheirValues) {
    [panel swapViewIndex:1];
    struct Case {
        int typed;
        const char *stored;
        int width;
    } indents[] = {{0, "1", 1}, {12, "8", 8}, {4, "4", 4}};
    for (const Case &k : indents) {
        SCOPED_TRACE(k.typed);
        [misc->_indentLevel setIntValue:k.typed];
        send(misc->_indentLevel);
        EXPECT_EQ(stored(@"IndentWidth"), k.stored);
        EXPECT_EQ([ZNTextView indentWidth], k.width);
        EXPECT_EQ([misc->_indentLevel intValue], k.width);
    }
    for (bool on : {false, true}) {
        setSwitch(misc->_autoIndentSwitch, on);
        EXPECT_EQ(stored(@"AutoIndent"), on ? "1" : "0");
        EXPECT_EQ(bool([ZNTextView shouldAutoIndent]), on);
    }
    struct Switch {
        NSButton *button;
        NSString *key;
    } switches[] = {{misc->_regexSwitch, @"BrowserRegexFilter"},
                    {misc->_hideInspectorSwitch, @"BrowserHideInspector"},
                    {misc->_showDescriptionSwitch, @"BrowserInspectorShowsDescription"}};
    for (const Switch &s : switches) {
        SCOPED_TRACE(text(s.key));
        setSwitch(s.button, true);
        EXPECT_EQ(stored(s.key), "1");
        setSwitch(s.button, false);
        EXPECT_EQ(stored(s.key), "0");
    }

    // The save switch, clicked with posted events in the shown panel.
    [panel run];
    setSwitch(misc->_saveSwitch, true);
    [misc->_linesField setIntValue:50];
    send(misc->_linesField);
    EXPECT_EQ(stored(@"SavesHistory"), "50");
    click(misc->_saveSwitch);
    EXPECT_EQ(stored(@"SavesHistory"), "-1");
    EXPECT_FALSE([misc->_linesField isEnabled]);
    click(misc->_saveSwitch);
    EXPECT_EQ(stored(@"SavesHistory"), "50");
    EXPECT_EQ([ZNWInteractor savesHistory], 50);
    EXPECT_TRUE([misc->_linesField isEnabled]);
    [[panel window] orderOut:nil];

    // Bad values: a count that is no positive number is refused, and a
    // stored value of a foreign type shows as off.
    for (NSString *typed : {@"0", @"-5", @"many"}) {
        [misc->_linesField setStringValue:typed];
        send(misc->_linesField);
        EXPECT_EQ(stored(@"SavesHistory"), "50") << text(typed);
        EXPECT_EQ([misc->_linesField intValue], 50);
    }
    [[ZNPreferences sharedPreferences] setObject:[NSDictionary dictionaryWithObject:@"x"
                                                                             forKey:@"y"]
                                          forKey:@"BrowserRegexFilter"];
    [misc revert:nil];
    EXPECT_EQ([misc->_regexSwitch state], NSOffState);
}

TEST_F(PreferencesPanel, LanguagePopUpSetsTheFavourite) {
    [panel swapViewIndex:1];
    NSPopUpButton *popUp = misc->_langPopup;
    NSArray *names = [ZNInterp availableLanguageNames];
    ASSERT_TRUE([names containsObject:@"Tcl"]);
    EXPECT_EQ(text([popUp itemTitleAtIndex:0]), "Unknown");
    EXPECT_EQ([popUp indexOfItemWithTitle:@"Py"], -1);
    struct Case {
        NSString *title;
        NSString *favourite;
    } cases[] = {{@"Tcl", @"Tcl"}, {@"Python", @"Py"}, {@"Unknown", nil}};
    for (const Case &k : cases) {
        SCOPED_TRACE(text(k.title));
        if ([popUp indexOfItemWithTitle:k.title] < 0) {
            EXPECT_FALSE([names containsObject:k.favourite]);
            continue;
        }
        [popUp selectItemWithTitle:k.title];
        send(popUp);
        EXPECT_EQ(text([ZNInterp favoriteLanguageName]), text(k.favourite));
        EXPECT_EQ(text([popUp titleOfSelectedItem]), text(k.title));
    }
    // Changed elsewhere: update reads it again.
    [ZNInterp setFavoriteLanguageName:@"Tcl"];
    EXPECT_EQ(text([popUp titleOfSelectedItem]), "Unknown");
    [panel update];
    EXPECT_EQ(text([popUp titleOfSelectedItem]), "Tcl");
}

TEST_F(PreferencesPanel, GeneralFontChangesEveryTextAttributeAndOpenWindows) {
    [panel swapViewIndex:0];
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, 300, 120)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    ZNTextView *open = [[[ZNTextView alloc] initWithFrame:NSMakeRect(0, 0, 300, 120)] autorelease];
    [[window contentView] addSubview:open];
    [open insertText:@"set x 1"];
    [window orderFront:nil];

    SEL getters[] = {
        @selector(promptAttr),
        @selector(oldPromptAttr),
        @selector(histPromptAttr),
        @selector(inputAttr),
        @selector(oldInputAttr),
        @selector(histInputAttr)
    };
    auto each = [&](const std::function<void(NSDictionary *, int)> &check) {
        int i = 0;
        for (SEL getter : getters)
            check([[ZNCommandText class] performSelector:getter], i++);
        check([ZNWInteractor defaultAttr], i++);
        check([ZNWInteractor resultAttr], i++);
        check([ZNWInteractor errorAttr], i++);
        check([ZNTextView generalAttr], i++);
    };
    NSMutableArray *colours = [NSMutableArray array];
    each([&](NSDictionary *d, int) {
        id colour = [d objectForKey:NSForegroundColorAttributeName];
        [colours addObject:colour ? colour : (id)[NSNull null]];
    });

    NSFont *font = [NSFont userFixedPitchFontOfSize:17];
    ASSERT_NE(font, nil);
    [interactorPage->_fv_font setFont:font];
    send(interactorPage->_fv_font);
    each([&](NSDictionary *d, int i) {
        EXPECT_EQ([[d objectForKey:NSFontAttributeName] pointSize], 17.0) << i;
        id colour = [d objectForKey:NSForegroundColorAttributeName];
        id before = [colours objectAtIndex:(NSUInteger)i];
        EXPECT_TRUE([(colour ? colour : (id)[NSNull null]) isEqual:before]) << i;
    });
    NSFont *shown = [[open textStorage] attribute:NSFontAttributeName
                                          atIndex:0
                                   effectiveRange:NULL];
    EXPECT_EQ([shown pointSize], 17.0);
    EXPECT_EQ([[open font] pointSize], 17.0);
    EXPECT_NE(text([interactorPage->_fv_font stringValue]).find(" 17"), std::string::npos);
    [window orderOut:nil];
    [window release];
}

TEST_F(PreferencesPanel, RowColourWordWrapAndGeneralColours) {
    [panel swapViewIndex:0];
    [interactorPage->_popup selectItemAtIndex:2];
    send(interactorPage->_popup);
    EXPECT_EQ(text([interactorPage->_l_old stringValue]), "Result:");
    NSColor *green = [NSColor colorWithCalibratedRed:0 green:1 blue:0 alpha:1];
    [interactorPage->_cw_old setColor:green];
    send(interactorPage->_cw_old);
    EXPECT_TRUE(
        [[[ZNWInteractor resultAttr] objectForKey:NSForegroundColorAttributeName] isEqual:green]);
    EXPECT_NE(stored(@"ResultAttr").find("__TYPE__"), std::string::npos) << stored(@"ResultAttr");

    BOOL wrap = [ZNTextView wordWrap];
    [interactorPage->_wordWrapSwitch performClick:nil];
    EXPECT_EQ([ZNTextView wordWrap], !wrap);

    NSColor *grey = [NSColor colorWithCalibratedWhite:0.9 alpha:1];
    [interactorPage->_cw_bg setColor:grey];
    send(interactorPage->_cw_bg);
    EXPECT_TRUE(
        [[[ZNTextView generalAttr] objectForKey:NSBackgroundColorAttributeName] isEqual:grey]);
}

// A prompt colour set in the panel reaches an open command text at once:
// its own attributes and the prompt on the screen.
TEST_F(PreferencesPanel, PromptColourReachesOpenCommandTexts) {
    [panel swapViewIndex:0];
    // The view opens with another colour than the one the panel then sets
    // (the stored preferences outlive a run).
    NSMutableDictionary *red = [[[ZNCommandText promptAttr] mutableCopy] autorelease];
    [red setObject:[NSColor colorWithCalibratedRed:1 green:0 blue:0 alpha:1]
            forKey:NSForegroundColorAttributeName];
    [ZNCommandText setPromptAttr:red];
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, 300, 120)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    ZNCommandText *open =
        [[[ZNCommandText alloc] initWithFrame:NSMakeRect(0, 0, 300, 120)] autorelease];
    [[window contentView] addSubview:open];
    [open setCommand:@"set x 1"];
    [window orderFront:nil];
    [interactorPage->_popup selectItemAtIndex:0];
    send(interactorPage->_popup);
    NSColor *blue = [NSColor colorWithCalibratedRed:0 green:0 blue:1 alpha:1];
    [interactorPage->_cw_def setColor:blue];
    send(interactorPage->_cw_def);
    EXPECT_TRUE([[[open promptAttr] objectForKey:NSForegroundColorAttributeName] isEqual:blue]);
    NSColor *shown = [[open textStorage] attribute:NSForegroundColorAttributeName
                                           atIndex:[open inputRange].location
                                    effectiveRange:NULL];
    EXPECT_TRUE([shown isEqual:blue]) << text(shown);
    EXPECT_EQ(text([open command]), "set x 1");
    [window orderOut:nil];
    [window release];
}

// A second process reads what the panel stored.
TEST_F(PreferencesPanel, AnotherProcessReadsTheStoredValues) {
    if (!KelTest_InOwnProcess()) {
        [panel swapViewIndex:1];
        [misc->_indentLevel setIntValue:12];
        send(misc->_indentLevel);
        ASSERT_TRUE([[NSUserDefaults standardUserDefaults] synchronize]);
        KelTest_NewProcess();
        return;
    }
    EXPECT_EQ(text([[ZNPreferences sharedPreferences] objectForKey:@"IndentWidth"]), "8");
    EXPECT_EQ([ZNTextView indentWidth], 8);
}
} // namespace
