// The script text view under real key and mouse events.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNTextView.h>
#include <KelCore/ZNOptions.h>

#include "AppKitEventPump.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <string>
#include <vector>

// Records every selection, so the flash shows however briefly it lasts.
@interface KelRecordingTextView : ZNTextView {
  @public
    std::vector<NSRange> *selections;
    BOOL blanksOnly;
}
@end

@implementation KelRecordingTextView
- (void)setSelectedRange:(NSRange)range
                affinity:(NSSelectionAffinity)affinity
          stillSelecting:(BOOL)still {
    [super setSelectedRange:range affinity:affinity stillSelecting:still];
    if (selections && !still)
        selections->push_back(range);
}
- (BOOL)shouldTabify {
    return !blanksOnly;
}
@end

namespace {
class TextViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        [ZNTextView setIndentWidth:2];
        [ZNTextView setShouldAutoIndent:YES];
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, 400, 300)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setReleasedWhenClosed:NO];
        view = (KelRecordingTextView *)[ZNWindowBuilder textViewOfClass:[KelRecordingTextView class]
                                                                  frame:NSMakeRect(0, 0, 400, 300)
                                                                 inView:[window contentView]];
        view->selections = &selections;
        [window makeKeyAndOrderFront:nil];
        [window makeFirstResponder:view];
        KelTest_Pump(0.05);
    }
    void TearDown() override {
        if (view)
            view->selections = nullptr;
        [window close];
        [window release];
    }
    void setText(NSString *text, NSUInteger caret) {
        [view setString:text];
        [view setSelectedRange:NSMakeRange(caret, 0)];
        selections.clear();
    }
    std::string text() { return [[view string] UTF8String]; }
    bool sawSelection(NSUInteger location, NSUInteger length) {
        for (NSRange r : selections)
            if (r.location == location && r.length == length)
                return true;
        return false;
    }
    bool caretAt(NSUInteger location) {
        NSRange r = [view selectedRange];
        return r.location == location && r.length == 0;
    }
    NSPoint pointOfCharacter(NSUInteger index) {
        NSLayoutManager *layout = [view layoutManager];
        NSRange glyphs = [layout glyphRangeForCharacterRange:NSMakeRange(index, 1)
                                        actualCharacterRange:NULL];
        NSRect rect = [layout boundingRectForGlyphRange:glyphs
                                        inTextContainer:[view textContainer]];
        NSPoint origin = [view textContainerOrigin];
        NSPoint p = NSMakePoint(NSMidX(rect) + origin.x, NSMidY(rect) + origin.y);
        return [view convertPoint:p toView:nil];
    }

    NSWindow *window = nil;
    KelRecordingTextView *view = nil;
    std::vector<NSRange> selections;
};

// Typing a closer selects its opener for a moment, then the caret returns.
TEST_F(TextViewTest, TypingACloserFlashesItsOpener) {
    struct {
        NSString *before, *typed;
        NSUInteger opener;
    } cases[] = {{@"f(a[1], {b}", @")", 1}, {@"x[", @"]", 1}};
    for (auto &c : cases) {
        SCOPED_TRACE([c.before UTF8String]);
        setText(c.before, [c.before length]);
        KelTest_Type(window, c.typed);
        NSUInteger caret = [c.before length] + 1;
        EXPECT_TRUE(sawSelection(c.opener, 1));
        EXPECT_TRUE(KelTest_PumpUntil([&] { return caretAt(caret); }));
        EXPECT_EQ(text(), std::string([c.before UTF8String]) + [c.typed UTF8String]);
    }
    // A key typed during the flash goes after the closer, never over the opener.
    setText(@"(a", 2);
    KelTest_Type(window, @")b");
    EXPECT_EQ(text(), "(a)b");
    // No match, no flash.
    setText(@"a", 1);
    KelTest_Type(window, @")");
    EXPECT_EQ(selections.size(), 1u);
}

TEST_F(TextViewTest, DoubleClickSelectsTheBracketedBlock) {
    setText(@"x {a(b} y", 0);
    KelTest_Click(window, pointOfCharacter(6), 2);
    NSRange sel = [view selectedRange];
    EXPECT_EQ(sel.location, 2u);
    EXPECT_EQ(sel.length, 5u);
}

TEST(TextViewBrackets, MatchingBraceSkipsNestingToTheLimit) {
    int saved = ZNOpt_MaxRecursion;
    struct {
        int depth;
        NSString *text;
        long index, match;
    } cases[] = {{1, @"(((x)))", 0, -1}, {1, @"((x))", 0, 4},  {100, @"(((x)))", 0, 6},
                 {100, @"{a(b}", 4, 0},  {100, @"(a])", 0, 3}, {100, @"x", 0, -1},
                 {100, @"(", 0, -1},     {100, @"()", 5, -1},  {100, @"()", -1, -1},
                 {100, @"a)", 1, -1},    {100, @"([)]", 0, -1}};
    for (auto &c : cases) {
        ZNOpt_MaxRecursion = c.depth;
        EXPECT_EQ(ZNTextView_MatchingBrace(c.text, c.index), c.match)
            << [c.text UTF8String] << " at " << c.index << " depth " << c.depth;
    }
    ZNOpt_MaxRecursion = saved;
    EXPECT_EQ(ZNTextView_MatchingBrace(nil, 0), -1);
}

// Indent and outdent through the responder chain, as the menu sends them
// (from the view: the key window moves with other tests on the display).
TEST_F(TextViewTest, IndentRewritesLeadingBlanks) {
    struct {
        NSString *text;
        SEL action;
        BOOL blanksOnly;
        const char *result;
    } cases[] = {{@"   \tx", @selector(indentSelectionRight:), NO, "\t  x"},
                 {@"   \tx", @selector(indentSelectionRight:), YES, "          x"},
                 {@" x", @selector(indentSelectionLeft:), NO, "x"},
                 {@"a\n  b", @selector(indentSelectionLeft:), NO, "a\nb"},
                 {@"", @selector(indentSelectionRight:), NO, "  "}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        view->blanksOnly = c.blanksOnly;
        setText(c.text, [c.text length]);
        EXPECT_TRUE([view tryToPerform:c.action with:nil]);
        EXPECT_EQ(text(), c.result);
    }
    // A selection from the first non-blank grows to the line start; one
    // inside the text keeps its distance from the line end.
    view->blanksOnly = NO;
    struct {
        NSRange before, after;
    } selections_[] = {{{5, 2}, {3, 6}}, {{6, 1}, {8, 1}}};
    for (auto &c : selections_) {
        setText(@"ab\n  cd\n", 0);
        [view setSelectedRange:c.before];
        [view tryToPerform:@selector(indentSelectionRight:) with:nil];
        EXPECT_EQ(text(), "ab\n    cd\n");
        EXPECT_EQ([view selectedRange].location, c.after.location);
        EXPECT_EQ([view selectedRange].length, c.after.length);
    }
    // A view that cannot be edited is left alone.
    [view setEditable:NO];
    [view tryToPerform:@selector(indentSelectionRight:) with:nil];
    EXPECT_EQ(text(), "ab\n    cd\n");
    [view setEditable:YES];
}

TEST_F(TextViewTest, BackspaceRemovesOneIndentStep) {
    [ZNTextView setIndentWidth:4];
    struct {
        NSString *text;
        NSUInteger caret;
        BOOL autoIndent;
        const char *result;
    } cases[] = {{@"      x", 6, YES, "    x"},
                 {@"      x", 6, NO, "     x"},
                 {@"  ab", 4, YES, "  a"},
                 {@"a\n", 2, YES, "a"},
                 {@"  x", 1, YES, "x"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        [ZNTextView setShouldAutoIndent:c.autoIndent];
        setText(c.text, c.caret);
        KelTest_Type(window, [NSString stringWithFormat:@"%C", (unichar)NSDeleteCharacter]);
        EXPECT_EQ(text(), c.result);
    }
}

TEST_F(TextViewTest, ReturnIndentsLikeThePreviousLine) {
    struct {
        BOOL blanksOnly, autoIndent;
        const char *result;
    } cases[] = {{NO, YES, "\tx\n\t"}, {YES, YES, "\tx\n        "}, {NO, NO, "\tx\n"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        view->blanksOnly = c.blanksOnly;
        [ZNTextView setShouldAutoIndent:c.autoIndent];
        setText(@"\tx", 2);
        KelTest_Type(window, @"\r");
        EXPECT_EQ(text(), c.result);
    }
}

TEST_F(TextViewTest, LooksComeFromThePreferences) {
    NSDictionary *typing = [view typingAttributes];
    EXPECT_NE([typing objectForKey:NSFontAttributeName], nil);
    EXPECT_EQ([typing objectForKey:NSBackgroundColorAttributeName], nil);
    NSParagraphStyle *style = [ZNTextView paragraphStyle];
    ASSERT_EQ([[style tabStops] count], 9u);
    CGFloat w = [[[style tabStops] objectAtIndex:0] location];
    EXPECT_GT(w, 0);
    EXPECT_DOUBLE_EQ([[[style tabStops] objectAtIndex:8] location], 9 * w);
}
} // namespace
