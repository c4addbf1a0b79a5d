// One browser scenario per process, chosen by KEL_GUI_MODE; the process
// prints what it saw ("ok:" or "FAILED:" lines) and ends by exit, 0 when the
// scenario held.  Clicks are posted events; the browser is driven on the
// run loop as a person would, with pauses longer than its 0.05 s update.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelAppKit/ZNTextFinder.h>

#include "BrowserScenario.h"

#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

@interface KelBrowserFixture : NSObject
@end
@implementation KelBrowserFixture
@end
@interface KelBrowserFixtureLeaf : KelBrowserFixture
@end
@implementation KelBrowserFixtureLeaf
@end

// Two inspectors with their windows made in code, each face one tagged view;
// the second edits and so gets the OK and Revert buttons.
@interface KelFixtureInspectorA : ZNYBInspector {
  @public
    int reverts;
}
@end
@implementation KelFixtureInspectorA
+ (NSString *)inspectorName {
    return @"Fixture A";
}
+ (int)faceTag {
    return 101;
}
- (id)init {
    if (!(self = [super init]))
        return nil;
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 200, 150)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setMinSize:NSMakeSize(200, 150)];
    NSButton *face = [[[NSButton alloc] initWithFrame:NSMakeRect(10, 60, 180, 30)] autorelease];
    [face setTag:[[self class] faceTag]];
    [[window contentView] addSubview:face];
    return self;
}
- (void)revert:(id)sender {
    reverts++;
    [super revert:sender];
}
@end
@interface KelFixtureInspectorB : KelFixtureInspectorA
@end
@implementation KelFixtureInspectorB
+ (NSString *)inspectorName {
    return @"Fixture B";
}
+ (int)faceTag {
    return 102;
}
- (BOOL)wantsButtons {
    return YES;
}
@end

@implementation KelBrowserFixture (Inspectors)
+ (NSString *)ybPopulateArray:(NSMutableArray *)names withInspectorClassNamesForCategory:(id)c {
    (void)c;
    [names addObject:@"KelFixtureInspectorA"];
    [names addObject:@"NoSuchInspectorClassHere"];
    [names addObject:@"KelFixtureInspectorB"];
    return @"KelFixtureInspectorB";
}
@end

using namespace KelGui;

namespace {
bool hasRow(ZNKelBrowser *browser, int column, const char *title) {
    return ("|" + rowsOf(browser, column) + "|").find(std::string("|") + title + "|") !=
           std::string::npos;
}

std::string controlTitles(ZNKelBrowser *browser) {
    std::string text;
    for (int c = 0; c <= [browser lastColumn]; c++) {
        if (c)
            text += "|";
        text += str([[[browser _browserView] controlInColumn:c] title]);
    }
    return text;
}

std::string selectedCells(ZNKelBrowser *browser) {
    std::string text;
    for (int c = 0; c <= [browser lastColumn]; c++) {
        if (c)
            text += "|";
        text += str([[browser selectedCellInColumn:c] stringValue]);
    }
    return text;
}

int shownControls(ZNKelBrowser *browser) {
    int count = 0;
    NSArray *views = [[browser _browserView] subviews];
    for (NSUInteger i = 0; i < [views count]; i++)
        if ([[views objectAtIndex:i] isKindOfClass:[ZNYBColumnControl class]])
            count++;
    return count;
}

// How the view's column controls lie, "columns <first>-<last> visible of
// <n>, <k> controls on the view"; `follows` tells whether each visible column
// has its control over its title area, and no other control is on the view
// (a hidden column's, or one over the empty columns past the last).
std::string controlLayout(ZNKelBrowser *browser, bool &follows) {
    ZNPopupBrowser *view = [browser _browserView];
    int first = (int)[view firstVisibleColumn], last = (int)[view lastVisibleColumn];
    int columns = [browser lastColumn] + 1, visible = 0;
    follows = true;
    for (int c = 0; c < columns; c++) {
        ZNYBColumnControl *control = [view controlInColumn:c];
        if (c >= first && c <= last) {
            visible++;
            follows = follows && control && [control superview] == view &&
                      NSEqualRects([control frame], NSInsetRect([view titleFrameOfColumn:c], 2, 2));
        } else {
            follows = follows && control && [control superview] == nil;
        }
    }
    follows = follows && shownControls(browser) == visible;
    return "columns " + std::to_string(first) + "-" + std::to_string(last) + " visible of " +
           std::to_string(columns) + ", " + std::to_string(shownControls(browser)) +
           " controls on the view";
}

NSEvent *mouseEvent(NSEventType type, NSWindow *window, NSPoint where, int clicks) {
    return [NSEvent mouseEventWithType:type
                              location:where
                         modifierFlags:0
                             timestamp:0
                          windowNumber:[window windowNumber]
                               context:nil
                           eventNumber:0
                            clickCount:clicks
                              pressure:1];
}

// A click on a row of a column: the mouse-up posted first, the mouse-down
// given to the window, so the matrix's tracking loop finds the mouse-up.
void clickRow(ZNKelBrowser *browser, int column, int row, int clicks) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    [matrix scrollCellToVisibleAtRow:row column:0];
    NSRect cell = [matrix cellFrameAtRow:row column:0];
    NSPoint inWindow = [matrix convertPoint:NSMakePoint(NSMidX(cell), NSMidY(cell)) toView:nil];
    NSWindow *window = [browser window];
    [NSApp postEvent:mouseEvent(NSLeftMouseUp, window, inWindow, clicks) atStart:NO];
    [window sendEvent:mouseEvent(NSLeftMouseDown, window, inWindow, clicks)];
}

// Statistics of a region of the shot: "<standard deviation> <mean>".
std::string regionStats(const std::string &shot, const std::string &geometry) {
    return run("convert " + shot + " -crop " + geometry +
               " +repage -colorspace gray -format '%[fx:standard_deviation] %[fx:mean]' info:-");
}

int rowTitled(ZNKelBrowser *browser, int column, NSString *title) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    for (NSInteger row = 0; row < [matrix numberOfRows]; row++)
        if ([[[matrix cellAtRow:row column:0] stringValue] isEqual:title])
            return (int)row;
    return -1;
}

NSButton *buttonTitled(NSView *view, NSString *title) {
    NSArray *views = [view subviews];
    for (NSUInteger i = 0; i < [views count]; i++)
        if ([[views objectAtIndex:i] isKindOfClass:[NSButton class]] &&
            [[[views objectAtIndex:i] title] isEqual:title])
            return [views objectAtIndex:i];
    return nil;
}

std::string popupTitles(NSPopUpButton *popup) {
    std::string text;
    for (NSInteger i = 0; i < [popup numberOfItems]; i++)
        text += (i ? "|" : "") + str([popup itemTitleAtIndex:i]);
    return text;
}

std::string frameText(NSRect r) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%g %g %g %g", NSMinX(r), NSMinY(r), NSWidth(r), NSHeight(r));
    return buffer;
}

id noInterpreter(id, SEL) { return nil; }

// The browser answers no interpreter: an inspector that needs one (a class's
// Attributes) would otherwise ask for it in a modal panel.
void withoutInterpreter() {
    method_setImplementation(
        class_getClassMethod([ZNKelBrowser class], @selector(getDefaultInterp)),
        (IMP)noInterpreter);
}
} // namespace

@interface KelBrowserScenario : KelStepScenario {
  @public
    ZNKelBrowser *browser;
}
- (BOOL)pathStep:(int)s;
- (BOOL)clickStep:(int)s;
- (void)screenshot;
- (BOOL)badPathStep:(int)s;
- (BOOL)revalidateStep:(int)s;
- (BOOL)filterStep:(int)s;
- (BOOL)controlsStep:(int)s;
- (BOOL)invalidStep:(int)s;
- (BOOL)badInputStep:(int)s;
- (BOOL)inspectorStep:(int)s;
- (BOOL)inspectorFrameStep:(int)s;
- (BOOL)inspectorBaseStep:(int)s;
- (BOOL)findStep:(int)s;
- (BOOL)windowStep:(int)s;
- (BOOL)repathStep:(int)s;
@end

@implementation KelBrowserScenario

// Each mode is a list of steps run 0.3 s apart.
- (void)run {
    int s = step++;
    BOOL more = NO;
    if (strcmp(mode, "path") == 0)
        more = [self pathStep:s];
    else if (strcmp(mode, "badpath") == 0)
        more = [self badPathStep:s];
    else if (strcmp(mode, "revalidate") == 0)
        more = [self revalidateStep:s];
    else if (strcmp(mode, "filter") == 0)
        more = [self filterStep:s];
    else if (strcmp(mode, "controls") == 0)
        more = [self controlsStep:s];
    else if (strcmp(mode, "invalid") == 0)
        more = [self invalidStep:s];
    else if (strcmp(mode, "badinput") == 0)
        more = [self badInputStep:s];
    else if (strcmp(mode, "inspector") == 0)
        more = [self inspectorStep:s];
    else if (strcmp(mode, "inspectorframe") == 0)
        more = [self inspectorFrameStep:s];
    else if (strcmp(mode, "inspectorbase") == 0)
        more = [self inspectorBaseStep:s];
    else if (strcmp(mode, "find") == 0)
        more = [self findStep:s];
    else if (strcmp(mode, "window") == 0)
        more = [self windowStep:s];
    else if (strcmp(mode, "repath") == 0)
        more = [self repathStep:s];
    else
        check(false, std::string("known mode ") + mode);
    if (more)
        [self next:0.3];
    else
        finish();
}

- (BOOL)pathStep:(int)s {
    if (s >= 2)
        return [self clickStep:s - 2];
    if (s == 0) {
        browser = [ZNKelBrowser
            browseFromObject:nil
                        path:@"root classes:NSObject/subclasses:NSResponder/subclasses:NSView"];
        check(browser != nil, "browseFromObject:path: made a browser");
        return browser != nil;
    }
    check([browser lastColumn] == 3, "four columns: " + std::to_string([browser lastColumn] + 1));
    check(controlTitles(browser) == "root classes|subclasses|subclasses|subclasses",
          "category titles " + controlTitles(browser));
    check(selectedCells(browser) == "NSObject|NSResponder|NSView|(nil)",
          "selected " + selectedCells(browser));
    std::string path = str([browser pathFromColumn:0]);
    check(path == "root classes:NSObject/subclasses:NSResponder/subclasses:NSView/subclasses",
          "path read back " + path);
    check(str([[browser window] title]) ==
              "Browsing: " + str([[NSProcessInfo processInfo] processName]),
          "window title " + str([[browser window] title]));
    check(rowsOf(browser, 0).rfind("", 0) == 0 && hasRow(browser, 0, "NSObject"),
          "root classes lists NSObject");
    check([browser setPath:[browser pathFromColumn:0] fromColumn:0], "the read path selects again");
    check(str([browser pathFromColumn:0]) == path, "and reads back the same");
    // The documentation's example path selects what it says.
    std::string doc = run("grep -o '`root classes:[^`]*`' '" KEL_BROWSER_DOC "' | head -1");
    std::string example = doc.size() > 3 ? doc.substr(1, doc.find('`', 1) - 1) : "";
    check(!example.empty() && [browser setPath:[NSString stringWithUTF8String:example.c_str()]
                                    fromColumn:0],
          "the documented path selects: " + example);
    check(str([[browser selectedCell] stringValue]) == "NSView",
          "down to NSView: " + str([[browser selectedCell] stringValue]));
    [browser setPath:[NSString stringWithUTF8String:path.c_str()] fromColumn:0];
    // Without a window manager the program makes its window key itself.
    [[browser window] makeKeyAndOrderFront:nil];
    [[browser window] display];
    [self screenshot];
    return YES;
}

// Kept in the test's folder for people to look at; the regions the view
// reports are read back from the pixels.
- (void)screenshot {
    const char *home = getenv("KEL_TEST_HOME");
    if (!home || !getenv("KEL_GUI_SHOT"))
        return;
    [[browser window] flushWindow];
    [NSApp discardEventsMatchingMask:0 beforeEvent:nil];
    std::string shot = std::string(home) + "/browser.png";
    run("import -window root " + shot + " 2>&1");
    ZNPopupBrowser *view = [browser _browserView];
    for (int c = 0; c <= [browser lastColumn]; c++) {
        std::string title = regionStats(shot, screenGeometry(view, [view titleFrameOfColumn:c]));
        double deviation = atof(title.c_str());
        check(deviation > 0.01, "the control row of column " + std::to_string(c) +
                                    " is drawn (deviation " + title + ")");
    }
    for (int c = 0; c < [browser lastColumn]; c++) {
        NSMatrix *matrix = [view matrixInColumn:c];
        NSInteger selected = [matrix selectedRow];
        NSInteger other = selected > 0 ? 0 : 1;
        if (selected < 0 || other >= [matrix numberOfRows])
            continue;
        [matrix scrollCellToVisibleAtRow:selected column:0];
        std::string a = regionStats(shot, screenGeometry(matrix, [matrix cellFrameAtRow:selected
                                                                                 column:0]));
        std::string b = regionStats(shot, screenGeometry(matrix, [matrix cellFrameAtRow:other
                                                                                 column:0]));
        double meanA = atof(a.substr(a.find(' ') + 1).c_str());
        double meanB = atof(b.substr(b.find(' ') + 1).c_str());
        check(meanA + 0.02 < meanB || meanB + 0.02 < meanA,
              "the selected row of column " + std::to_string(c) + " is highlighted (" + a + " vs " +
                  b + ")");
    }
    printf("SHOT: %s\n", shot.c_str());
}

- (BOOL)clickStep:(int)s {
    if (s == 0) {
        int row = rowTitled(browser, 2, @"NSWindow");
        check(row >= 0, "NSResponder's subclasses list NSWindow");
        if (row >= 0)
            clickRow(browser, 2, row, 1);
        return YES;
    }
    check(selectedCells(browser) == "NSObject|NSResponder|NSWindow|(nil)",
          "a click selects NSWindow: " + selectedCells(browser));
    check(str([[[[browser _browserView] controlInColumn:3] textField] stringValue]) == "NSWindow",
          "the new column's control names its parent");
    return NO;
}

- (BOOL)badPathStep:(int)s {
    (void)s;
    browser = [ZNKelBrowser browseFromObject:nil path:@"root classes:NoSuchClassHere/subclasses"];
    check(browser != nil, "a browser opens");
    check(selectedCells(browser) == "(nil)", "nothing selected: " + selectedCells(browser));
    return NO;
}

- (BOOL)revalidateStep:(int)s {
    switch (s) {
    case 0:
        browser =
            [ZNKelBrowser browseFromObject:nil
                                      path:@"root classes:NSObject/subclasses:KelBrowserFixture"];
        return YES;
    case 1: {
        check(selectedCells(browser) == "NSObject|KelBrowserFixture|(nil)",
              "selected " + selectedCells(browser));
        check(!hasRow(browser, 2, "KelBrowserFixtureLate"), "no late class yet");
        Class late = objc_allocateClassPair([KelBrowserFixture class], "KelBrowserFixtureLate", 0);
        objc_registerClassPair(late);
        [browser fullReload:nil];
        return YES;
    }
    default:
        check(selectedCells(browser) == "NSObject|KelBrowserFixture|(nil)",
              "selection kept across the revalidation: " + selectedCells(browser));
        check(hasRow(browser, 2, "KelBrowserFixtureLate"), "the new subclass is listed");
        check(str([[browser window] title]).rfind("Browsing: ", 0) == 0, "the title is restored");
        return NO;
    }
}

- (BOOL)filterStep:(int)s {
    switch (s) {
    case 0:
        browser = [ZNKelBrowser browseFromObject:nil path:@"root classes:NSObject/subclasses"];
        return YES;
    case 1: [browser setFilter:@"BrowserFixture" inColumn:1]; return YES;
    case 2: {
        std::string rows = rowsOf(browser, 1);
        check(rows.find("|KelBrowserFixture") != std::string::npos &&
                  rows.find("NSResponder") == std::string::npos,
              "glob keeps the fixture only: " + rows);
        check(rows.rfind("1 of ", 0) == 0, "the label counts what is left: " + rows);
        check(str([browser pathFromColumn:0]) == "root classes:NSObject/subclasses~BrowserFixture",
              "the filter is in the path: " + str([browser pathFromColumn:0]));
        [[ZNPreferences sharedPreferences] setObject:[NSNumber numberWithInt:1]
                                              forKey:@"BrowserRegexFilter"];
        [browser setFilter:@"^KelBrowserFix.*e$" inColumn:1];
        return YES;
    }
    case 3: {
        std::string rows = rowsOf(browser, 1);
        check(rows.find("|KelBrowserFixture") != std::string::npos && rows.rfind("1 of ", 0) == 0,
              "a regular expression filters: " + rows);
        [browser setFilter:@"^kelbrowserfix" inColumn:1];
        return YES;
    }
    case 4:
        check(rowsOf(browser, 1).rfind("0 of ", 0) == 0,
              "a regular expression is case-sensitive: " + rowsOf(browser, 1));
        [browser setFilter:@"[unclosed" inColumn:1];
        return YES;
    case 5: {
        std::string rows = rowsOf(browser, 1);
        check(hasRow(browser, 1, "NSResponder") && rows.find(" of ") == std::string::npos,
              "a bad expression shows the column unfiltered");
        check([[[[browser _browserView] controlInColumn:1] instantFilter] isBadFilter],
              "and marks the filter field");
        [[ZNPreferences sharedPreferences] setObject:[NSNumber numberWithInt:0]
                                              forKey:@"BrowserRegexFilter"];
        [browser setFilter:[@"" stringByPaddingToLength:10000 withString:@"x" startingAtIndex:0]
                  inColumn:1];
        return YES;
    }
    case 6:
        check(rowsOf(browser, 1).rfind("0 of ", 0) == 0, "a filter of 10^4 characters drops all");
        // The clear button empties the filter and reloads.
        [[[[browser _browserView] controlInColumn:1] instantFilter] _doClearText:nil];
        return YES;
    default:
        check(hasRow(browser, 1, "NSResponder") &&
                  rowsOf(browser, 1).find(" of ") == std::string::npos,
              "the clear button shows every row again");
        check(![[[[browser _browserView] controlInColumn:1] instantFilter] isBadFilter],
              "the filter field is plain again");
        return NO;
    }
}

// Starts from the window's first size, wide enough for more columns than
// the browser has, whatever an earlier run saved as its frame.
- (BOOL)controlsStep:(int)s {
    ZNPopupBrowser *view = [browser _browserView];
    bool follows = false;
    switch (s) {
    case 0:
        [NSWindow removeFrameUsingName:@"Browser"];
        browser = [ZNKelBrowser browseFromObject:nil
                                            path:@"root classes:NSObject/subclasses:NSResponder"];
        return YES;
    case 1: {
        std::string layout = controlLayout(browser, follows);
        check([view firstVisibleColumn] == 0 && [view lastVisibleColumn] > [browser lastColumn],
              "the new window shows every column and an empty one: " + layout);
        check(follows,
              "one control over each column's title area, none over the empty one: " + layout);
        // Narrowed by the user: the columns scrolled out of view lose their controls.
        [[browser window] setFrame:NSMakeRect(20, 120, 440, 330) display:YES];
        return YES;
    }
    case 2: {
        std::string layout = controlLayout(browser, follows);
        check([view firstVisibleColumn] > 0 || [view lastVisibleColumn] < [browser lastColumn],
              "the narrow window hides a column: " + layout);
        check(follows, "each visible column's control lies over its title area, a hidden "
                       "column's is off the view: " +
                           layout);
        check(str([[[view controlInColumn:1] textField] stringValue]) == "NSObject",
              "the name field shows the parent");
        // The drag button carries the parent's object as an object well does.
        NSPasteboard *pboard = [NSPasteboard pasteboardWithUniqueName];
        id button = [[view controlInColumn:1] imageButton];
        check([button writeDragDataForEvent:nil pboard:pboard], "the drag button writes");
        check([[pboard types] containsObject:ZNObjectPboardType], "as the well's type");
        // The category popup acts on its column.
        NSPopUpButton *popup = [[view controlInColumn:2] popupButton];
        [popup selectItemWithTitle:@"all subclasses"];
        [NSApp sendAction:[popup action] to:[popup target] from:popup];
        return YES;
    }
    case 3:
        check(str([[browser categoryInColumn:2] stringValue]) == "all subclasses",
              "the popup chose the category");
        check(hasRow(browser, 2, "NSButton"), "all subclasses of NSResponder list NSButton");
        [browser setLastColumn0:0];
        return YES;
    case 4: {
        check(shownControls(browser) == 1,
              "controls of removed columns go: " + std::to_string(shownControls(browser)));
        check([view controlInColumn:1] == nil, "and leave the view's list");
        // The window resized by the user: the control moves with its column.
        std::string before = frameText([[view controlInColumn:0] frame]);
        [[browser window] setFrame:NSMakeRect(20, 100, 600, 380) display:YES];
        check(frameText([[view controlInColumn:0] frame]) != before,
              "the resize moves the control: " + before);
        return YES;
    }
    default: {
        ZNYBColumnControl *control = [view controlInColumn:0];
        NSRect want = NSInsetRect([view titleFrameOfColumn:0], 2, 2);
        check(control && NSEqualRects([control frame], want) && [control superview] == view,
              "after a resize the control lies over its column's title area");
        std::string shot = std::string(getenv("KEL_TEST_HOME") ? getenv("KEL_TEST_HOME") : ".") +
                           "/controls-resized.png";
        run("import -window root '" + shot + "' 2>&1");
        std::string drawn = regionStats(shot, screenGeometry(view, want));
        check(atof(drawn.c_str()) > 0.05, "and is drawn there: " + drawn);
        return NO;
    }
    }
}

- (BOOL)invalidStep:(int)s {
    switch (s) {
    case 0: {
        id freed = [[NSObject alloc] init];
        ZNId_RegisterRaw(freed, nullptr);
        [freed release];
        browser = [ZNKelBrowser browseFromObject:freed];
        check(browser != nil, "a browser on a freed object");
        check(![[browser rootCell] isCellValid] ||
                  [[browser rootCell] isKindOfClass:[ZNYBCNil class]],
              "its root cell is invalid");
        ZNKelBrowser *random = [ZNKelBrowser browseFromObject:(id)(uintptr_t)0x1234567];
        check(random != nil, "a browser on a random pointer");
        check(str([[random rootCell] getCellName]) == "illegal id pointer",
              "the random pointer's cell: " + str([[random rootCell] getCellName]));
        check([[random rootCell] isKindOfClass:[ZNYBCIllegalId class]], "is an illegal-id cell");
        check(str([[[random _browserView] controlInColumn:0] title]) == "none",
              "it offers no category");
        return YES;
    }
    default: check(true, "no crash after the updates"); return NO;
    }
}

- (BOOL)badInputStep:(int)s {
    switch (s) {
    case 0: {
        browser = [ZNKelBrowser browseFromObject:nil path:nil];
        check(browser != nil, "nil object and path");
        check([browser setPath:@"" fromColumn:0], "an empty path answers YES");
        check(![browser setPath:[NSNumber numberWithInt:3] fromColumn:0], "a number is no path");
        check(![browser setPath:@"a/b" fromColumn:0], "text that is no path");
        check(![browser setPath:@"no such category" fromColumn:0], "an unknown category");
        check(![browser setPath:@"root classes:NoSuchCell" fromColumn:0], "a missing cell");
        check(![browser setPath:@"root classes" fromColumn:7], "beyond the last column");
        [browser setCategoryName:@"no such category" inColumn:0];
        [browser setFilter:@"x" inColumn:9];
        return YES;
    }
    default:
        check([browser lastColumn] >= 0, "the browser still shows its columns");
        check([browser setPath:@"root classes:NSObject" fromColumn:0], "and selects a good path");
        return NO;
    }
}

// The inspector window: opened by the button, with the inspector the cell
// prefers; swapped through its popup; carried along by the browser window.
- (BOOL)inspectorStep:(int)s {
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    switch (s) {
    case 0: {
        [[NSUserDefaults standardUserDefaults] removeObjectForKey:@"YBInspector Offset"];
        [NSWindow removeFrameUsingName:@"YBInspector"];
        [NSWindow removeFrameUsingName:@"Browser"];
        browser =
            [ZNKelBrowser browseFromObject:nil
                                      path:@"root classes:NSObject/subclasses:KelBrowserFixture"];
        check(browser != nil && [browser _inspectDriver] == nil,
              "no inspector before it is asked for");
        // Small enough that both windows fit on the test display.
        [[browser window] setFrame:NSMakeRect(10, 200, 420, 300) display:NO];
        [[browser window] makeKeyAndOrderFront:nil];
        return browser != nil;
    }
    case 1: {
        NSButton *button = buttonTitled([[browser window] contentView], @"Inspect");
        check(button != nil && [[browser window] isKeyWindow], "the Inspect button, key window");
        [button performClick:nil];
        return YES;
    }
    case 2: {
        check(driver != nil, "the Inspect button makes the inspector");
        check([driver isVisible], "and shows it");
        if (!driver)
            return NO;
        check(str([[driver window] title]) == "Inspecting: KelBrowserFixture",
              "title " + str([[driver window] title]));
        check(popupTitles([driver popupButton]) ==
                  "Fixture A|Fixture B|Attributes|Description|Unparse|Header|Documentation",
              "loadable inspectors only: " + popupTitles([driver popupButton]));
        check([[driver inspector] isKindOfClass:[KelFixtureInspectorB class]],
              "the cell's preferred inspector is shown");
        NSView *content = [[driver box] contentView];
        check([content viewWithTag:102] != nil && [content viewWithTag:101] == nil,
              "its face is in the box");
        check(buttonTitled([[content subviews] lastObject], @"OK") != nil,
              "an editing inspector gets the button row");
        NSRect b = [[browser window] frame], i = [[driver window] frame];
        check(NSMinX(i) == NSMaxX(b) && NSMaxY(i) == NSMaxY(b),
              "beside the browser, tops level: " + frameText(b) + " / " + frameText(i));
        int reverts = ((KelFixtureInspectorA *)[driver inspector])->reverts;
        [driver loadInspectorForCell:[browser selectedCell]
                         forCategory:[browser selectedCategory]
                               force:NO];
        check(((KelFixtureInspectorA *)[driver inspector])->reverts == reverts,
              "the same cell again without force changes nothing");
        [driver loadInspectorForCell:[browser selectedCell]
                         forCategory:[browser selectedCategory]
                               force:YES];
        check(((KelFixtureInspectorA *)[driver inspector])->reverts == reverts + 1,
              "with force the inspector is reverted");
        [[driver popupButton] selectItemAtIndex:0];
        [driver doChangeInspector:[driver popupButton]];
        check([[driver inspector] isKindOfClass:[KelFixtureInspectorA class]] &&
                  [content viewWithTag:101] != nil && [content viewWithTag:102] == nil &&
                  [[content subviews] count] == 1,
              "the popup swaps the inspector and its views, without the buttons");
        [driver close];
        check(![driver isVisible], "closed");
        return YES;
    }
    case 3: {
        NSMatrix *matrix = [[browser _browserView] matrixInColumn:2];
        check(matrix != nil, "the fixture's subclasses are listed");
        [[browser window] makeKeyAndOrderFront:nil];
        return YES;
    }
    case 4: {
        [[browser _browserView] scrollColumnToVisible:2];
        clickRow(browser, 2, rowTitled(browser, 2, @"KelBrowserFixtureLeaf"), 1);
        clickRow(browser, 2, rowTitled(browser, 2, @"KelBrowserFixtureLeaf"), 2);
        return YES;
    }
    case 5: {
        check([driver isVisible], "a double click opens the inspector");
        check(str([[driver window] title]) == "Inspecting: KelBrowserFixtureLeaf",
              "on the double-clicked cell: " + str([[driver window] title]));
        check([[driver inspector] isKindOfClass:[KelFixtureInspectorA class]],
              "with the inspector last chosen, not the one the cell prefers");
        NSRect i = [[driver window] frame];
        [[driver window] setFrameOrigin:NSMakePoint(NSMinX(i) + 40, NSMinY(i) - 30)];
        return YES;
    }
    case 6: {
        NSRect b = [[browser window] frame], i = [[driver window] frame];
        check(NSMinX(i) - NSMaxX(b) == 40 && NSMaxY(i) - NSMaxY(b) == -30,
              "moved by the user: " + frameText(b) + " / " + frameText(i));
        check(str([[NSUserDefaults standardUserDefaults] stringForKey:@"YBInspector Offset"]) ==
                  str([NSString stringWithFormat:@"%g -30", NSWidth(b) + 40]),
              "the offset is saved: " +
                  str([[NSUserDefaults standardUserDefaults] stringForKey:@"YBInspector Offset"]));
        [[browser window] setFrameOrigin:NSMakePoint(NSMinX(b) - 10, NSMinY(b) + 15)];
        return YES;
    }
    case 7: {
        NSRect b = [[browser window] frame], i = [[driver window] frame];
        check(NSMinX(i) - NSMaxX(b) == 40 && NSMaxY(i) - NSMaxY(b) == -30,
              "the browser's move carries the inspector along: " + frameText(b) + " / " +
                  frameText(i));
        [[NSUserDefaults standardUserDefaults] synchronize];
        // A second run of the program opens the inspector where this one left it.
        std::string command = "KEL_GUI_MODE=inspectorframe KEL_GUI_EXPECT='" + frameText(i) +
                              "' '" + str([[NSBundle mainBundle] executablePath]) +
                              "' -GSSuppressAppIcon YES";
        std::string out = run(command);
        printf("%s", out.c_str());
        check(out.find("inspectorframe: 0 failures") != std::string::npos,
              "the second run restores the frame");
        return NO;
    }
    default: return NO;
    }
}

- (BOOL)inspectorFrameStep:(int)s {
    switch (s) {
    case 0:
        browser =
            [ZNKelBrowser browseFromObject:nil
                                      path:@"root classes:NSObject/subclasses:KelBrowserFixture"];
        [browser showInspector:nil];
        return YES;
    default: {
        const char *expected = getenv("KEL_GUI_EXPECT");
        std::string frame = frameText([[[browser _inspectDriver] window] frame]);
        check(expected && frame == expected, "the saved frame: " + frame);
        return NO;
    }
    }
}

// The base's contract, without a browser window.
- (BOOL)inspectorBaseStep:(int)s {
    (void)s;
    KelFixtureInspectorB *inspector = [[KelFixtureInspectorB alloc] init];
    NSWindow *window = [inspector window];
    NSButton *ok = [[NSButton alloc] init], *revert = [[NSButton alloc] init];
    object_setIvar(inspector, class_getInstanceVariable([ZNYBInspector class], "okButton"), ok);
    object_setIvar(inspector, class_getInstanceVariable([ZNYBInspector class], "revertButton"),
                   revert);
    [inspector touch:nil];
    check([window isDocumentEdited] && [ok isEnabled] && [revert isEnabled],
          "touch: marks an edit");
    [inspector ok:nil];
    check(![window isDocumentEdited] && ![ok isEnabled] && ![revert isEnabled],
          "ok: clears it and disables both buttons");
    [inspector touch:nil];
    [inspector revert:nil];
    check(![window isDocumentEdited] && ![ok isEnabled], "so does revert:");

    NSObject *plain = [[NSObject alloc] init];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    struct Case {
        const char *what;
        id value;
        bool retained;
    } cases[] = {{"an instance", plain, true},
                 {"a class object", [NSObject class], false},
                 {"a protocol", (id) @protocol(NSCopying), false},
                 {"an autorelease pool", pool, false}};
    ptrdiff_t flags = ivar_getOffset(class_getInstanceVariable([ZNYBInspector class], "_flags"));
    for (const Case &c : cases) {
        [inspector setObject:c.value];
        bool held = *(unsigned int *)((char *)inspector + flags) & 1;
        check(held == c.retained && [inspector object] == c.value,
              std::string(c.what) + (c.retained ? " is retained" : " is stored unretained"));
    }
    [inspector setObject:plain];
    [inspector release];
    [pool release];
    check([plain retainCount] == 1, "releasing the inspector gives back what it retained");
    [plain release];
    [ok release];
    [revert release];

    id raised = ZNGuard([&] { [ZNYBInspector inspectorName]; });
    check(raised && [[raised name] isEqual:NSInvalidArgumentException] &&
              [[raised reason] rangeOfString:@"Subclass responsibility"].length,
          "the base has no name of its own");
    check(str([ZNYBNoInspector inspectorName]) == "No Inspector", "the placeholder's name");
    ZNYBNoInspector *none = [[ZNYBNoInspector alloc] init];
    check(none && [[[none window] contentView] subviews].count == 1,
          "the placeholder has its face without a nib");
    // The inspector does not own its nib window (the inspector window
    // releases it once it has taken the views), but still speaks to it.
    NSWindow *face = [none window];
    [none release];
    [face release];
    return NO;
}

// Finding rows for the text finder, the selection on the pasteboard.
- (BOOL)findStep:(int)s {
    if (s == 0) {
        // A title that is not ASCII sorts among the others as -compare: says.
        for (const char *name : {"KelFindAa", "KelFindAb", "KelFindB", "KelFind\xc3\xa9"}) {
            Class cls = objc_allocateClassPair([KelBrowserFixture class], name, 0);
            objc_registerClassPair(cls);
        }
        browser = [ZNKelBrowser
            browseFromObject:nil
                        path:@"root classes:NSObject/subclasses:KelBrowserFixture/subclasses"];
        return YES;
    }
    check(rowsOf(browser, 2) ==
              "5 direct "
              "subclasses|KelBrowserFixtureLeaf|KelFindAa|KelFindAb|KelFindB|KelFind\xc3\xa9",
          "the fixture column " + rowsOf(browser, 2));
    ZNKelBrowser *shown = browser;
    auto found = [shown](NSString *text, unsigned options, BOOL wrap) {
        BOOL hit = [shown znFindString:text options:options wrap:wrap];
        return std::string(hit ? "" : "not found ") + selectedCells(shown);
    };
    struct Case {
        NSString *text;
        unsigned options;
        BOOL wrap;
        const char *selected;
    } cases[] = {
        {@"KelFindA", 0, NO, "NSObject|KelBrowserFixture|KelFindAa|(nil)"},
        {@"KelFindA", 0, NO, "NSObject|KelBrowserFixture|KelFindAb|(nil)"},
        {@"KelFindA", 0, NO, "not found NSObject|KelBrowserFixture|KelFindAb|(nil)"},
        {@"KelFindA", 0, YES, "NSObject|KelBrowserFixture|KelFindAa|(nil)"},
        {@"kelfindb", 0, NO, "not found NSObject|KelBrowserFixture|KelFindAa|(nil)"},
        {@"kelfindb", 1, NO, "NSObject|KelBrowserFixture|KelFindB|(nil)"},
        {@"KelFind", 4, NO, "NSObject|KelBrowserFixture|KelFindAb|(nil)"},
        {@"KelFindB", 4, YES, "NSObject|KelBrowserFixture|KelFindB|(nil)"},
        // Nothing left in the last column: the columns to its left are searched.
        {@"NSResponder", 0, NO, "NSObject|NSResponder|(nil)"},
        {@"", 0, YES, "not found NSObject|NSResponder|(nil)"},
        {(NSString *)[NSNumber numberWithInt:1], 0, YES, "not found NSObject|NSResponder|(nil)"},
    };
    for (const Case &c : cases) {
        std::string got = found(c.text, c.options, c.wrap);
        check(got == c.selected, str(c.text) + " options " + std::to_string(c.options) +
                                     (c.wrap ? " wrap" : "") + ": " + got);
    }

    NSPasteboard *pboard = [NSPasteboard pasteboardWithUniqueName];
    check([browser copyTextSelectionToPasteboard:pboard] &&
              str([pboard stringForType:NSStringPboardType]) == "NSResponder",
          "the selected cell's name is copied");
    check(![browser writeSelectionToPasteboard:pboard
                                         types:[NSArray arrayWithObject:NSTIFFPboardType]],
          "only as a string");
    [browser enterSelection:nil];
    check(str([[ZNTextFinder sharedInstance] findString]) == "NSResponder",
          "the selection becomes the finder's text");
    ZNKelBrowser *bare = [ZNKelBrowser browseFromObject:nil path:nil];
    check(![bare copyTextSelectionToPasteboard:pboard], "the root cell is not copied");
    [[bare window] performClose:nil];
    return NO;
}

// The inspector window follows the browser window: hidden while it is
// miniaturized, shown again after, closed with it.  The images of the cells.
- (BOOL)windowStep:(int)s {
    switch (s) {
    case 0:
        withoutInterpreter();
        browser = [ZNKelBrowser browseFromObject:nil path:@"root classes:NSObject"];
        [browser setReleasedWhenClosed:NO];
        [browser showInspector:nil];
        return YES;
    case 1: {
        ZNYBInspectDriver *driver = [browser _inspectDriver];
        check([driver isVisible], "the inspector window is open");
        [browser windowWillMiniaturize:nil];
        check(![driver isVisible], "hidden while the browser window is miniaturized");
        [browser windowDidDeminiaturize:nil];
        check([driver isVisible], "shown again after");
        return YES;
    }
    case 2: {
        ZNYBInspectDriver *driver = [browser _inspectDriver];
        [browser windowShouldClose:nil];
        check(![driver isVisible], "closing the browser closes the inspector");

        NSImage *object = [ZNKelBrowser getImageNamed:@"object"];
        check(object && [object size].width == 32, "the cell images are files of the framework");
        check([ZNKelBrowser getImageNamed:@"ZNKelBrowser"] != nil, "the miniwindow image");
        check([ZNKelBrowser getImageNamed:@"NoSuchImageHere"] == nil &&
                  [ZNKelBrowser getImageNamed:@"NoSuchImageHere"] == nil,
              "a missing image stays missing");
        ZNYBColumnControl *control = [[browser _browserView] controlInColumn:1];
        check([[control imageButton] image] == [ZNKelBrowser getImageNamed:@"NSObject"],
              "the drag button shows the cell's image, NSObject's");
        ZNExpandingPopUpButton *popup =
            [[[ZNExpandingPopUpButton alloc] initWithFrame:NSMakeRect(0, 0, 80, 20)] autorelease];
        check(![popup acceptsFirstResponder], "the expanding popup takes no focus");
        return NO;
    }
    default: return NO;
    }
}

// A path set again from a middle column: the columns before it keep their
// rows, the new ones list what a browser opened on that path lists, and each
// control's popup offers its column's categories with its category chosen,
// picked from the menu as a person does.  The icons of classes made while
// the program runs: an image registered under the class's name, else the
// superclass's.
- (BOOL)repathStep:(int)s {
    static std::string before[3];
    ZNPopupBrowser *view = [browser _browserView];
    switch (s) {
    case 0:
        browser = [ZNKelBrowser
            browseFromObject:nil
                        path:@"root classes:NSObject/subclasses:NSResponder/subclasses:NSView"];
        return YES;
    case 1: {
        for (int c = 0; c < 3; c++)
            before[c] = rowsOf(browser, c);
        NSPopUpButton *popup = [[view controlInColumn:3] popupButton];
        std::string titles = "|" + popupTitles(popup) + "|";
        check(titles.find("|subclasses|") != std::string::npos &&
                  titles.find("|all subclasses|") != std::string::npos,
              "a class's categories: " + titles);
        // The items' states as in a popup filled the platform's own way.
        NSPopUpButton *plain =
            [[[NSPopUpButton alloc] initWithFrame:NSMakeRect(0, 0, 80, 20)] autorelease];
        for (NSInteger i = 0; i < [popup numberOfItems]; i++)
            [plain addItemWithTitle:[popup itemTitleAtIndex:i]];
        [plain selectItemWithTitle:@"subclasses"];
        std::string states, plainStates;
        for (NSInteger i = 0; i < [popup numberOfItems]; i++) {
            states += std::to_string([[popup itemAtIndex:i] state]);
            plainStates += std::to_string([[plain itemAtIndex:i] state]);
        }
        check(str([popup titleOfSelectedItem]) == "subclasses" && states == plainStates &&
                  [popup indexOfSelectedItem] == [plain indexOfSelectedItem],
              "the column's category chosen, the items' states " + states + " as " + plainStates);
        check(popupTitles(popup) == popupTitles([[view controlInColumn:2] popupButton]),
              "each class column offers the same categories in the same order");
        check([browser setPath:@"subclasses:NSWindow/subclasses" fromColumn:2],
              "the path from column 2 selects");
        return YES;
    }
    case 2: {
        check([browser lastColumn] == 3,
              "four columns: " + std::to_string([browser lastColumn] + 1));
        for (int c = 0; c < 3; c++)
            check(rowsOf(browser, c) == before[c],
                  "column " + std::to_string(c) + " keeps its rows");
        check(selectedCells(browser) == "NSObject|NSResponder|NSWindow|(nil)",
              "selected " + selectedCells(browser));
        ZNKelBrowser *fresh = [ZNKelBrowser
            browseFromObject:nil
                        path:@"root classes:NSObject/subclasses:NSResponder/subclasses:NSWindow"];
        check(rowsOf(browser, 3) == rowsOf(fresh, 3) && hasRow(browser, 3, "NSPanel"),
              "the new column lists NSWindow's subclasses: " + rowsOf(browser, 3));
        ZNYBColumnControl *control = [view controlInColumn:3];
        ZNYBColumnControl *other = [[fresh _browserView] controlInColumn:3];
        check(str([[control textField] stringValue]) == "NSWindow" &&
                  [[control imageButton] image] == [[other imageButton] image] &&
                  [[control imageButton] image] != nil,
              "its control shows NSWindow's name and image");
        check(popupTitles([control popupButton]) == popupTitles([other popupButton]) &&
                  str([control title]) == "subclasses",
              "and the same categories: " + popupTitles([control popupButton]));
        [[fresh window] orderOut:nil];
        // Chosen from the menu: the item's own action, as the menu sends it.
        NSPopUpButton *popup = [control popupButton];
        NSInteger item = [popup indexOfItemWithTitle:@"all subclasses"];
        check(item > 0, "all subclasses is offered after the first item");
        if (item > 0)
            [[popup menu] performActionForItemAtIndex:item];
        return YES;
    }
    case 3: {
        check(str([[browser categoryInColumn:3] stringValue]) == "all subclasses" &&
                  str([[[view controlInColumn:3] popupButton] titleOfSelectedItem]) ==
                      "all subclasses",
              "the menu chose the category: " + str([[browser categoryInColumn:3] stringValue]));
        check(hasRow(browser, 3, "NSPanel"), "all subclasses of NSWindow list NSPanel");
        // Classes made now, one with an image registered under its name.
        Class marked = objc_allocateClassPair([NSObject class], "KelRepathMarked", 0);
        objc_registerClassPair(marked);
        Class plain = objc_allocateClassPair(marked, "KelRepathPlain", 0);
        objc_registerClassPair(plain);
        NSImage *image = [[NSImage alloc] initWithSize:NSMakeSize(16, 16)];
        [image setName:@"KelRepathMarked"];
        check([browser setPath:@"root classes:NSObject/subclasses:KelRepathMarked/"
                               @"subclasses:KelRepathPlain"
                    fromColumn:0],
              "the path to the new classes selects");
        check([[[view controlInColumn:2] imageButton] image] == image,
              "a class's registered image is its icon");
        check([[[view controlInColumn:3] imageButton] image] == image,
              "a class without one shows its superclass's");
        check([[[view controlInColumn:1] imageButton] image] ==
                  [ZNKelBrowser getImageNamed:@"NSObject"],
              "NSObject's own image is found as before");
        return NO;
    }
    default: return NO;
    }
}

@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("path");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    KelBrowserScenario *scenario = [[KelBrowserScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
