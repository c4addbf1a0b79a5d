// One graphical scenario per process, chosen by the environment variable
// KEL_GUI_MODE; the process prints what it saw and ends by exit, 0 when the
// scenario held.  A plain word on the command line would be taken as a file
// to open, so modes never come as arguments.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNOptions.h>

#include "GuiScenario.h"
#include "HangReport.h"

#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace KelGui;

namespace {
std::string menuTitles(NSMenu *menu) {
    std::string text;
    for (NSInteger i = 0; i < [menu numberOfItems]; i++) {
        if (i)
            text += "|";
        text += [[[menu itemAtIndex:i] title] UTF8String];
    }
    return text;
}

NSMenu *menuFromList(const char *list) {
    NSMenu *menu = [[[NSMenu alloc] initWithTitle:@"ZNApplication"] autorelease];
    NSArray *titles = [[NSString stringWithUTF8String:list] componentsSeparatedByString:@","];
    for (NSUInteger i = 0; i < [titles count]; i++) {
        NSString *title = [titles objectAtIndex:i];
        if ([title length] == 0)
            continue;
        // "Tools+" is a Tools item with a submenu.
        BOOL submenu = [title hasSuffix:@"+"];
        if (submenu)
            title = [title substringToIndex:[title length] - 1];
        NSMenuItem *item = (NSMenuItem *)[menu addItemWithTitle:title
                                                         action:NULL
                                                  keyEquivalent:@""];
        if (submenu) {
            NSMenu *sub = [[[NSMenu alloc] initWithTitle:title] autorelease];
            [sub addItemWithTitle:@"Existing" action:NULL keyEquivalent:@""];
            [menu setSubmenu:sub forItem:item];
        }
    }
    return menu;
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
} // namespace

// The target of the button: every click raises.
@interface KelRaiser : NSObject {
  @public
    int clicks;
}
- (void)boom:(id)sender;
@end

@implementation KelRaiser
- (void)boom:(id)sender {
    (void)sender;
    clicks++;
    [NSException raise:NSGenericException format:@"boom %d", clicks];
}
@end

@interface KelScenario : NSObject {
  @public
    NSWindow *window;
    NSButton *button;
    KelRaiser *raiser;
}
- (void)schedule:(SEL)step delay:(double)delay;
@end

@implementation KelScenario

- (void)schedule:(SEL)step delay:(double)delay {
    after(self, step, delay);
}

// ---- the application's main function ----
- (void)mainRan {
    check(NSApp != nil, "NSApplicationMain made the application");
    check(ZNKelSys_AppVariable() == &NSApp, "the application variable is NSApp's address");
    check([NSApp isRunning], "the application runs");
    finish();
}

// ---- the system's menu in the main menu ----
// Checked once the application has finished launching, which runs timers.
- (void)didFinishLaunching:(NSNotification *)note {
    (void)note;
    [self schedule:@selector(menuChecked) delay:0];
}

- (void)menuChecked {
    NSMenu *mainMenu = [NSApp mainMenu];
    printf("MENU: %s\n", menuTitles(mainMenu).c_str());
    NSInteger tools = [mainMenu indexOfItemWithTitle:@"Tools"];
    if (tools >= 0 && [[mainMenu itemAtIndex:tools] hasSubmenu])
        printf("TOOLS: %s\n", menuTitles([[mainMenu itemAtIndex:tools] submenu]).c_str());
    [NSApp initVantorStuff];
    [NSApplication initVantorStuff];
    printf("AGAIN: %s\n", menuTitles([NSApp mainMenu]).c_str());
    if (getenv("KEL_GUI_SHOT")) {
        [[mainMenu window] display];
        [[mainMenu window] flushWindow];
        [self schedule:@selector(screenshot) delay:0];
        return;
    }
    finish();
}

// The screen as a file; taken again until the menu has reached the server.
- (void)screenshot {
    static int tries = 0;
    std::string shot = getenv("KEL_GUI_SHOT");
    std::string command =
        "xwd -root -silent | convert xwd:- " + shot + " && convert " + shot + " -trim info:- 2>&1";
    std::string info = run(command);
    bool blank = info.find(" 1x1 ") != std::string::npos || info.find("PNG") == std::string::npos;
    if (blank && ++tries < 50) {
        [self schedule:_cmd delay:0.1];
        return;
    }
    printf("%s", info.c_str());
    check(!blank, "the screenshot shows the menu");
    finish();
}

// ---- an exception in an action ----
- (void)openWindow {
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 200, 100)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:NO];
    button = [[NSButton alloc] initWithFrame:NSMakeRect(20, 20, 120, 40)];
    [button setTitle:@"Boom"];
    raiser = [[KelRaiser alloc] init];
    [button setTarget:raiser];
    [button setAction:@selector(boom:)];
    [[window contentView] addSubview:button];
    [window makeKeyAndOrderFront:nil];
}

- (void)click {
    NSPoint where = NSMakePoint(80, 40);
    [NSApp postEvent:mouseEvent(NSLeftMouseDown, window, where) atStart:NO];
    [NSApp postEvent:mouseEvent(NSLeftMouseUp, window, where) atStart:NO];
}

// Waits for the posted clicks without depending on how long they take.
- (bool)waitForClicks:(int)count again:(SEL)step {
    static int tries = 0;
    if (raiser->clicks >= count || ++tries > 400)
        return false;
    [self schedule:step delay:0.05];
    return true;
}

- (void)clickAgain {
    if ([self waitForClicks:1 again:_cmd])
        return;
    printf("after one click: %d\n", raiser->clicks);
    fflush(stdout);
    [self click];
    [self schedule:@selector(clicked) delay:0.05];
}

- (void)clicked {
    if ([self waitForClicks:2 again:_cmd])
        return;
    check(raiser->clicks == 2, "both clicks reached the action");
    check([NSApp isRunning], "the application still runs");
    // The platform's own sendEvent: stays callable.
    IMP current = method_getImplementation(
        class_getInstanceMethod([NSApplication class], @selector(sendEvent:)));
    check(ZNEx_NSApplication_i__sendEvent_ != nullptr &&
              current != ZNEx_NSApplication_i__sendEvent_,
          "sendEvent: is replaced, the old one kept");
    NSEvent *other = [NSEvent otherEventWithType:NSApplicationDefined
                                        location:NSZeroPoint
                                   modifierFlags:0
                                       timestamp:0
                                    windowNumber:0
                                         context:nil
                                         subtype:0
                                           data1:0
                                           data2:0];
    typedef void (*Send)(id, SEL, id);
    reinterpret_cast<Send>(reinterpret_cast<void (*)(void)>(ZNEx_NSApplication_i__sendEvent_))(
        NSApp, @selector(sendEvent:), other);
    check(true, "the old sendEvent: was called");
    finish();
}

// Clicks only once the application has launched and the window is on
// screen: events posted earlier could be taken by the launch itself.
- (void)launchedForClicks:(NSNotification *)note {
    (void)note;
    [self schedule:@selector(startClicking) delay:0];
}

- (void)startClicking {
    [self openWindow];
    [self schedule:@selector(firstClick) delay:0.05];
}

- (void)firstClick {
    printf("window visible: %d\n", [window isVisible] ? 1 : 0);
    fflush(stdout);
    [self click];
    [self schedule:@selector(clickAgain) delay:0.05];
}

// ---- KelAppKit_Run ----
- (void)runChecked {
    NSMutableArray *titles = [NSMutableArray array];
    NSArray *windows = [NSApp windows];
    for (NSUInteger i = 0; i < [windows count]; i++)
        if ([[[windows objectAtIndex:i] title] hasPrefix:@"fixture"])
            [titles addObject:[[windows objectAtIndex:i] title]];
    printf("APP: %s WINDOWS: %s\n", class_getName(object_getClass(NSApp)),
           [[titles componentsJoinedByString:@","] UTF8String]);
    finish();
}

@end

namespace {
NSString *envString(const char *name) {
    const char *value = getenv(name);
    return value && *value ? [NSString stringWithUTF8String:value] : nil;
}

// KelAppKit_Run with the names of the environment; an exception is printed.
int runApplication(KelScenario *scenario) {
    NSString *nib = envString("KEL_GUI_NIB");
    NSString *cls = envString("KEL_GUI_CLASS");
    if (getenv("KEL_GUI_EXISTING"))
        [NSApplication sharedApplication];
    [scenario schedule:@selector(runChecked) delay:0.2];
    id raised = ZNGuard([&] { KelAppKit_Run(nib, cls); });
    if (raised) {
        printf("RAISED: %s: %s\n", [[raised name] UTF8String], [[raised reason] UTF8String]);
        return 0;
    }
    printf("RETURNED\n");
    return 0;
}
} // namespace

int main(int argc, const char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelTest_ReportHangAfter(45);
    start("main");
    KelScenario *scenario = [[KelScenario alloc] init];

    if (strcmp(mode, "main") == 0) {
        [scenario schedule:@selector(mainRan) delay:0];
        return ZNVantorApplicationMain(argc, argv);
    }
    if (strcmp(mode, "run") == 0)
        return runApplication(scenario);

    KelAppKit_Init();
    [ZNApplication sharedApplication];
    if (strcmp(mode, "menu") == 0) {
        const char *list = getenv("KEL_GUI_MENU");
        [NSApp setMainMenu:menuFromList(list ? list : "")];
        [[NSNotificationCenter defaultCenter]
            addObserver:scenario
               selector:@selector(didFinishLaunching:)
                   name:NSApplicationDidFinishLaunchingNotification
                 object:nil];
    } else if (strcmp(mode, "raise") == 0) {
        [[NSNotificationCenter defaultCenter]
            addObserver:scenario
               selector:@selector(launchedForClicks:)
                   name:NSApplicationDidFinishLaunchingNotification
                 object:nil];
    } else {
        fprintf(stderr, "unknown mode %s\n", mode);
        return 2;
    }
    [NSApp run];
    [pool release];
    return 0;
}
