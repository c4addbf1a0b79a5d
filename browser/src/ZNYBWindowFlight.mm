// Flying a window to the middle of the screen and back, one move per tick
// of a run-loop timer, so the application keeps running meanwhile.
#import <KelBrowser/ZNYBViews.h>

#include <KelAppKit/KelAppKitChoice.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNException.h>

#include <cmath>
#include <initializer_list>

namespace {
const NSTimeInterval kTick = 0.02;
const double kRadius = 40;
const double kTwoTurns = 12.5663704, kAngleStep = 0.31415926;

NSMutableArray *flying() {
    static NSMutableArray *flights = [[NSMutableArray alloc] init];
    return flights;
}

NSString *reasonOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}

NSPoint between(NSPoint from, NSPoint to, double part) {
    return NSMakePoint(from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part);
}
} // namespace

// The stages: out (moves 1 to k-1 towards the top of the circle, only for
// a visible window), circle (the window brought front first), back (moves
// 1 to k, the message sent first), then the frame and visibility restored.
@interface ZNYBFlight : NSObject {
  @public
    NSWindow *_window;
    id _delegate, _target, _argument;
    SEL _selector;
    NSRect _frame;
    BOOL _wasVisible;
    NSPoint _centre, _top;
    int _steps; // k
    int _stage; // 0 out, 1 circle, 2 back
    int _index;
    NSTimer *_timer;
}
@end

@implementation ZNYBFlight
- (void)start {
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(windowWillClose:)
                                                 name:NSWindowWillCloseNotification
                                               object:_window];
    _timer = [[NSTimer timerWithTimeInterval:kTick
                                      target:self
                                    selector:@selector(tick:)
                                    userInfo:nil
                                     repeats:YES] retain];
    NSRunLoop *loop = [NSRunLoop currentRunLoop];
    for (NSString *mode :
         {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
        [loop addTimer:_timer forMode:mode];
    _stage = _wasVisible ? 0 : 1;
    _index = _stage == 0 ? 1 : 0;
}

// Ends the flight; the frame and delegate always come back, the window is
// ordered out only when it was hidden and is still open.
- (void)endClosed:(BOOL)closed {
    [[self retain] autorelease];
    [_timer invalidate];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [_window setDelegate:_delegate];
    [_window setFrame:_frame display:!closed];
    if (!_wasVisible && !closed)
        [_window orderOut:nil];
    [flying() removeObjectIdenticalTo:self];
}

// The delegate was set aside; it still learns that its window closes.
- (void)windowWillClose:(NSNotification *)note {
    [self endClosed:YES];
    if ([_delegate respondsToSelector:@selector(windowWillClose:)])
        [_delegate windowWillClose:note];
}

- (BOOL)bringFront {
    NSWindow *shown = _window;
    id raised = ZNGuard([shown] { [shown orderFront:nil]; });
    if (!raised)
        return YES;
    KelAppKit_Alert("", [reasonOf(raised) UTF8String]);
    [self endClosed:NO];
    return NO;
}

- (void)send {
    id target = _target, argument = _argument;
    SEL selector = _selector;
    id raised = ZNGuard([=] { [target performSelector:selector withObject:argument]; });
    if (raised)
        KelAppKit_Alert("", [reasonOf(raised) UTF8String]);
}

- (void)tick:(NSTimer *)timer {
    (void)timer;
    if (_stage == 0) {
        if (_index < _steps) {
            [_window setFrameOrigin:between(_frame.origin, _top, (double)_index++ / _steps)];
            return;
        }
        _stage = 1;
        _index = 0;
    }
    if (_stage == 1) {
        if (_index == 0 && ![self bringFront])
            return;
        double angle = _index * kAngleStep;
        if (angle < kTwoTurns) {
            _index++;
            [_window setFrameOrigin:NSMakePoint(_centre.x + kRadius * sin(angle),
                                                _centre.y + kRadius * cos(angle))];
            return;
        }
        [self send];
        if (![flying() containsObject:self]) // the message closed the window
            return;
        _stage = 2;
        _index = 1;
    }
    if (_index <= _steps) {
        [_window setFrameOrigin:between(_top, _frame.origin, (double)_index++ / _steps)];
        return;
    }
    [self endClosed:NO];
}

- (void)dealloc {
    [_timer release];
    [_window release];
    [_delegate release];
    [_target release];
    [_argument release];
    [super dealloc];
}
@end

BOOL ZNYB_WindowIsFlying(NSWindow *window) {
    NSArray *flights = flying();
    for (NSUInteger i = 0; i < [flights count]; i++)
        if (((ZNYBFlight *)[flights objectAtIndex:i])->_window == window)
            return YES;
    return NO;
}

@implementation NSWindow (ZNYBShowAndSend)
- (void)doShowAndSend:(SEL)selector to:(id)target with:(id)argument {
    if (ZNYB_WindowIsFlying(self))
        return;
    if (![self isVisible] && [[self title] length] == 0 &&
        KelAppKit_Choose("", "Untitled window.  It might not be safe to show it.  Really show it?",
                         "Show It!", "No", nullptr) != KelAppKitChoiceDefault)
        return;
    ZNYBFlight *flight = [[[ZNYBFlight alloc] init] autorelease];
    flight->_window = [self retain];
    flight->_delegate = [[self delegate] retain];
    flight->_target = [target retain];
    flight->_argument = [argument retain];
    flight->_selector = selector;
    flight->_frame = [self frame];
    flight->_wasVisible = [self isVisible];
    NSRect screen = [[NSScreen mainScreen] frame];
    NSRect f = flight->_frame;
    flight->_centre =
        NSMakePoint((NSWidth(screen) - NSWidth(f)) / 2, (NSHeight(screen) - NSHeight(f)) / 2);
    flight->_top = NSMakePoint(flight->_centre.x, flight->_centre.y + kRadius);
    double d = hypot(flight->_top.x - NSMinX(f), flight->_top.y - NSMinY(f));
    flight->_steps = (int)(d / 20);
    [self setDelegate:nil];
    [flying() addObject:flight];
    [flight start];
}
@end
