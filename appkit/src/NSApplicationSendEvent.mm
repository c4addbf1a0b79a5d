// The replacement of -[NSApplication sendEvent:]: an exception raised while
// an event is handled is logged and shown instead of being lost, and a
// button's release that reached the queue ahead of its press follows it.
#include "KelAppKitPrivate.h"

#import <AppKit/AppKitExceptions.h>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

#include <cstring>

IMP ZNEx_NSApplication_i__sendEvent_ = nullptr;

namespace {
typedef void (*SendEventIMP)(id, SEL, id);

bool isAbortException(NSString *name) {
    return [name isEqualToString:NSAbortModalException] ||
           [name isEqualToString:NSAbortPrintingException];
}

// Button events in the order the X backend queues them.  It can queue a
// window's first press behind the events that came after it, when it reads
// them in one batch (a busy machine, no window manager): its release, or a
// whole second click, then goes first.  The view under such a press would
// track the mouse until a release that went by already, taking no other
// input meanwhile.  Events the program makes itself (no server time) are
// left as they come.
NSEventMask pressMask(NSEventType releaseType) {
    switch (releaseType) {
    case NSLeftMouseUp: return NSLeftMouseDownMask;
    case NSRightMouseUp: return NSRightMouseDownMask;
    case NSOtherMouseUp: return NSOtherMouseDownMask;
    default: return 0;
    }
}

bool isPress(NSEventType type) {
    return type == NSLeftMouseDown || type == NSRightMouseDown || type == NSOtherMouseDown;
}

// The press of the click that `release` ends, when it waits in the queue
// behind it; else nil.
NSEvent *pressBehind(NSApplication *app, NSEvent *release) {
    NSEventMask mask = pressMask([release type]);
    if (!mask || [release timestamp] <= 0)
        return nil;
    NSDate *now = [NSDate distantPast];
    NSEvent *press = [app nextEventMatchingMask:mask
                                      untilDate:now
                                         inMode:NSEventTrackingRunLoopMode
                                        dequeue:NO];
    if (!press || [press windowNumber] != [release windowNumber] ||
        [press timestamp] > [release timestamp] || [press clickCount] != [release clickCount] ||
        [press buttonNumber] != [release buttonNumber])
        return nil;
    return [app nextEventMatchingMask:mask
                            untilDate:now
                               inMode:NSEventTrackingRunLoopMode
                              dequeue:YES];
}

// The server time of the latest button event handled: a press from before
// it whose release went by already is dropped.  A minute bounds the gap, so
// that the server's clock wrapping around drops nothing.
NSTimeInterval latestButtonTime = 0;
const NSTimeInterval kStaleLimit = 60;

bool isStalePress(NSEvent *event) {
    NSTimeInterval t = [event timestamp];
    return isPress([event type]) && t > 0 && t < latestButtonTime &&
           latestButtonTime - t < kStaleLimit;
}

// `event`, or the press to handle in its place (its release back at the
// head of the queue), or nil when it is to be dropped.
NSEvent *inButtonOrder(NSApplication *app, NSEvent *event) {
    if (!event)
        return event;
    if (isStalePress(event))
        return nil;
    if (NSEvent *press = pressBehind(app, event)) {
        [app postEvent:event atStart:YES];
        event = press;
    }
    NSEventType type = [event type];
    if ((isPress(type) || pressMask(type)) && [event timestamp] > latestButtonTime)
        latestButtonTime = [event timestamp];
    return event;
}

void NSApplication_i__sendEvent_(id self, SEL _cmd, id event) {
    ZNAssert(ZNEx_NSApplication_i__sendEvent_ != nullptr);
    event = inButtonOrder(self, event);
    if (!event)
        return;
    SendEventIMP saved = reinterpret_cast<SendEventIMP>(
        reinterpret_cast<void (*)(void)>(ZNEx_NSApplication_i__sendEvent_));
    if (!saved)
        return;
    if (!ZNOpt_CatchExceptionsInSendEvent) {
        saved(self, _cmd, event);
        return;
    }
    id raised = ZNGuard([&] { saved(self, _cmd, event); });
    if (!raised)
        return;
    bool isException = [raised isKindOfClass:[NSException class]];
    NSString *name = isException ? [raised name] : NSStringFromClass([raised class]);
    NSString *reason = isException ? [raised reason] : [raised description];
    ZNLog("%s: %s", [[name description] UTF8String], [[reason description] UTF8String]);
    if (isAbortException(name))
        ZNException_Reraise(raised);
    KelAppKit_Alert([[name description] UTF8String], [[reason description] UTF8String]);
}
} // namespace

// The platform's own class: the first class under NSResponder, seen from
// whatever answers +class for NSApplication (a posing class included).
Class KelAppKit_PlatformApplicationClass(void) {
    for (Class c = [NSApplication class]; c; c = class_getSuperclass(c)) {
        Class super = class_getSuperclass(c);
        if (strcmp(super ? class_getName(super) : "Nil", "NSResponder") == 0)
            return c;
    }
    return Nil;
}

@implementation NSApplication (ZNSendEvent)

+ (void)znloaded {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    unsigned char savedCheck = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    Class platform = KelAppKit_PlatformApplicationClass();
    ZNAssert(platform != Nil);
    Method method = platform ? class_getInstanceMethod(platform, @selector(sendEvent:)) : nullptr;
    ZNAssert(method != nullptr);
    if (method) {
        ZNEx_NSApplication_i__sendEvent_ = method_getImplementation(method);
        const ZNMethodTableEntry table[] = {
            {"-sendEvent:", "v@:@",
             reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(NSApplication_i__sendEvent_)),
             "", nullptr},
            {nullptr, nullptr, nullptr, nullptr, nullptr},
        };
        ZNCategory_AddTable(platform, table);
    }
    ZNOpt_CheckMethodDescription = savedCheck;
}

@end
