// Real windows driven by events posted to the application's queue, then
// dispatched as the run loop would.
#pragma once

#import <AppKit/AppKit.h>

#include "AppKitTestDisplay.h"

// Dispatches every queued event, then lets timers run for seconds; never
// longer than two seconds more, however busy the display is.
inline void KelTest_Pump(double seconds = 0.0) {
    NSDate *until = [NSDate dateWithTimeIntervalSinceNow:seconds];
    NSDate *limit = [NSDate dateWithTimeIntervalSinceNow:seconds + 2];
    for (;;) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        NSEvent *event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                            untilDate:[NSDate dateWithTimeIntervalSinceNow:0.01]
                                               inMode:NSDefaultRunLoopMode
                                              dequeue:YES];
        if (event)
            [NSApp sendEvent:event];
        bool done =
            (!event && [until timeIntervalSinceNow] <= 0) || [limit timeIntervalSinceNow] <= 0;
        [pool release];
        if (done)
            return;
    }
}

// Pumps until the condition holds or ten seconds pass; answers the condition.
template <class F> bool KelTest_PumpUntil(F &&condition) {
    NSDate *limit = [NSDate dateWithTimeIntervalSinceNow:10];
    while (!condition()) {
        if ([limit timeIntervalSinceNow] <= 0)
            return false;
        KelTest_Pump(0.02);
    }
    return true;
}

inline void KelTest_PostKey(NSWindow *window, NSString *characters, unsigned modifiers = 0) {
    for (NSEventType type : {NSKeyDown, NSKeyUp}) {
        NSEvent *e = [NSEvent keyEventWithType:type
                                      location:NSZeroPoint
                                 modifierFlags:modifiers
                                     timestamp:0
                                  windowNumber:[window windowNumber]
                                       context:nil
                                    characters:characters
                   charactersIgnoringModifiers:characters
                                     isARepeat:NO
                                       keyCode:0];
        [NSApp postEvent:e atStart:NO];
    }
}

// Each character as its own key press, dispatched before the next.
inline void KelTest_Type(NSWindow *window, NSString *text) {
    for (NSUInteger i = 0; i < [text length]; i++) {
        KelTest_PostKey(window, [text substringWithRange:NSMakeRange(i, 1)]);
        KelTest_Pump();
    }
}

// Makes the window key in the active application and waits until the
// display agrees. A click on a window that is not key, or in an application
// that is not active, only makes it so and never reaches the view; other
// programs on the same display take the focus whenever they open a window.
inline bool KelTest_MakeKey(NSWindow *window) {
    return KelTest_PumpUntil([&] {
        if ([window isKeyWindow] && [NSApp isActive])
            return true;
        [NSApp activateIgnoringOtherApps:YES];
        [window makeKeyAndOrderFront:nil];
        return false;
    });
}

inline void KelTest_Click(NSWindow *window, NSPoint where, int clicks = 1) {
    for (int n = 1; n <= clicks; n++)
        for (NSEventType type : {NSLeftMouseDown, NSLeftMouseUp}) {
            if (type == NSLeftMouseDown)
                KelTest_MakeKey(window);
            NSEvent *e = [NSEvent mouseEventWithType:type
                                            location:where
                                       modifierFlags:0
                                           timestamp:0
                                        windowNumber:[window windowNumber]
                                             context:nil
                                         eventNumber:0
                                          clickCount:n
                                            pressure:1];
            [NSApp postEvent:e atStart:NO];
        }
    KelTest_Pump();
}

inline void KelTest_ClickView(NSView *view) {
    NSRect bounds = [view bounds];
    NSPoint centre = NSMakePoint(NSMidX(bounds), NSMidY(bounds));
    KelTest_Click([view window], [view convertPoint:centre toView:nil]);
}

// The shared application, launched, on the test run's display. Launching
// registers the application under its process name with the user's name
// server; processes of one test executable running at once would find the
// name taken and contact each other, and the one contacted could block for
// ever accepting a connection already gone. Each process takes a name of
// its own first.
inline bool KelTest_HaveLaunchedApplication() {
    static bool launched = false;
    if (!KelTest_HaveApplication())
        return false;
    if (!launched) {
        launched = true;
        NSProcessInfo *process = [NSProcessInfo processInfo];
        [process setProcessName:[NSString stringWithFormat:@"%@-%d", [process processName],
                                                           [process processIdentifier]]];
        [NSApp finishLaunching];
    }
    return true;
}
