// The history lookup panel: its listing, searched and moved through with
// key events dispatched as the application dispatches them.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNCommandText.h>
#include <KelAppKit/ZNHistoryLookupPanel.h>

#include "AppKitEventPump.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <string>

namespace {
NSString *key(unichar c) { return [NSString stringWithCharacters:&c length:1]; }

NSEvent *keyDownIn(NSWindow *window, NSString *characters, unsigned modifiers) {
    return [NSEvent keyEventWithType:NSKeyDown
                            location:NSZeroPoint
                       modifierFlags:modifiers
                           timestamp:0
                        windowNumber:[window windowNumber]
                             context:nil
                          characters:characters
         charactersIgnoringModifiers:characters
                           isARepeat:NO
                             keyCode:0];
}

class HistoryPanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        owner = [ZNWindowBuilder panelWithTitle:@"console" size:NSMakeSize(300, 200)];
        view = (ZNCommandText *)[ZNWindowBuilder textViewOfClass:[ZNCommandText class]
                                                           frame:NSMakeRect(0, 0, 300, 200)
                                                          inView:[owner contentView]];
        [owner orderFront:nil];
        panel = [ZNHistoryLookupPanel sharedHistoryPanel];
    }
    NSEvent *keyDown(NSString *c, unsigned modifiers) { return keyDownIn(panel, c, modifiers); }
    std::string marked() {
        if (![panel hasMarkedText])
            return "";
        return [[[[panel listing] string] substringWithRange:[panel markedRange]] UTF8String];
    }
    NSUInteger markedAt() { return [panel markedRange].location; }
    std::string selected() { return [[panel _selectedText] UTF8String]; }

    NSPanel *owner = nil;
    ZNCommandText *view = nil;
    ZNHistoryLookupPanel *panel = nil;
};

TEST_F(HistoryPanelTest, ListsEntriesUnderSeparators) {
    [view setHistory:[NSArray arrayWithObjects:@"one", @"two", @"three", nil]];
    [panel showHistoryOf:view];
    EXPECT_STREQ([[[panel listing] string] UTF8String],
                 "--- 0 ---\none\n--- 1 ---\ntwo\n--- 2 ---\nthree\n--- end ---");
    EXPECT_EQ(selected(), "three");
    [view setHistoryIndex:1];
    [panel showHistoryOf:view];
    EXPECT_EQ(selected(), "two");
}

// Key events handed to the panel as its listing hands them, outside the modal
// loop (an end of the loop from a timer waits for the next display event).
TEST_F(HistoryPanelTest, IncrementalSearchGoesBackwards) {
    [view setHistory:[NSArray arrayWithObjects:@"print a", @"x", @"PRIce b", @"y", nil]];
    [panel showHistoryOf:view];
    auto press = [&](NSString *c, unsigned modifiers) { [panel keyDown:keyDown(c, modifiers)]; };
    press(@"p", 0);
    press(@"r", 0);
    press(@"i", 0);
    EXPECT_EQ(marked(), "PRI");
    NSUInteger newest = markedAt();
    press(@"r", NSCommandKeyMask);
    EXPECT_EQ(marked(), "pri");
    EXPECT_LT(markedAt(), newest);
    EXPECT_EQ(selected(), "print a");
    EXPECT_EQ([panel _itemIndexAt:markedAt()], 0);

    // Text across two entries is not found; backspace shortens the search.
    [panel showHistoryOf:view];
    press(@"a", 0);
    press(@"x", 0); // "a" ends one entry, "x" is the next: not found, the mark stays
    EXPECT_EQ(marked(), "a");
    press(key(NSDeleteCharacter), 0);
    EXPECT_STREQ([[panel searchString] UTF8String], "a");
    EXPECT_EQ(marked(), "a");
}

TEST_F(HistoryPanelTest, PicksPartsOfTwoEntries) {
    [view setHistory:[NSArray arrayWithObjects:@"alpha", @"beta", @"gamma", nil]];
    [panel showHistoryOf:view];
    // From "pha" of the first entry to "be" of the second, separator left out.
    [[panel listing] setSelectedRange:NSMakeRange(12, 16)];
    EXPECT_EQ(selected(), "pha\nbe");
    EXPECT_EQ([panel _itemIndexAt:12 + 16 - 1], 1);
    [panel keyDown:keyDown(key(NSUpArrowFunctionKey), 0)];
    EXPECT_EQ(selected(), "alpha");
    [panel keyDown:keyDown(key(NSDownArrowFunctionKey), 0)];
    [panel keyDown:keyDown(key(NSDownArrowFunctionKey), 0)];
    [panel keyDown:keyDown(key(NSDownArrowFunctionKey), 0)];
    EXPECT_EQ(selected(), "gamma");
}

} // namespace
