// The shared find panel, typed into and clicked with posted events.
#include <gtest/gtest.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNTextFinder.h>
#include <KelAppKit/ZNTextView.h>

#include "AppKitEventPump.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Refuses any change that starts at refused.
@interface KelRefusingTextView : ZNTextView {
  @public
    NSUInteger refused;
}
@end

@implementation KelRefusingTextView
- (BOOL)shouldChangeTextInRange:(NSRange)range replacementString:(NSString *)text {
    if (range.location == refused)
        return NO;
    return [super shouldChangeTextInRange:range replacementString:text];
}
@end

// A searchable object that is not a text (as the browser will be).
@interface KelSearchable : NSView {
  @public
    NSString *asked;
    unsigned options;
}
@end

@implementation KelSearchable
- (BOOL)acceptsFirstResponder {
    return YES;
}
- (BOOL)znFindString:(NSString *)string options:(unsigned)opts wrap:(BOOL)wrap {
    [asked release];
    asked = [string copy];
    options = opts | (wrap ? 0x100 : 0);
    return YES;
}
- (void)dealloc {
    [asked release];
    [super dealloc];
}
@end

namespace {
class FinderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!KelTest_HaveLaunchedApplication())
            GTEST_SKIP() << "no display";
        KelAppKit_Init();
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(20, 300, 400, 200)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setReleasedWhenClosed:NO];
        view = (KelRefusingTextView *)[ZNWindowBuilder textViewOfClass:[KelRefusingTextView class]
                                                                 frame:NSMakeRect(0, 0, 400, 200)
                                                                inView:[window contentView]];
        view->refused = NSNotFound;
        [window makeKeyAndOrderFront:nil];
        [window makeMainWindow];
        [window makeFirstResponder:view];
        finder = [ZNTextFinder sharedInstance];
        // The view routes the Find menu's action to the finder.
        NSMenuItem *show = [[[NSMenuItem alloc] initWithTitle:@"Find Panel..."
                                                       action:@selector(performFindPanelAction:)
                                                keyEquivalent:@""] autorelease];
        [show setTag:NSFindPanelActionShowFindPanel];
        [view performFindPanelAction:show];
        panel = [finder findPanel];
        KelTest_Pump(0.05);
    }
    void TearDown() override {
        [window close];
        [window release];
    }
    id outlet(const char *name) {
        return [finder valueForKey:[NSString stringWithUTF8String:name]];
    }
    void setText(NSString *text, NSRange selection) {
        [view setString:text];
        [view setSelectedRange:selection];
    }
    // Types into a field of the panel as a user would.
    void typeInto(const char *field, NSString *text) {
        NSTextField *f = outlet(field);
        [f setStringValue:@""];
        [f selectText:nil];
        KelTest_Type(panel, text);
        [panel makeFirstResponder:nil];
    }
    void click(NSString *title) {
        NSArray *views = [[panel contentView] subviews];
        for (NSUInteger i = 0; i < [views count]; i++) {
            id v = [views objectAtIndex:i];
            if ([v isKindOfClass:[NSButton class]] && [[v title] isEqual:title]) {
                KelTest_ClickView(v);
                return;
            }
        }
        ADD_FAILURE() << "no button " << [title UTF8String];
    }
    void chooseScope(int row) {
        NSMatrix *m = outlet("replaceAllScopeMatrix");
        NSRect cell = [m cellFrameAtRow:row column:0];
        KelTest_Click(panel, [m convertPoint:NSMakePoint(NSMidX(cell), NSMidY(cell)) toView:nil]);
    }
    std::string text() { return [[view string] UTF8String]; }
    std::string status() { return [[finder statusText] UTF8String]; }
    void expectSelection(NSUInteger location, NSUInteger length) {
        EXPECT_EQ([view selectedRange].location, location);
        EXPECT_EQ([view selectedRange].length, length);
    }

    NSWindow *window = nil;
    KelRefusingTextView *view = nil;
    ZNTextFinder *finder = nil;
    NSPanel *panel = nil;
};

TEST_F(FinderTest, NextAndPreviousWrap) {
    ASSERT_NE(panel, nil);
    EXPECT_TRUE([panel isVisible]);
    // Typing alone leaves the shared find string as an earlier search left it.
    std::string before = [[finder findString] UTF8String];
    typeInto("findTextField", @"ab");
    EXPECT_EQ([[finder findString] UTF8String], before);
    setText(@"ab cd AB cd ab", NSMakeRange(0, 0));
    click(@"Previous");
    EXPECT_STREQ([[finder findString] UTF8String], "ab");
    expectSelection(12, 2);
    click(@"Next");
    expectSelection(0, 2);
    click(@"Next"); // case ignored by default
    expectSelection(6, 2);
    EXPECT_EQ(status(), "");
    // The only occurrence, already selected, is not found again.
    setText(@"alpha beta", NSMakeRange(6, 4));
    typeInto("findTextField", @"beta");
    click(@"Next");
    EXPECT_EQ(status(), "Not found");
    expectSelection(6, 4);
}

TEST_F(FinderTest, ReplaceAllInEitherScope) {
    typeInto("findTextField", @"a");
    typeInto("replaceTextField", @"bb");
    struct {
        int row;
        NSRange selection;
        const char *result, *status;
    } cases[] = {{0, {0, 0}, "bb-bb-bb-bb", "4 replaced"},
                 {1, {2, 3}, "a-bb-bb-a", "2 replaced"},
                 {1, {1, 1}, "a-a-a-a", "Not found"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.result);
        setText(@"a-a-a-a", c.selection);
        chooseScope(c.row);
        click(@"Replace All");
        EXPECT_EQ(text(), c.result);
        EXPECT_EQ(status(), c.status);
    }
    // A refused occurrence stays; the earlier ones are still replaced.
    chooseScope(0);
    view->refused = 4;
    setText(@"a-a-a-a", NSMakeRange(0, 0));
    click(@"Replace All");
    EXPECT_EQ(text(), "bb-bb-a-bb");
    EXPECT_EQ(status(), "3 replaced");
}

TEST_F(FinderTest, ReplaceTheSelection) {
    typeInto("findTextField", @"b");
    typeInto("replaceTextField", @"X");
    setText(@"abcb", NSMakeRange(1, 1));
    click(@"Replace & Find");
    EXPECT_EQ(text(), "aXcb");
    expectSelection(3, 1);
    click(@"Replace");
    EXPECT_EQ(text(), "aXcX");
    [view setEditable:NO];
    click(@"Replace All");
    EXPECT_EQ(status(), "Not editable");
    click(@"Replace");
    EXPECT_EQ(status(), "Not editable");
    EXPECT_EQ(text(), "aXcX");
}

// An object of the window that answers the search message is searched.
TEST_F(FinderTest, SearchesAnObjectThatAnswersTheSearch) {
    KelSearchable *searchable =
        [[[KelSearchable alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)] autorelease];
    [[window contentView] addSubview:searchable];
    [window makeFirstResponder:searchable];
    typeInto("findTextField", @"xyz");
    click(@"Previous");
    EXPECT_STREQ([searchable->asked UTF8String], "xyz");
    EXPECT_EQ(searchable->options, (unsigned)(NSBackwardsSearch | NSCaseInsensitiveSearch | 0x100));
    EXPECT_EQ(status(), "");
}

namespace shot {
std::string run(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return "";
    std::string out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}
// The colour of one pixel of the image, as convert writes it ("#RRGGBB").
std::string pixel(const std::string &image, int x, int y) {
    std::string out = run("convert " + image + " -crop 1x1+" + std::to_string(x) + "+" +
                          std::to_string(y) + " +repage -format '%[hex:p{0,0}]' info:- 2>&1");
    return out.substr(0, 6);
}
} // namespace shot

// On the screen: the panel beside the window, the match marked in the text
// (its pixels differ from the unmarked text's background).
TEST_F(FinderTest, ScreenshotShowsThePanelAndTheMarkedMatch) {
    const char *home = getenv("KEL_TEST_HOME");
    if (!home)
        GTEST_SKIP() << "no output folder";
    ASSERT_NE(panel, nil);
    setText(@"alpha beta gamma delta", NSMakeRange(0, 0));
    typeInto("findTextField", @"gamma");
    click(@"Next");
    expectSelection(11, 5);
    [window makeFirstResponder:view];
    [window display];
    [panel display];
    KelTest_Pump(0.2);
    std::string image = std::string(home) + "/finder.png";
    std::string info = shot::run("xwd -root -silent | convert xwd:- " + image + " && convert " +
                                 image + " -trim info:- 2>&1");
    ASSERT_NE(info.find("PNG "), std::string::npos) << info;

    // Screen points to image rows: the image is the whole screen, top down.
    CGFloat height = NSHeight([[NSScreen mainScreen] frame]);
    NSLayoutManager *layout = [view layoutManager];
    NSRange glyphs = [layout glyphRangeForCharacterRange:NSMakeRange(11, 5)
                                    actualCharacterRange:NULL];
    NSRect match = [layout boundingRectForGlyphRange:glyphs inTextContainer:[view textContainer]];
    NSRect blank = NSOffsetRect(match, 0, 3 * NSHeight(match)); // below the only line
    auto at = [&](NSRect r) {
        NSPoint p = [view convertPoint:NSMakePoint(NSMinX(r) + 1, NSMidY(r)) toView:nil];
        p = [window convertBaseToScreen:p];
        return std::make_pair(static_cast<int>(p.x), static_cast<int>(height - p.y));
    };
    auto m = at(match), b = at(blank);
    std::string marked = shot::pixel(image, m.first, m.second);
    std::string background = shot::pixel(image, b.first, b.second);
    EXPECT_EQ(background.size(), 6u) << background;
    EXPECT_NE(marked, background) << "at " << m.first << "," << m.second;
    // The panel drew where it stands: its middle is not the screen's black.
    NSRect p = [panel frame];
    std::string middle =
        shot::pixel(image, static_cast<int>(NSMidX(p)), static_cast<int>(height - NSMidY(p)));
    EXPECT_NE(middle, "000000") << info;
}

TEST(StringTextFinding, SearchesOutsideTheSelection) {
    struct {
        NSRange selection;
        unsigned options;
        BOOL wrap;
        NSUInteger location, length;
    } cases[] = {{{0, 0}, 0, YES, 0, 2},
                 {{0, 2}, 0, YES, 3, 2},
                 {{3, 2}, 0, NO, 0, 0},
                 {{3, 2}, 0, YES, 0, 2},
                 {{0, 0}, NSBackwardsSearch, YES, 3, 2},
                 {{0, 0}, NSBackwardsSearch, NO, 0, 0},
                 {{9, 0}, 0, YES, 0, 0}};
    for (auto &c : cases) {
        NSRange found = [@"ab ab" znFindString:@"ab"
                                 selectedRange:c.selection
                                       options:c.options
                                          wrap:c.wrap];
        EXPECT_EQ(found.length, c.length)
            << c.selection.location << " " << c.options << " " << c.wrap;
        if (c.length) {
            EXPECT_EQ(found.location, c.location);
        }
    }
    EXPECT_EQ([@"ab" znFindString:nil selectedRange:NSMakeRange(0, 0) options:0 wrap:YES].length,
              0u);
    EXPECT_EQ([@"ab" znFindString:@"" selectedRange:NSMakeRange(0, 0) options:0 wrap:YES].length,
              0u);
}
} // namespace
