// The command text under real key events.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNCommandText.h>
#include <KelCore/KelCore.h>

#include "AppKitEventPump.h"
#include "AppKitFakeDrop.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <string>
#include <vector>

// Complete when the braces balance, as a language would answer.
@interface KelConsoleOwner : NSObject {
  @public
    std::vector<std::string> *sent;
}
@end

@implementation KelConsoleOwner
- (BOOL)isInputComplete:(NSString *)text {
    int depth = 0;
    for (NSUInteger i = 0; i < [text length]; i++)
        depth += [text characterAtIndex:i] == '{' ? 1 : [text characterAtIndex:i] == '}' ? -1 : 0;
    return depth <= 0;
}
- (void)inputComplete:(NSString *)text {
    sent->push_back([text UTF8String]);
}
@end

namespace {
NSString *key(unichar c) { return [NSString stringWithCharacters:&c length:1]; }

class CommandTextTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(60, 60, 400, 300)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setReleasedWhenClosed:NO];
        view = (ZNCommandText *)[ZNWindowBuilder textViewOfClass:[ZNCommandText class]
                                                           frame:NSMakeRect(0, 0, 400, 300)
                                                          inView:[window contentView]];
        owner = [[KelConsoleOwner alloc] init];
        owner->sent = &sent;
        [view setDelegate:(id)owner];
        [window makeKeyAndOrderFront:nil];
        [window makeFirstResponder:view];
        KelTest_Pump(0.05);
    }
    void TearDown() override {
        [view setDelegate:nil];
        [window close];
        [window release];
        [owner release];
    }
    void type(NSString *text) { KelTest_Type(window, text); }
    void press(unichar c, unsigned modifiers = 0) {
        KelTest_PostKey(window, key(c), modifiers);
        KelTest_Pump();
    }
    std::string text() { return [[view string] UTF8String]; }
    std::string command() { return [[view command] UTF8String]; }
    NSUInteger historyCount() { return [[view history] count]; }

    NSWindow *window = nil;
    ZNCommandText *view = nil;
    KelConsoleOwner *owner = nil;
    std::vector<std::string> sent;
};

TEST_F(CommandTextTest, ReturnSendsCompleteCommands) {
    EXPECT_EQ(text(), "% ");
    press('\r');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "\n");
    EXPECT_EQ(historyCount(), 0u);

    type(@"puts {");
    press('\r');
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(command(), "puts {\n");
    EXPECT_EQ(text(), "% \n% puts {\n> ");
    type(@"}");
    press('\r');
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], "puts {\n}\n");
    EXPECT_EQ(historyCount(), 1u);
    EXPECT_EQ(text(), "% \n% puts {\n> }\n% ");

    // Control-Return sends what is there; the empty last line adds a line break.
    type(@"for {");
    press('\r');
    press('\r', NSControlKeyMask);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2], "for {\n\n");
    EXPECT_EQ(command(), "");
}

TEST_F(CommandTextTest, BackspaceAtLineStarts) {
    type(@"{");
    press('\r');
    type(@"b");
    press(NSLeftArrowFunctionKey);
    press(NSDeleteCharacter);
    EXPECT_EQ(command(), "{b");
    EXPECT_EQ(text(), "% {b");
    press(NSLeftArrowFunctionKey);
    press(NSLeftArrowFunctionKey);
    press(NSDeleteCharacter);
    EXPECT_EQ(text(), "% {b");
}

TEST_F(CommandTextTest, HistoryReferences) {
    type(@"!!");
    press('\r');
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(command(), "!!");
    EXPECT_EQ([view selectedRange].length, [view inputRange].length);

    [view setHistory:[NSArray arrayWithObjects:@"one", @"two", @"three", nil]];
    [view setCommand:@""];
    struct {
        NSString *typed;
        const char *command;
    } cases[] = {
        {@"!5", "!5"}, {@"!1", "two"}, {@"!-1", "three"}, {@"!t", "three"}, {@"!!", "three"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.command);
        [view setCommand:@""];
        [view setSelectedRange:NSMakeRange(NSMaxRange([view inputRange]), 0)];
        type(c.typed);
        press('\r');
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(command(), c.command);
    }
    // The recalled command runs with the next Return.
    press('\r');
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "three\n");
}

TEST_F(CommandTextTest, ArrowsParkTheUnfinishedCommand) {
    [view setHistory:[NSArray arrayWithObjects:@"a", @"b", @"c", nil]];
    type(@"xyz");
    press(NSUpArrowFunctionKey);
    EXPECT_EQ(command(), "c");
    press(NSUpArrowFunctionKey);
    EXPECT_EQ(command(), "b");
    press(NSDownArrowFunctionKey);
    EXPECT_EQ(command(), "c");
    press(NSDownArrowFunctionKey);
    EXPECT_EQ(command(), "xyz");
    press(NSDownArrowFunctionKey); // past the newest: beeps, stays
    EXPECT_EQ(command(), "xyz");
    EXPECT_EQ(historyCount(), 4u);
    // Editing a recalled entry lets the parked command go.
    press(NSUpArrowFunctionKey);
    type(@"d");
    EXPECT_EQ(command(), "cd");
    EXPECT_EQ(historyCount(), 3u);
    press(NSUpArrowFunctionKey);
    press(NSUpArrowFunctionKey);
    press(NSUpArrowFunctionKey);
    press(NSUpArrowFunctionKey);
    press(NSUpArrowFunctionKey); // past the oldest
    EXPECT_EQ(command(), "a");
}

TEST_F(CommandTextTest, ControlCAbandons) {
    press(3);
    EXPECT_EQ(historyCount(), 0u);
    type(@"abc");
    press(3);
    EXPECT_EQ(command(), "");
    EXPECT_EQ(historyCount(), 0u);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(text(), "% \n% abc\n% ");
}

// The transcript takes no edits: typing goes to the command.
TEST_F(CommandTextTest, TranscriptIsProtected) {
    type(@"x");
    press('\r');
    [view printOut:@"out\n"];
    std::string before = text();
    EXPECT_EQ(before, "% x\nout\n% ");
    [view setSelectedRange:NSMakeRange(1, 0)];
    type(@"Q");
    EXPECT_EQ(text(), before + "Q");
    [view setSelectedRange:NSMakeRange(2, 0)];
    press(NSDeleteCharacter);
    EXPECT_EQ(text(), before + "Q");
    [view setSelectedRange:NSMakeRange(0, 3)];
    press(NSDeleteCharacter);
    EXPECT_EQ(text(), before + "Q");
    // Replacing in the transcript by program is refused and logged.
    [view replaceCharactersInRange:NSMakeRange(0, 1) withString:@"Z"];
    EXPECT_EQ(text(), before + "Q");
    EXPECT_EQ(command(), "Q");
}

// A drop goes into the command: a string, file names, and a live object by
// its identifier text when the delegate cannot name it (this one cannot).
TEST_F(CommandTextTest, DropsGoIntoTheCommand) {
    NSObject *object = [[[NSObject alloc] init] autorelease];
    ASSERT_NE(ZNId_RegisterRaw(object, nullptr), ZNID_FAILED);
    NSString *identifier = ZNId_ToString(object);
    type(@"x ");
    EXPECT_TRUE([view performDragOperation:KelTest_Drop(NSStringPboardType, @"y ")]);
    EXPECT_TRUE(
        [view performDragOperation:KelTest_Drop(NSFilenamesPboardType,
                                                [NSArray arrayWithObjects:@"/a", @"/b c", nil])]);
    NSString *wellText = [NSString stringWithFormat:@"localhost kel-conn %@", identifier];
    EXPECT_TRUE([view performDragOperation:KelTest_Drop(ZNObjectPboardType, wellText, view)]);
    EXPECT_EQ(command(), "x y /a /b c" + std::string([identifier UTF8String]));
    EXPECT_FALSE([view performDragOperation:KelTest_Drop(NSColorPboardType, @"red")]);
    EXPECT_EQ(text(), "% " + command());
}

// Each view's own attributes: taken from the class, replaced one by one; the
// look in use (a recalled entry's here) follows its replacement, and the
// default input attributes become the typing attributes.
TEST_F(CommandTextTest, AttributesOfTheViewItself) {
    struct Row {
        SEL getter, setter, classGetter;
    } rows[] = {
        {@selector(promptAttr), @selector(setPromptAttr:), @selector(promptAttr)},
        {@selector(oldPromptAttr), @selector(setOldPromptAttr:), @selector(oldPromptAttr)},
        {@selector(histPromptAttr), @selector(setHistPromptAttr:), @selector(histPromptAttr)},
        {@selector(inputAttr), @selector(setInputAttr:), @selector(inputAttr)},
        {@selector(oldInputAttr), @selector(setOldInputAttr:), @selector(oldInputAttr)},
        {@selector(histInputAttr), @selector(setHistInputAttr:), @selector(histInputAttr)},
    };
    [view setHistory:[NSArray arrayWithObject:@"recalled"]];
    press(NSUpArrowFunctionKey);
    ASSERT_EQ(command(), "recalled");
    int i = 0;
    for (const Row &row : rows) {
        NSDictionary *fromClass = [[ZNCommandText class] performSelector:row.classGetter];
        EXPECT_EQ([view performSelector:row.getter], fromClass) << i;
        NSColor *colour = [NSColor colorWithCalibratedRed:0.1 * (i + 1) green:0 blue:1 alpha:1];
        NSDictionary *mine = [NSDictionary dictionaryWithObject:colour
                                                         forKey:NSForegroundColorAttributeName];
        [view performSelector:row.setter withObject:mine];
        EXPECT_EQ([view performSelector:row.getter], mine) << i;
        EXPECT_EQ([[ZNCommandText class] performSelector:row.classGetter], fromClass) << i;
        i++;
    }
    [view _redrawInput];
    NSTextStorage *storage = [view textStorage];
    NSUInteger at = [[view string] rangeOfString:@"recalled"].location;
    EXPECT_TRUE([[storage attribute:NSForegroundColorAttributeName atIndex:at effectiveRange:NULL]
        isEqual:[[view histInputAttr] objectForKey:NSForegroundColorAttributeName]]);
    EXPECT_TRUE([[storage attribute:NSForegroundColorAttributeName
                            atIndex:[view inputRange].location
                     effectiveRange:NULL]
        isEqual:[[view histPromptAttr] objectForKey:NSForegroundColorAttributeName]]);
    // Editing leaves the recalled look for the (new) defaults.
    type(@"!");
    EXPECT_TRUE([[[view typingAttributes] objectForKey:NSForegroundColorAttributeName]
        isEqual:[[view inputAttr] objectForKey:NSForegroundColorAttributeName]]);
    [view setInputAttr:nil];
    EXPECT_NE([view inputAttr], nil);
}
} // namespace
