// One browser scenario per process, chosen by KEL_GUI_MODE; the process
// prints what it saw ("ok:" or "FAILED:" lines) and ends by exit, 0 when the
// scenario held.  Clicks are posted events; the browser is driven on the
// run loop as a person would, with pauses longer than its 0.05 s update.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>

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

namespace {
const char *mode = "";
int failures = 0;

void check(bool ok, const std::string &what) {
    printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    fflush(stdout);
    if (!ok)
        failures++;
}

std::string str(id text) { return text ? [[text description] UTF8String] : "(nil)"; }

void uncaught(NSException *exception) {
    printf("UNCAUGHT: %s: %s\n", [[exception name] UTF8String], [[exception reason] UTF8String]);
    fflush(stdout);
    _exit(3);
}

void useTestDisplay() {
    const char *dir = getenv("KEL_XVFB_DIR");
    if (!dir)
        return;
    FILE *f = fopen((std::string(dir) + "/display").c_str(), "r");
    int number = -1;
    if (f) {
        if (fscanf(f, "%d", &number) != 1)
            number = -1;
        fclose(f);
    }
    if (number >= 0)
        setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
}

// The titles of a column's rows, "|"-separated.
std::string rowsOf(ZNKelBrowser *browser, int column) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:column];
    std::string text;
    for (NSInteger row = 0; row < [matrix numberOfRows]; row++) {
        if (row)
            text += "|";
        text += str([[matrix cellAtRow:row column:0] stringValue]);
    }
    return text;
}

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

// The output of a shell command (ImageMagick and the X tools).
std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

// A rectangle of a view in X screen coordinates (origin top left) as
// ImageMagick's geometry "WxH+X+Y".
std::string screenGeometry(NSView *view, NSRect rect) {
    NSRect inWindow = [view convertRect:rect toView:nil];
    NSRect frame = [[view window] frame];
    float screenHeight = NSHeight([[[view window] screen] frame]);
    int x = (int)(NSMinX(frame) + NSMinX(inWindow));
    int y = (int)(screenHeight - (NSMinY(frame) + NSMaxY(inWindow)));
    return std::to_string((int)NSWidth(inWindow)) + "x" + std::to_string((int)NSHeight(inWindow)) +
           "+" + std::to_string(x) + "+" + std::to_string(y);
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
} // namespace

@interface KelBrowserScenario : NSObject {
  @public
    ZNKelBrowser *browser;
    int step;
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
@end

@implementation KelBrowserScenario

- (void)next:(double)delay {
    NSArray *modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                               NSEventTrackingRunLoopMode, nil];
    [self performSelector:@selector(run) withObject:nil afterDelay:delay inModes:modes];
}

- (void)finish {
    printf("%s: %d failures\n", mode, failures);
    fflush(stdout);
    exit(failures ? 1 : 0);
}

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
    else
        check(false, std::string("known mode ") + mode);
    if (more)
        [self next:0.3];
    else
        [self finish];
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

- (BOOL)controlsStep:(int)s {
    ZNPopupBrowser *view = [browser _browserView];
    switch (s) {
    case 0:
        browser = [ZNKelBrowser browseFromObject:nil
                                            path:@"root classes:NSObject/subclasses:NSResponder"];
        return YES;
    case 1: {
        check(shownControls(browser) == 3,
              "one control per visible column: " + std::to_string(shownControls(browser)));
        bool placed = true;
        for (int c = 0; c <= [browser lastColumn]; c++) {
            NSRect want = NSInsetRect([view titleFrameOfColumn:c], 2, 2);
            placed = placed && NSEqualRects([[view controlInColumn:c] frame], want);
        }
        check(placed, "each control lies over its column's title area");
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
    case 2:
        check(str([[browser categoryInColumn:2] stringValue]) == "all subclasses",
              "the popup chose the category");
        check(hasRow(browser, 2, "NSButton"), "all subclasses of NSResponder list NSButton");
        [browser setLastColumn0:0];
        return YES;
    default:
        check(shownControls(browser) == 1,
              "controls of removed columns go: " + std::to_string(shownControls(browser)));
        check([view controlInColumn:1] == nil, "and leave the view's list");
        return NO;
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

@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSSetUncaughtExceptionHandler(uncaught);
    useTestDisplay();
    const char *chosen = getenv("KEL_GUI_MODE");
    mode = chosen ? chosen : "path";
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    KelBrowserScenario *scenario = [[KelBrowserScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
