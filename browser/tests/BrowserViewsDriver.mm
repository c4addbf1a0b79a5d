// Scenarios of views and windows in the browser, one per process
// (KEL_GUI_MODE): a window's flight, a view's flash checked on screenshots,
// the View and Window inspectors, class icons and label rows on a
// screenshot, and the "neighbors" category in a column.  Each prints
// "ok:"/"FAILED:" lines and ends by exit from the running application.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBViews.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNValue.h>
#include <KelCore/ZNVars.h>

#include "BrowserScenario.h"

#include <objc/runtime.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int kel_fixture_kit_function(int x);

using namespace KelGui;

namespace {
std::vector<NSPoint> moves; // origins given to KelTrackWindow
int windowsFreed = 0, viewsFreed = 0, targetsFreed = 0;

std::string testHome() {
    const char *home = getenv("KEL_TEST_HOME");
    return home ? home : ".";
}

// The alert lines logged since the last call.
std::string newAlertLines() {
    std::string text = newAlerts();
    std::string alerts;
    for (size_t at = text.find("ALERT: "); at != std::string::npos;
         at = text.find("ALERT: ", at + 1))
        alerts += text.substr(at, text.find('\n', at) - at) + "\n";
    return alerts;
}

std::string titlesOf(id object) {
    ZNYBCell *cell = ZNYB_GetCellForKelBrowser(object, nil);
    NSMutableArray *categories = [NSMutableArray array];
    [cell populateArrayWithSubcellCategories:categories];
    std::string text;
    for (NSUInteger i = 0; i < [categories count]; i++)
        text += (i ? "|" : "") + str([[categories objectAtIndex:i] stringValue]);
    return text;
}

NSArray *inspectorsOf(id cell) {
    NSMutableArray *names = [NSMutableArray array];
    [cell populateArray:names withInspectorClassNamesForCategory:nil];
    return names;
}

// The screen, read while the main thread waits, so nothing the application
// draws from its run loop can change it meanwhile.  The picture is kept in
// the test's folder.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int at(int x, int y, int channel) const {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return -1;
        return rgb[((size_t)y * width + x) * 3 + channel];
    }
    int grey(int x, int y) const { return at(x, y, 1); }
};

Shot takeShot(const char *name) {
    Shot shot;
    NSRect screen = [[NSScreen mainScreen] frame];
    shot.width = (int)NSWidth(screen);
    shot.height = (int)NSHeight(screen);
    std::string base = testHome() + "/" + name;
    if (system(("xwd -root -silent -out '" + base + ".xwd'").c_str()) != 0)
        return Shot();
    system(("convert '" + base + ".xwd' '" + base + ".png' 2>/dev/null").c_str());
    printf("SHOT: %s.png\n", base.c_str());
    shot.rgb.resize((size_t)shot.width * shot.height * 3);
    FILE *pipe = popen(("convert '" + base + ".xwd' -depth 8 rgb:- 2>/dev/null").c_str(), "r");
    size_t got = pipe ? fread(shot.rgb.data(), 1, shot.rgb.size(), pipe) : 0;
    if (pipe)
        pclose(pipe);
    unlink((base + ".xwd").c_str());
    if (got != shot.rgb.size())
        return Shot();
    return shot;
}

// The rectangle in the view's coordinates as screen pixels: left, top, width, height.
struct Pixels {
    int x, y, w, h;
};
Pixels onScreen(NSView *view, NSRect rect) {
    NSRect r = [view convertRect:rect toView:nil];
    r.origin = [[view window] convertBaseToScreen:r.origin];
    int height = (int)NSHeight([[NSScreen mainScreen] frame]);
    return {(int)lround(NSMinX(r)), height - (int)lround(NSMaxY(r)), (int)lround(NSWidth(r)),
            (int)lround(NSHeight(r))};
}

bool near(int value, int expected, int slack = 4) {
    return value >= 0 && abs(value - expected) <= slack;
}

std::string pixel(const Shot &shot, int x, int y) {
    return std::to_string(shot.at(x, y, 0)) + "," + std::to_string(shot.at(x, y, 1)) + "," +
           std::to_string(shot.at(x, y, 2));
}

// The mean difference of two shots over a rectangle of pixels.
double difference(const Shot &a, const Shot &b, Pixels p) {
    double sum = 0;
    int n = 0;
    for (int y = p.y; y < p.y + p.h; y++)
        for (int x = p.x; x < p.x + p.w; x++)
            for (int c = 0; c < 3; c++) {
                if (a.at(x, y, c) < 0 || b.at(x, y, c) < 0)
                    return 255;
                sum += abs(a.at(x, y, c) - b.at(x, y, c));
                n++;
            }
    return n ? sum / n : 255;
}

NSString *rectText(NSRect rect) {
    Class valueClass = [[[ZNKelBrowser getDefaultInterp] class] interpValueClass];
    return [[valueClass valueForDatumType:@encode(NSRect) atAddress:&rect flags:0] representation];
}
} // namespace

// A window that notes where it is moved and when it is freed.
@interface KelTrackWindow : NSWindow
@end
@implementation KelTrackWindow
- (void)setFrameOrigin:(NSPoint)origin {
    moves.push_back(origin);
    [super setFrameOrigin:origin];
}
- (void)dealloc {
    windowsFreed++;
    [super dealloc];
}
@end

// A view of one colour that notes when it is freed.
@interface KelPlainView : NSView
@end
@implementation KelPlainView
- (void)drawRect:(NSRect)rect {
    (void)rect;
    [[NSColor colorWithCalibratedRed:0.2 green:0.6 blue:0.9 alpha:1] set];
    NSRectFill([self bounds]);
}
- (void)dealloc {
    viewsFreed++;
    [super dealloc];
}
@end

// The message at the end of the circle.
@interface KelHitTarget : NSObject {
  @public
    int hits;
    size_t movesAtHit;
    BOOL visibleAtHit;
    NSWindow *watched;
}
@end
@implementation KelHitTarget
- (void)hit:(id)argument {
    (void)argument;
    hits++;
    movesAtHit = moves.size();
    visibleAtHit = [watched isVisible];
}
- (void)dealloc {
    targetsFreed++;
    [super dealloc];
}
@end

@interface KelWindowWatcher : NSObject {
  @public
    int closes;
}
@end
@implementation KelWindowWatcher
- (void)windowWillClose:(NSNotification *)note {
    (void)note;
    closes++;
}
@end

enum Next { kDone, kNext, kPoll };

@interface KelViewsScenario : KelStepScenario {
  @public
    int polls;
}
- (Next)flightStep:(int)s;
- (Next)flashStep:(int)s;
- (Next)inspectorsStep:(int)s;
- (Next)iconsStep:(int)s;
- (Next)neighborsStep:(int)s;
@end

@implementation KelViewsScenario
- (void)run {
    Next next = kDone;
    if (strcmp(mode, "flight") == 0)
        next = [self flightStep:step];
    else if (strcmp(mode, "flash") == 0)
        next = [self flashStep:step];
    else if (strcmp(mode, "inspectors") == 0)
        next = [self inspectorsStep:step];
    else if (strcmp(mode, "icons") == 0)
        next = [self iconsStep:step];
    else if (strcmp(mode, "neighbors") == 0)
        next = [self neighborsStep:step];
    else
        check(false, std::string("known mode ") + mode);
    if (next == kPoll && ++polls > 600) {
        check(false, "step " + std::to_string(step) + " finished in time");
        next = kDone;
    }
    if (next == kDone) {
        finish();
        return;
    }
    if (next == kNext) {
        step++;
        polls = 0;
    }
    [self next:next == kPoll ? 0.05 : 0.1];
}

// Each case starts a flight of a 200x100 window (the 800x600 screen's
// centre is then 300,250 and the circle's top 300,290) and checks it once
// it has ended: k = distance to the top / 20, k-1 moves out (visible
// windows only), 40 on the circle, k back.
- (Next)flightStep:(int)s {
    struct Case {
        const char *name;
        NSPoint origin;
        bool visible;
        const char *title, *choice;
        bool twice, closeMidway, dropTarget;
        int moves; // expected; -1: no flight
        int back;  // of them on the way back
        bool sent;
    };
    static const Case cases[] = {
        {"far and visible, asked twice",
         {20, 20},
         true,
         "far",
         nullptr,
         true,
         false,
         false,
         18 + 40 + 19,
         19,
         true},
        {"within 20 points of the top",
         {305, 285},
         true,
         "near",
         nullptr,
         false,
         false,
         false,
         40,
         0,
         true},
        {"hidden with a title",
         {20, 20},
         false,
         "hidden",
         nullptr,
         false,
         false,
         false,
         40 + 19,
         19,
         true},
        {"hidden untitled, No",
         {20, 20},
         false,
         "",
         "alternate",
         false,
         false,
         false,
         -1,
         0,
         false},
        {"hidden untitled, Show It!",
         {20, 20},
         false,
         "",
         "default",
         false,
         false,
         false,
         40 + 19,
         19,
         true},
        {"closed during the flight",
         {20, 20},
         true,
         "closed",
         nullptr,
         false,
         true,
         false,
         -2,
         0,
         false},
        {"target released during the flight",
         {305, 285},
         true,
         "dropped",
         nullptr,
         false,
         false,
         true,
         40,
         0,
         true},
    };
    static KelTrackWindow *window;
    static KelWindowWatcher *watcher;
    static KelHitTarget *target;
    static NSRect frame;
    static int freedBefore, targetsBefore;
    const int count = sizeof cases / sizeof cases[0];
    if (s == 3 * count)
        return kDone;
    const Case &c = cases[s / 3];
    std::string name = c.name;
    if (s % 3 == 0) {
        moves.clear();
        window =
            [[KelTrackWindow alloc] initWithContentRect:NSMakeRect(c.origin.x, c.origin.y, 200, 100)
                                              styleMask:NSBorderlessWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
        [window setFrame:NSMakeRect(c.origin.x, c.origin.y, 200, 100) display:NO];
        [window setTitle:[NSString stringWithUTF8String:c.title]];
        [window setReleasedWhenClosed:c.closeMidway];
        watcher = [[KelWindowWatcher alloc] init];
        [window setDelegate:watcher];
        if (c.visible)
            [window orderFront:nil];
        frame = [window frame];
        moves.clear();
        target = [[KelHitTarget alloc] init];
        target->watched = window;
        if (c.choice)
            setenv("KEL_TEST_ALERT_CHOICE", c.choice, 1);
        [window doShowAndSend:@selector(hit:) to:target with:window];
        unsetenv("KEL_TEST_ALERT_CHOICE");
        if (c.twice)
            [window doShowAndSend:@selector(hit:) to:target with:window];
        check(ZNYB_WindowIsFlying(window) == (c.moves != -1), name + ": flying at once");
        check([window delegate] == nil || c.moves == -1, name + ": the delegate set aside");
        targetsBefore = targetsFreed;
        if (c.dropTarget) {
            [target release];
            target = nil;
            check(targetsFreed == targetsBefore, name + ": the flight keeps the target");
        }
        freedBefore = windowsFreed;
        return kNext;
    }
    if (s % 3 == 1) {
        if (c.closeMidway && moves.size() >= 25 && ZNYB_WindowIsFlying(window)) {
            [window retain]; // looked at after the close has released it
            [window close];
            check(!ZNYB_WindowIsFlying(window), name + ": the flight ends at the close");
        }
        return ZNYB_WindowIsFlying(window) ? kPoll : kNext;
    }
    check(NSEqualRects([window frame], frame),
          name + ": the frame restored " + str(NSStringFromRect([window frame])));
    check([window delegate] == watcher, name + ": the delegate given back");
    check((bool)[window isVisible] == (c.visible && !c.closeMidway),
          name + ": visibility as before");
    if (c.moves >= 0)
        check((int)moves.size() == c.moves, name + ": " + std::to_string(moves.size()) + " moves");
    if (c.moves == 40)
        check(moves.size() && moves[0].x == 300 && moves[0].y == 290,
              name + ": straight to the circle's top");
    if (c.moves == 18 + 40 + 19)
        check(moves.size() && fabs(moves[0].x - (20 + 280.0 / 19)) < 1e-6 &&
                  fabs(moves[0].y - (20 + 270.0 / 19)) < 1e-6 && moves[18].x == 300 &&
                  moves[18].y == 290,
              name + ": out along the line, then the circle");
    if (target) {
        check(target->hits == (c.sent ? 1 : 0),
              name + ": the message sent " + std::to_string(target->hits));
        if (c.sent)
            check(target->visibleAtHit && (int)target->movesAtHit == c.moves - c.back,
                  name + ": sent at the circle's end, shown");
    } else {
        check(targetsFreed == targetsBefore + 1, name + ": the target freed once the flight ended");
    }
    if (c.closeMidway) {
        check(watcher->closes == 1, name + ": the delegate told of the close once (" +
                                        std::to_string(watcher->closes) + ")");
        [window release];
        check(windowsFreed == freedBefore + 1, name + ": the window freed");
    } else {
        [window setDelegate:nil];
        [window orderOut:nil];
        [window release];
    }
    [target release];
    target = nil;
    [watcher release];
    return kNext;
}

// showMe on screenshots: the cross over the view's own drawing while it is
// shown, nothing outside the view, the view as before at the end; then
// views that cannot be shown, and a window closed or a view freed meanwhile.
- (Next)flashStep:(int)s {
    static NSWindow *window;
    static KelPlainView *view;
    static Shot before;
    static Pixels p;
    if (s == 0) {
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 300, 200)
                                             styleMask:NSBorderlessWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        view = [[KelPlainView alloc] initWithFrame:NSMakeRect(50, 50, 120, 80)];
        [[window contentView] addSubview:view];
        [window orderFront:nil];
        [window display];
        return kNext;
    }
    if (s == 1) {
        p = onScreen(view, [view bounds]);
        before = takeShot("flash-before");
        check(before.width > 0, "a shot before");
        check(near(before.at(p.x + p.w / 2, p.y + p.h / 2, 2), 230) &&
                  near(before.at(p.x + p.w / 2, p.y + p.h / 2, 0), 51),
              "the view drawn where expected: " + pixel(before, p.x + p.w / 2, p.y + p.h / 2));
        [view showMe];
        check(ZNYB_ViewFlashStage(view) == 0, "the flash starts and showMe returns at once");
        return kNext;
    }
    if (s == 2) {
        int stage = ZNYB_ViewFlashStage(view);
        if (stage >= 0 && stage < 12)
            return kPoll;
        check(stage == 12, "the cross stage is reached");
        [view showMe];
        check(ZNYB_ViewFlashStage(view) == 12, "a second showMe while flashing is ignored");
        Shot cross = takeShot("flash-cross");
        int cx = p.x + p.w / 2, cy = p.y + p.h / 2;
        struct {
            const char *where;
            int x, y;
            bool dark; // dark grey, else the view's own colour
        } points[] = {{"the middle of the cross", cx, cy, true},
                      {"the frame's top left", p.x, p.y, true},
                      {"the frame's bottom right", p.x + p.w - 1, p.y + p.h - 1, true},
                      {"the frame's left edge", p.x + 1, cy, true},
                      {"between frame and cross", p.x + p.w / 2, p.y + 10, false},
                      {"the other side", p.x + 10, cy, false}};
        for (auto &point : points) {
            bool ok = point.dark ? near(cross.at(point.x, point.y, 0), 85, 12) &&
                                       near(cross.at(point.x, point.y, 2), 85, 12)
                                 : near(cross.at(point.x, point.y, 2), 230);
            check(ok, std::string(point.where) + ": " + pixel(cross, point.x, point.y));
        }
        double inside = difference(before, cross, p);
        check(inside > 5, "the rectangle differs from before: " + std::to_string(inside));
        Pixels around[] = {{p.x - 6, p.y, 4, p.h},
                           {p.x + p.w + 2, p.y, 4, p.h},
                           {p.x, p.y - 6, p.w, 4},
                           {p.x, p.y + p.h + 2, p.w, 4}};
        double outside = 0;
        for (auto &strip : around)
            outside = std::max(outside, difference(before, cross, strip));
        check(outside < 1, "nothing drawn outside the view: " + std::to_string(outside));
        return kNext;
    }
    if (s == 3) {
        if (ZNYB_ViewFlashStage(view) >= 0)
            return kPoll;
        Shot after = takeShot("flash-after");
        check(difference(before, after, p) < 1, "the view drawn as before at the end");
        // Views that cannot be seen are not flashed.
        NSView *loose = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 10, 10)] autorelease];
        [loose showMe];
        check(ZNYB_ViewFlashStage(loose) == -1, "a view in no window: nothing");
        [view setHidden:YES];
        [view showMe];
        check(ZNYB_ViewFlashStage(view) == -1, "a hidden view: nothing");
        [view setHidden:NO];
        [window orderOut:nil];
        [view showMe];
        check(ZNYB_ViewFlashStage(view) == -1, "a view in a hidden window: nothing");
        // The window goes away during a flash.
        [window orderFront:nil];
        [view showMe];
        [window orderOut:nil];
        return kNext;
    }
    if (s == 4) {
        if (ZNYB_ViewFlashStage(view) >= 0)
            return kPoll;
        check(true, "a flash ends when its window is ordered out");
        // The view is freed by its owners during a flash.
        [window orderFront:nil];
        [view showMe];
        [view removeFromSuperview];
        [view release];
        check(viewsFreed == 0, "the flash keeps the view");
        return kNext;
    }
    if (s == 5)
        return ZNYB_ViewFlashStage(view) >= 0 ? kPoll : kNext;
    check(viewsFreed == 1, "the view freed once its flash ended");
    [window release];
    return kDone;
}

// The View and Window inspectors, their fields as Tcl text.
- (Next)inspectorsStep:(int)s {
    static NSWindow *window, *hidden;
    static NSButton *button;
    static ZNYBViewInspector *views;
    static ZNYBWindowInspector *windows;
    static NSRect frame;
    if (s == 0) {
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(60, 60, 300, 200)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [window setTitle:@"win one"];
        [window setReleasedWhenClosed:NO];
        button = [[[NSButton alloc] initWithFrame:NSMakeRect(20, 20, 100, 30)] autorelease];
        [button setTitle:@"hello"];
        [[window contentView] addSubview:button];
        [window orderFront:nil];
        struct {
            const char *what;
            id object;
            const char *first;
        } offers[] = {
            {"a view", button, "ZNYBViewInspector"},
            {"a window", window, "ZNYBWindowInspector"},
            {"another object", [[[NSObject alloc] init] autorelease], "ZNYBObjectInspector"}};
        for (auto &offer : offers) {
            NSArray *names = inspectorsOf(ZNYB_GetCellForKelBrowser(offer.object, nil));
            check([names count] && str([names objectAtIndex:0]) == offer.first &&
                      [names containsObject:@"ZNYBObjectInspector"],
                  std::string(offer.what) + " offers " + offer.first + " first: " + str(names));
        }
        check(str([ZNYBViewInspector inspectorName]) == "View" &&
                  str([ZNYBWindowInspector inspectorName]) == "Window",
              "the inspectors' names");
        // A freed view leaves an invalid row that offers nothing.
        NSView *gone = [[NSView alloc] initWithFrame:NSMakeRect(0, 0, 5, 5)];
        ZNYBCell *row = ZNYB_GetCellForKelBrowser(gone, nil);
        [row retain];
        [gone release];
        [gone release]; // the row's own reference
        check(![row isCellValid] && [inspectorsOf(row) count] == 0,
              "a freed view's row offers no inspector");
        [row setObject:nil];
        [row release];

        views = [[ZNYBViewInspector alloc] init];
        [views setObject:button];
        [views revert:nil];
        NSString *frameText = rectText(NSMakeRect(20, 20, 100, 30));
        check(str([[views frameField] stringValue]) == str(frameText) &&
                  str([[views boundsField] stringValue]) ==
                      str(rectText(NSMakeRect(0, 0, 100, 30))),
              "frame and bounds as Tcl text: " + str([[views frameField] stringValue]));
        check([[views titleField] isEnabled] && str([[views titleField] stringValue]) == "hello",
              "a button's title");
        check(str([[views viewNameField] stringValue]) == str(ZNId_ToString(button)), "its name");
        [[views frameField] setStringValue:rectText(NSMakeRect(10, 12, 90, 28))];
        [[views boundsField] setStringValue:rectText(NSMakeRect(0, 0, 45, 14))];
        [[views titleField] setStringValue:@"set"];
        [views ok:nil];
        check(NSEqualRects([button frame], NSMakeRect(10, 12, 90, 28)) &&
                  NSEqualRects([button bounds], NSMakeRect(0, 0, 45, 14)) &&
                  str([button title]) == "set",
              "OK sets frame, bounds and title: " + str(NSStringFromRect([button frame])));
        newAlertLines();
        struct {
            const char *text;
            const char *field;
        } bad[] = {{"not a rectangle", "frame"}, {"{1 2} {3}", "frame"}, {"x y z w", "bounds"}};
        for (auto &row : bad) {
            NSRect frame = [button frame], bounds = [button bounds];
            NSTextField *field =
                strcmp(row.field, "frame") == 0 ? [views frameField] : [views boundsField];
            [field setStringValue:[NSString stringWithUTF8String:row.text]];
            [views ok:nil];
            std::string alerts = newAlertLines();
            check(NSEqualRects(frame, [button frame]) && NSEqualRects(bounds, [button bounds]) &&
                      contains(alerts, std::string("ALERT: : Error setting ") + row.field + ": "),
                  std::string("\"") + row.text + "\" leaves the view unchanged: " + alerts);
        }
        NSView *plain = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 30, 30)] autorelease];
        [views setObject:plain];
        [views revert:nil];
        check(![[views titleField] isEnabled] &&
                  str([[views titleField] stringValue]) == "no title",
              "a view without a title");
        [views ok:nil];
        check(NSEqualRects([plain frame], NSMakeRect(0, 0, 30, 30)), "OK of an unchanged view");
        [views doShowView:nil];
        check(contains(newAlertLines(), "ALERT: Show View: View is not in a window."),
              "showing a view in no window");
        [views setObject:nil];
        [views revert:nil];
        [views ok:nil];
        [views doShowView:nil];
        check(true, "no object: nothing happens");
        // A view in a hidden window: the window flies, the view flashes.
        hidden = [[NSWindow alloc] initWithContentRect:NSMakeRect(400, 300, 200, 100)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:NO];
        [hidden setTitle:@"hidden"];
        [hidden setReleasedWhenClosed:NO];
        [views setObject:[hidden contentView]];
        [views doShowView:nil];
        check(ZNYB_WindowIsFlying(hidden), "a view in a hidden window: its window flies");
        return kNext;
    }
    if (s == 1) {
        if (ZNYB_WindowIsFlying(hidden))
            return kPoll;
        check(![hidden isVisible], "and is hidden again");
        windows = [[ZNYBWindowInspector alloc] init];
        [windows setObject:window];
        [windows revert:nil];
        check(str([[windows windowNameField] stringValue]) == str(ZNId_ToString(window)) &&
                  str([[[windows titleForm] cellAtIndex:0] stringValue]) == "win one" &&
                  str([[windows visibleField] stringValue]) == "(visible)",
              "the window's name, title and visibility");
        check([(NSCell *)[[windows backingMatrix] selectedCell] tag] == NSBackingStoreBuffered &&
                  [[windows optionFree] state] == 0 &&
                  [[windows optionHide] state] == [window hidesOnDeactivate] &&
                  [[windows optionOneShot] state] == [window isOneShot],
              "its backing and options");
        [[[windows titleForm] cellAtIndex:0] setStringValue:@"win two"];
        [[windows optionFree] setState:1];
        [[windows optionHide] setState:![window hidesOnDeactivate]];
        [[windows optionOneShot] setState:![window isOneShot]];
        BOOL hide = ![window hidesOnDeactivate], oneShot = ![window isOneShot];
        [windows ok:nil];
        check(str([window title]) == "win two" && [window isReleasedWhenClosed] &&
                  [window hidesOnDeactivate] == hide && [window isOneShot] == oneShot,
              "OK sets the title and the options");
        [window setReleasedWhenClosed:NO];
        newAlertLines();
        struct {
            NSBackingStoreType tag;
            const char *choice;
            NSBackingStoreType result;
            bool asks;
        } backings[] = {{NSBackingStoreNonretained, "alternate", NSBackingStoreBuffered, true},
                        {NSBackingStoreRetained, nullptr, NSBackingStoreRetained, false},
                        {NSBackingStoreBuffered, nullptr, NSBackingStoreBuffered, false}};
        for (auto &row : backings) {
            [windows revert:nil];
            [[windows backingMatrix] selectCellWithTag:row.tag];
            if (row.choice)
                setenv("KEL_TEST_ALERT_CHOICE", row.choice, 1);
            [windows ok:nil];
            unsetenv("KEL_TEST_ALERT_CHOICE");
            std::string alerts = newAlertLines();
            check([window backingType] == row.result &&
                      contains(alerts, "Changing backing type to non-retained") == row.asks,
                  "backing " + std::to_string(row.tag) + ": " +
                      std::to_string([window backingType]) +
                      (row.asks ? ", asked first" : ", not asked"));
        }
        [windows orderOut:nil];
        check(![window isVisible] && str([[windows visibleField] stringValue]) == "(out)",
              "order out");
        [windows orderFront:nil];
        check([window isVisible] && str([[windows visibleField] stringValue]) == "(visible)",
              "order front");
        [windows orderBack:nil];
        check([window isVisible], "order back");
        frame = [window frame];
        [windows doShowWindow:nil];
        check(ZNYB_WindowIsFlying(window), "Show flies the window");
        return kNext;
    }
    if (s == 2) {
        if (ZNYB_WindowIsFlying(window))
            return kPoll;
        check([window isVisible] && NSEqualRects([window frame], frame), "and brings it back");
        // In the inspector window, on the browser's selected view and window.
        struct {
            id object;
            const char *name;
            Class cls;
        } hosts[] = {{button, "View", [ZNYBViewInspector class]},
                     {window, "Window", [ZNYBWindowInspector class]}};
        for (auto &host : hosts) {
            ZNKelBrowser *browser = [ZNKelBrowser browseFromObject:host.object path:nil];
            [browser showInspector:nil];
            ZNYBInspectDriver *driver = [browser _inspectDriver];
            NSPopUpButton *popup = [driver popupButton];
            check([[driver inspector] isKindOfClass:host.cls] &&
                      str([popup titleOfSelectedItem]) == host.name &&
                      [[[driver box] contentView] subviews].count > 0,
                  std::string("the inspector window shows the ") + host.name +
                      " inspector: " + str([popup titleOfSelectedItem]));
            [[browser window] performClose:nil];
        }
        return kNext;
    }
    [views release];
    [windows release];
    [window release];
    [hidden release];
    return kDone;
}

// Class icons, and label rows drawn grey between two dark lines.
- (Next)iconsStep:(int)s {
    static ZNKelBrowser *browser;
    if (s == 0) {
        Class fixture = NSClassFromString(@"KelNeighborFixture");
        Class child = NSClassFromString(@"KelNeighborFixtureChild");
        NSImage *own = [fixture ybGetImage];
        check(own && str([own name]) == "KelNeighborFixture",
              "a class's own image: " + str([own name]));
        check([child ybGetImage] == own, "a subclass without one shows its superclass's");
        check(ZNCVar_Lookup(child, @"__yb__Image__", nullptr) == own, "and keeps it as its own");
        id instance = [[[child alloc] init] autorelease];
        struct {
            const char *what;
            id object;
            NSImage *image;
        } cells[] = {{"an instance", instance, own},
                     {"a class object", child, own},
                     {"an object whose classes have no image of their own",
                      [[[NSObject alloc] init] autorelease],
                      [ZNKelBrowser getImageNamed:@"NSObject"]},
                     {"nil", nil, [ZNKelBrowser getImageNamed:@"nil"]}};
        for (auto &row : cells)
            check([ZNYB_GetCellForKelBrowser(row.object, nil) getCellImage] == row.image,
                  std::string(row.what) + "'s cell image");
        check([NSObject ybGetImage] == [ZNKelBrowser getImageNamed:@"NSObject"] &&
                  [NSObject ybGetImage] != nil && [instance ybGetImage] == own,
              "the hooks themselves: the root's image is the browser's \"NSObject\"");
        NSArray *array = [NSArray arrayWithObjects:@"one", @"two", nil];
        browser = [ZNKelBrowser browseFromObject:array path:@"array contents"];
        return browser ? kNext : kDone;
    }
    check(rowsOf(browser, 0).rfind("count: 2|", 0) == 0,
          "a label row first: " + rowsOf(browser, 0));
    [[browser window] makeKeyAndOrderFront:nil];
    [[browser window] display];
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:0];
    Pixels label = onScreen(matrix, [matrix cellFrameAtRow:0 column:0]);
    Pixels plain = onScreen(matrix, [matrix cellFrameAtRow:1 column:0]);
    Shot shot = takeShot("label-rows");
    int midY = label.y + label.h / 2, right = label.x + label.w - 6;
    check(near(shot.grey(right, midY), 212, 3) && near(shot.at(right, midY, 0), 212, 3),
          "the label's band is grey halfway between light grey and white: " +
              pixel(shot, right, midY));
    check(near(shot.grey(right, label.y), 85, 3) &&
              near(shot.grey(right, label.y + label.h - 1), 85, 3),
          "between two dark lines: " + pixel(shot, right, label.y) + " " +
              pixel(shot, right, label.y + label.h - 1));
    check(!near(shot.grey(right, plain.y + plain.h / 2), 212, 3),
          "an object row is not: " + pixel(shot, right, plain.y + plain.h / 2));
    int dark = 0;
    for (int x = label.x + 2; x < label.x + label.w / 2; x++)
        dark += shot.grey(x, midY) < 140;
    check(dark > 3, "the title is drawn on the band");
    return kDone;
}

// "neighbors" as a column: the neighbours by name, nil and raising ones too.
- (Next)neighborsStep:(int)s {
    static ZNKelBrowser *browser, *loose, *fixture;
    static NSWindow *window;
    static NSView *inside;
    static id object;
    if (s == 0) {
        window = [[NSWindow alloc] initWithContentRect:NSMakeRect(50, 50, 200, 100)
                                             styleMask:NSTitledWindowMask
                                               backing:NSBackingStoreBuffered
                                                 defer:YES];
        inside = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 20, 20)] autorelease];
        [[window contentView] addSubview:inside];
        check(contains(titlesOf(inside), "|neighbors"),
              "a view offers neighbors: " + titlesOf(inside));
        check(contains(titlesOf([NSApplication class]), "|neighbors"), "so does a class object");
        browser = [ZNKelBrowser browseFromObject:inside path:@"neighbors"];
        loose = [ZNKelBrowser
            browseFromObject:[[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 5, 5)] autorelease]
                        path:@"neighbors"];
        object = [[NSClassFromString(@"KelNeighborFixture") alloc] init];
        fixture = [ZNKelBrowser browseFromObject:object path:@"neighbors"];
        return browser && loose && fixture ? kNext : kDone;
    }
    check(rowsOf(browser, 0) == "4 items|menu|next key view|superview|window",
          "a view's neighbours in name order: " + rowsOf(browser, 0));
    check([cellTitled(browser, 0, "window") object] == window &&
              [cellTitled(browser, 0, "superview") object] == [window contentView],
          "rows for the neighbour objects");
    check([cellTitled(loose, 0, "window") isKindOfClass:[ZNYBCNil class]],
          "a view without a window: a nil row");
    check(rowsOf(fixture, 0) == "2 items|buddy|raises", "the fixture's: " + rowsOf(fixture, 0));
    check([[cellTitled(fixture, 0, "raises") object] isKindOfClass:[NSException class]],
          "a raising neighbour shows its exception");
    ZNKelBrowser *broken = [ZNKelBrowser
        browseFromObject:[[[NSClassFromString(@"KelBrokenNeighborFixture") alloc] init] autorelease]
                    path:@"neighbors"];
    check(broken && rowsOf(broken, 0) == "0 items", "a list that does not parse: no rows");
    [browser setPath:@"neighbors:window/neighbors" fromColumn:0];
    check(contains(rowsOf(browser, 1), "|content view|"),
          "and on into the window's: " + rowsOf(browser, 1));
    return kDone;
}
@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("flight");
    captureAlerts("views-alerts");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    [ZNInterp setFavoriteLanguageName:@"Tcl"];
    check([ZNInterp getDefaultInterpForLanguageName:@"Tcl"] != nil, "Tcl for values");
    check(kel_fixture_kit_function(1) == 2, "the fixture framework is linked");
    KelViewsScenario *scenario = [[KelViewsScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
