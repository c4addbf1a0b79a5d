// Every inspector the browser offers, on the screen: its controls inside the
// inspector window's box, clear of each other and of the OK and Revert row,
// each label on its field's row, and the face drawn, read back from the
// screen without asking the window to draw first; the same in a larger
// window.  And an inspector that asks for its language in the selection
// panel: drawn once the panel is answered, asked once per load.  One
// scenario per process (KEL_GUI_MODE); "ok:"/"FAILED:" lines, then exit.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBInspector.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNVars.h>
#include <KelTcl/ZNKelTclInterp.h>

#include "BrowserScenario.h"
#include <KelAppKit/ZNInterpSelectPanel.h>

#include <objc/runtime.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

@interface KelInspectFixture : NSObject {
  @public
    int count;
    double ratio;
    id other;
}
- (int)kelInspectMethod;
@end
@implementation KelInspectFixture
- (int)kelInspectMethod {
    return count;
}
@end

int kel_inspect_global = 5;

using namespace KelGui;

namespace {
std::string testHome() {
    const char *home = getenv("KEL_TEST_HOME");
    return home ? home : ".";
}

// Grey-level statistics of rectangles of one screenshot.
struct Shot {
    std::string path;
    explicit Shot(const std::string &name) : path(testHome() + "/" + name + ".png") {
        run("import -window root " + path + " 2>&1");
    }
    // "<standard deviation> <mean>" of a view's rectangle on the screen.
    std::pair<double, double> stats(NSView *view, NSRect rect) const {
        std::string out = run("convert " + path + " -crop " + screenGeometry(view, rect) +
                              " +repage -colorspace gray -format "
                              "'%[fx:standard_deviation] %[fx:mean]' info:- 2>&1");
        double deviation = -1, mean = -1;
        if (sscanf(out.c_str(), "%lf %lf", &deviation, &mean) != 2)
            deviation = mean = -1;
        return {deviation, mean};
    }
};

std::string frameText(NSRect r) {
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%g %g %g %g", NSMinX(r), NSMinY(r), NSWidth(r), NSHeight(r));
    return buffer;
}

std::string nameOf(NSView *view) {
    std::string name = class_getName(object_getClass(view));
    if ([view respondsToSelector:@selector(title)] && [view isKindOfClass:[NSButton class]])
        name += " \"" + str([(NSButton *)view title]) + "\"";
    else if ([view isKindOfClass:[NSTextField class]])
        name += " \"" + str([(NSTextField *)view stringValue]) + "\"";
    return name;
}

bool isLabel(NSView *view) {
    if (![view isKindOfClass:[NSTextField class]])
        return false;
    NSTextField *field = (NSTextField *)view;
    return ![field isEditable] && ![field isBezeled] && [[field stringValue] hasSuffix:@":"];
}

// The views of the box: the inspector's own, and the buttons of the OK and
// Revert row when it is there.
std::vector<NSView *> faceViews(NSView *content, NSView **buttonRow) {
    std::vector<NSView *> views;
    *buttonRow = nil;
    NSArray *subviews = [content subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++) {
        NSView *view = [subviews objectAtIndex:i];
        if ([view isHidden])
            continue;
        if ([[view subviews] count] && ![view isKindOfClass:[NSControl class]] &&
            ![view isKindOfClass:[NSScrollView class]] && ![view isKindOfClass:[NSBox class]]) {
            *buttonRow = view;
            continue;
        }
        views.push_back(view);
    }
    return views;
}

// Checks one installed inspector as it stands on the screen.
void checkFace(ZNYBInspectDriver *driver, const std::string &what, const std::string &shotName) {
    NSView *content = [[driver box] contentView];
    NSRect bounds = [content bounds];
    NSView *buttonRow = nil;
    std::vector<NSView *> views = faceViews(content, &buttonRow);
    check(!views.empty(), what + ": the face has views");
    std::vector<NSView *> placed = views;
    if (buttonRow)
        placed.push_back(buttonRow);
    int outside = 0, overlaps = 0, lonely = 0;
    for (NSView *view : placed) {
        NSRect f = [view frame];
        if (NSMinX(f) < NSMinX(bounds) - 1 || NSMinY(f) < NSMinY(bounds) - 1 ||
            NSMaxX(f) > NSMaxX(bounds) + 1 || NSMaxY(f) > NSMaxY(bounds) + 1) {
            outside++;
            printf("  %s lies outside the box %s: %s\n", nameOf(view).c_str(),
                   frameText(bounds).c_str(), frameText(f).c_str());
        }
    }
    for (size_t i = 0; i < placed.size(); i++)
        for (size_t j = i + 1; j < placed.size(); j++) {
            NSRect both = NSIntersectionRect([placed[i] frame], [placed[j] frame]);
            if (NSWidth(both) > 1 && NSHeight(both) > 1) {
                overlaps++;
                printf("  %s %s overlaps %s %s\n", nameOf(placed[i]).c_str(),
                       frameText([placed[i] frame]).c_str(), nameOf(placed[j]).c_str(),
                       frameText([placed[j] frame]).c_str());
            }
        }
    for (NSView *label : views) {
        if (!isLabel(label))
            continue;
        bool beside = false;
        for (NSView *other : views)
            if (other != label && fabs(NSMidY([other frame]) - NSMidY([label frame])) <= 3 &&
                NSMinX([other frame]) >= NSMaxX([label frame]) - 2)
                beside = true;
        if (!beside) {
            lonely++;
            printf("  %s %s has no field on its row\n", nameOf(label).c_str(),
                   frameText([label frame]).c_str());
        }
    }
    check(outside == 0, what + ": every control inside the box");
    check(overlaps == 0, what + ": no control over another");
    check(lonely == 0, what + ": each label on its field's row");

    // Read back as it is, without drawing first.
    Shot shot(shotName);
    auto face = shot.stats(content, bounds);
    check(face.first > 0.02 && face.second > 0.05, what + ": the face is drawn (deviation, mean " +
                                                       std::to_string(face.first) + " " +
                                                       std::to_string(face.second) + ")");
    int blank = 0;
    std::vector<NSView *> drawn;
    for (NSView *view : views)
        if ([view isKindOfClass:[NSButton class]] || isLabel(view))
            drawn.push_back(view);
    if (buttonRow)
        for (NSUInteger i = 0; i < [[buttonRow subviews] count]; i++)
            drawn.push_back([[buttonRow subviews] objectAtIndex:i]);
    for (NSView *view : drawn) {
        auto s = shot.stats(view, [view bounds]);
        if (s.first < 0.05) {
            blank++;
            printf("  %s is not drawn (%g %g)\n", nameOf(view).c_str(), s.first, s.second);
        }
    }
    check(blank == 0, what + ": its buttons and labels are drawn");
    printf("SHOT: %s\n", shot.path.c_str());
}

std::string popupTitles(NSPopUpButton *popup) {
    std::string text;
    for (NSInteger i = 0; i < [popup numberOfItems]; i++)
        text += (i ? "|" : "") + str([popup itemTitleAtIndex:i]);
    return text;
}

// Where the scenario goes: an object to browse, the path of the cell to
// inspect and the inspectors it must offer.
struct Target {
    const char *what;
    id root;
    NSString *path;
    const char *inspectors;
    int faces; // how many of them to look at, from the first
};

std::vector<Target> targets;

NSButton *buttonTitled(NSView *view, NSString *title) {
    NSArray *views = [view subviews];
    for (NSUInteger i = 0; i < [views count]; i++)
        if ([[views objectAtIndex:i] isKindOfClass:[NSButton class]] &&
            [[[views objectAtIndex:i] title] isEqual:title])
            return [views objectAtIndex:i];
    return nil;
}
} // namespace

@interface KelInspectorScenario : KelStepScenario {
  @public
    size_t target;
    NSInteger item;
    int size;
    ZNKelBrowser *browser;
    KelInspectFixture *fixture;
    NSWindow *shownWindow;
    // The language scenario.
    BOOL started, clicking, shown;
    int panels;
}
@end

@implementation KelInspectorScenario

- (void)makeTargets {
    fixture = [[KelInspectFixture alloc] init];
    fixture->count = 3;
    fixture->ratio = 0.5;
    fixture->other = [[NSObject alloc] init];
    std::string dir = testHome() + "/inspected";
    mkdir(dir.c_str(), 0755);
    FILE *f = fopen((dir + "/file.txt").c_str(), "w");
    if (f) {
        fputs("text\n", f);
        fclose(f);
    }
    ZNDStrHolder err;
    check(ZNCFun_DefineGlobal("kel_inspect_global", "i", &kel_inspect_global, err.get()) != nullptr,
          "a C global for the datum inspector");
    shownWindow = [[NSWindow alloc] initWithContentRect:NSMakeRect(500, 40, 200, 100)
                                              styleMask:NSTitledWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
    [shownWindow setTitle:@"Inspected"];
    NSButton *button = [[[NSButton alloc] initWithFrame:NSMakeRect(20, 20, 120, 30)] autorelease];
    [button setTitle:@"Inspected"];
    [[shownWindow contentView] addSubview:button];
    [shownWindow orderFront:nil];
    NSString *text = [[NSString alloc] initWithUTF8String:dir.c_str()];
    targets = {
        {"an object", fixture, @"", "Attributes|Description|Unparse|Header|Documentation", 5},
        {"an int variable", fixture, @"attributes:count", "IVar", 1},
        {"a method", fixture, @"methods:kelInspectMethod", "Method", 1},
        {"a file", text, @"directory contents:file.txt", "File", 1},
        {"a folder", text, @"", "File", 1},
        {"a C global", nil, @"globals:kel_inspect_global", "C Datum/Type", 1},
        {"a view", button, @"", "View|Attributes|Description|Unparse|Header|Documentation", 1},
        {"a window", shownWindow, @"", "Window|Attributes|Description|Unparse|Header|Documentation",
         1},
        {"the process", nil, @"", "No Inspector", 1},
    };
}

// Each step opens the next target, or shows the next inspector of its
// popup, or the same in the larger window, and checks the one before.
- (BOOL)layoutStep:(int)s {
    if (s == 0) {
        newAlerts();
        [[NSUserDefaults standardUserDefaults] removeObjectForKey:@"YBInspector Offset"];
        [NSWindow removeFrameUsingName:@"YBInspector"];
        [NSWindow removeFrameUsingName:@"Browser"];
        [self makeTargets];
        target = 0;
        item = -1;
        size = 0;
    } else {
        ZNYBInspectDriver *driver = [browser _inspectDriver];
        const Target &t = targets[target];
        std::string what = std::string(t.what) + ", " +
                           str([[driver popupButton] titleOfSelectedItem]) +
                           (size ? ", larger window" : "");
        checkFace(driver, what,
                  "inspector-" + std::to_string(target) + "-" + std::to_string(item) + "-" +
                      std::to_string(size));
        NSWindow *window = [driver window];
        if (size == 0) {
            // The same face in a window grown by the user.
            NSRect frame = [window frame];
            frame.size.width += 110;
            frame.size.height += 150;
            frame.origin.y -= 150;
            [window setFrame:frame display:YES];
            size = 1;
            return YES;
        }
        NSRect frame = [window frame];
        frame.size.width -= 110;
        frame.size.height -= 150;
        frame.origin.y += 150;
        [window setFrame:frame display:YES];
        size = 0;
        if (item + 1 < targets[target].faces && item + 1 < [[driver popupButton] numberOfItems]) {
            item++;
            [[driver popupButton] selectItemAtIndex:item];
            [driver doChangeInspector:[driver popupButton]];
            return YES;
        }
        [[browser window] performClose:nil];
        browser = nil;
        if (++target >= targets.size()) {
            // Every inspector above built its face in code: nothing logged.
            std::string log = newAlerts();
            check(!contains(log, ".nib") && !contains(log, "Could not load"),
                  "no word of missing nibs: " + log.substr(0, 300));
            return NO;
        }
        item = -1;
    }
    const Target &t = targets[target];
    browser = [ZNKelBrowser browseFromObject:t.root path:t.path];
    if (!browser) {
        check(false, std::string(t.what) + ": a browser");
        return NO;
    }
    [[browser window] setFrame:NSMakeRect(10, 250, 420, 300) display:YES];
    [browser showInspector:nil];
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    check(popupTitles([driver popupButton]) == t.inspectors, std::string(t.what) + " offers " +
                                                                 t.inspectors + ": " +
                                                                 popupTitles([driver popupButton]));
    item = 0;
    [[driver popupButton] selectItemAtIndex:0];
    [driver doChangeInspector:[driver popupButton]];
    return YES;
}

// Every kind of cell has an image; the inspector's well and the columns'
// wells show the cell's image, never the well's bare title.
- (BOOL)imagesStep:(int)s {
    static std::vector<ZNKelBrowser *> browsers;
    static ZNKelBrowser *inspected;
    if (s == 0) {
        [self makeTargets];
        ZNXVar_Set(fixture, nullptr, @"an xvar", @"kelTag");
        std::string dir = testHome() + "/linked";
        run("rm -rf '" + dir + "' && mkdir -p '" + dir + "/sub' && ln -s sub '" + dir +
            "/to-sub' && ln -s nowhere '" + dir + "/dangling' && touch '" + dir + "/plain'");
        static int seven = 7;
        static int function = 0;
        ZNCFun_Enter(3, "KelInspectSeven", "i", "7", &seven);
        ZNCFun_Enter(1, "kel_inspect_function", "<ii>", "kel_inspect_function", &function);
        NSString *linked = [[NSString alloc] initWithUTF8String:dir.c_str()];
        KelInspectFixture *empty = [[KelInspectFixture alloc] init];
        struct Row {
            const char *what;
            id root;
            NSString *path;
            const char *cellClass; // the selected cell's, or the first row of that class
        } rows[] = {
            {"the process", nil, @"", "ZNYBCRoot"},
            {"a class", nil, @"root classes:NSObject", "ZNYBCell"},
            {"an instance", fixture, @"", "ZNYBCell"},
            {"a declared variable", [KelInspectFixture class], @"instance vars:count",
             "ZNYBCInstanceVar"},
            {"an int variable", fixture, @"attributes:count", "ZNYBCNonIdVar"},
            {"an object variable", fixture, @"attributes:other", "ZNYBCIdVar"},
            {"an xvar", fixture, @"attributes:kelTag", "ZNYBCXVar"},
            {"a method", fixture, @"methods:kelInspectMethod", "ZNYBCMethod"},
            {"a selector", nil, @"selectors:kelInspectMethod", "ZNYBCSelector"},
            {"a protocol", nil, @"protocols:NSCopying", "ZNYBCell"},
            {"a bundle", nil, @"bundles", "ZNYBCell"},
            {"a function", nil, @"functions:kel_inspect_function", "ZNYBCDatum"},
            {"a global", nil, @"globals:kel_inspect_global", "ZNYBCDatum"},
            {"a constant", nil, @"constants:KelInspectSeven", "ZNYBCDatum"},
            {"a type", nil, @"types", "ZNYBCDatum"},
            {"a file", linked, @"directory contents:plain", "ZNYBCFile"},
            {"a folder", linked, @"directory contents:sub", "ZNYBCFile"},
            {"a link", linked, @"directory contents:to-sub", "ZNYBCFile"},
            {"a dangling link", linked, @"directory contents:dangling", "ZNYBCFile"},
            {"nil", empty, @"attributes:other", "ZNYBCIdVar"},
            {"a string", @"text", @"", "ZNYBCell"},
        };
        for (const Row &row : rows) {
            ZNKelBrowser *b = [ZNKelBrowser browseFromObject:row.root path:row.path];
            browsers.push_back(b);
            ZNYBCell *cell = [b selectedCell];
            NSString *want = [NSString stringWithUTF8String:row.cellClass];
            if (![NSStringFromClass([cell class]) isEqual:want]) {
                NSMatrix *matrix = [[b _browserView] matrixInColumn:[b lastColumn]];
                for (NSInteger r = 0; r < [matrix numberOfRows]; r++)
                    if ([NSStringFromClass([[matrix cellAtRow:r column:0] class]) isEqual:want]) {
                        cell = [matrix cellAtRow:r column:0];
                        break;
                    }
            }
            NSImage *image = [cell getCellImage];
            check([NSStringFromClass([cell class]) isEqual:want] && image && [image isValid] &&
                      [image size].width > 0,
                  std::string(row.what) + " (" + str(NSStringFromClass([cell class])) +
                      ") has an image: " + str([image name]));
            for (int column = 0; column <= [b lastColumn]; column++) {
                id well = [[[b _browserView] controlInColumn:column] imageButton];
                check([well image] != nil, std::string(row.what) + ": the well of column " +
                                               std::to_string(column) + " has an image");
            }
            [[b window] orderOut:nil];
        }
        inspected = [ZNKelBrowser browseFromObject:fixture path:@"methods:kelInspectMethod"];
        [[inspected window] setFrame:NSMakeRect(10, 250, 420, 300) display:YES];
        [inspected showInspector:nil];
        return YES;
    }
    ZNYBInspectDriver *driver = [inspected _inspectDriver];
    id well = object_getIvar(driver, class_getInstanceVariable([driver class], "imageButton"));
    check([[well image] isValid],
          "the inspector's well shows the method's image: " + str([[well image] name]));
    Shot shot(s == 1 ? "inspector-well-method" : "inspector-well-variable");
    auto look = shot.stats(well, [well bounds]);
    check(look.first > 0.05, "drawn (deviation " + std::to_string(look.first) + ")");
    printf("SHOT: %s\n", shot.path.c_str());
    if (s == 1) {
        [inspected setPath:@"attributes:count" fromColumn:0];
        return YES;
    }
    return NO;
}

// The language scenario runs on plain timers, not steps: the platform fires
// a delayed message again inside a modal run the message started, and a
// step would run inside the panel's run.

// The modal run sees a stop made from a timer when a timer fires after it.
- (void)nudge {
    if ([NSApp modalWindow])
        after(self, @selector(nudge), 0.1);
}

- (void)answerPanel {
    NSWindow *modal = [NSApp modalWindow];
    _ZNInterpSelectPanel *selector = [_ZNInterpSelectPanel sharedPanel];
    if (modal != selector->panel) {
        after(self, @selector(answerPanel), 0.2);
        return;
    }
    panels++;
    // The panel as the person sees it: its title above the rows.
    static int asked = 0;
    Shot shot("selection-panel-" + std::to_string(++asked));
    auto title = shot.stats(selector->titleField, [selector->titleField bounds]);
    check(title.first > 0.05,
          "the panel's title is drawn (deviation " + std::to_string(title.first) + ")");
    printf("SHOT: %s\n", shot.path.c_str());
    NSMatrix *matrix = selector->matrix;
    for (NSInteger r = 0; r < [matrix numberOfRows]; r++) {
        NSCell *cell = [matrix cellAtRow:r column:0];
        if ([[cell title] isEqual:@"Tcl"]) {
            [selector selectLanguage:cell];
            // The modal run sees its stop at its next event.
            [NSApp postEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                                location:NSZeroPoint
                                           modifierFlags:0
                                               timestamp:0
                                            windowNumber:0
                                                 context:nil
                                                 subtype:0
                                                   data1:0
                                                   data2:0]
                     atStart:NO];
            [self nudge];
            return;
        }
    }
    check(false, "the panel offers Tcl");
    [NSApp stopModalWithCode:0];
}

- (void)languageStart {
    [ZNInterp setFavoriteLanguageName:nil];
    check([ZNKelTclInterp getDefaultInterp] != nil, "Tcl is loaded, not the favourite");
    fixture = [[KelInspectFixture alloc] init];
    fixture->count = 9;
    fixture->other = [[NSObject alloc] init];
    browser = [ZNKelBrowser browseFromObject:fixture path:@""];
    [[browser window] setFrame:NSMakeRect(10, 250, 420, 300) display:YES];
    [[browser window] makeKeyAndOrderFront:nil];
    newAlerts();
    after(self, @selector(clickInspect), 0.5);
}

- (void)clickInspect {
    if (clicking)
        return;
    clicking = YES;
    after(self, @selector(answerPanel), 0.5);
    [browser showInspector:nil];
    check(panels == 1, "the Inspect button asked for the language once: " + std::to_string(panels));
    // On the screen when the button's action ends, not only once the
    // application next reads the display's events.
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    NSView *content = [[driver box] contentView];
    Shot shot("inspector-when-shown");
    auto face = shot.stats(content, [content bounds]);
    check(face.first > 0.05 && face.second > 0.05,
          "the Attributes form is on the screen when the inspector opens (deviation, mean " +
              std::to_string(face.first) + " " + std::to_string(face.second) + ")");
    printf("SHOT: %s\n", shot.path.c_str());
    after(self, @selector(lookAtInspector), 0.7);
}

// Read as it stands: nothing has asked the window to draw since the panel.
- (void)lookAtInspector {
    if (shown)
        return;
    shown = YES;
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    check([driver isVisible], "the inspector is shown");
    NSView *content = [[driver box] contentView];
    Shot shot("inspector-after-panel");
    auto face = shot.stats(content, [content bounds]);
    check(face.first > 0.05 && face.second > 0.05,
          "the Attributes form is on the screen after the panel (deviation, mean " +
              std::to_string(face.first) + " " + std::to_string(face.second) + ")");
    NSButton *ok = nil;
    NSArray *views = [content subviews];
    for (NSUInteger i = 0; i < [views count]; i++)
        if (NSButton *b = buttonTitled([views objectAtIndex:i], @"OK"))
            ok = b;
    if (ok) {
        auto s = shot.stats(ok, [ok bounds]);
        check(s.first > 0.05, "and its OK button (deviation " + std::to_string(s.first) + ")");
    } else {
        check(false, "the Attributes inspector has its OK button");
    }
    printf("SHOT: %s\n", shot.path.c_str());
    // Another cell while the inspector is up: one more question, no other.
    panels = 0;
    after(self, @selector(answerPanel), 0.3);
    [browser setPath:@"attributes:isa" fromColumn:0];
    after(self, @selector(languageEnd), 2.5);
}

- (void)languageEnd {
    std::string alerts = newAlerts();
    check(panels == 1,
          "a new cell asks once, also while its own update waits: " + std::to_string(panels));
    check(!contains(alerts, "Cannot inspect"),
          "the answer reaches the inspector, no alert: " + alerts);
    ZNYBInspectDriver *driver = [browser _inspectDriver];
    check(contains(str([[driver window] title]), "KelInspectFixture"),
          "the inspector shows the new cell: " + str([[driver window] title]));
    finish();
}

- (void)run {
    if (strcmp(mode, "language") == 0) {
        if (!started) {
            started = YES;
            [self languageStart];
        }
        return;
    }
    [super run];
}

@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("layout");
    captureAlerts("inspector-alerts");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    if (strcmp(mode, "language") != 0) {
        [ZNInterp setFavoriteLanguageName:@"Tcl"];
        check([ZNInterp getDefaultInterpForLanguageName:@"Tcl"] != nil, "Tcl for values");
    }
    KelInspectorScenario *scenario = [[KelInspectorScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
