// Flashing a view: drawn straight into its window from run-loop steps, the
// view's own drawing put back between flashes and at the end.  GNUstep has
// no transient drawing layer, and the main thread never sleeps.
#import <KelBrowser/ZNYBViews.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {
const int kFlashes = 12; // stages 0-11: the view, then black or white
const int kCross = 12;

NSMutableArray *running() {
    static NSMutableArray *flashes = [[NSMutableArray alloc] init];
    return flashes;
}

NSArray *stepModes() {
    static NSArray *modes =
        [[NSArray alloc] initWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                         NSEventTrackingRunLoopMode, nil];
    return modes;
}

bool showing(NSView *view) {
    NSWindow *window = [view window];
    return window && [window isVisible] && ![view isHiddenOrHasHiddenAncestor];
}

// With the view's focus locked: the server has the drawing on the screen.
void flushAndWait(NSView *view) {
    [[view window] flushWindow];
    [[NSGraphicsContext currentContext] flushGraphics];
    PSWait();
}

void displayAndWait(NSView *view) {
    [view setNeedsDisplay:YES];
    [view displayIfNeeded];
    [view lockFocus];
    flushAndWait(view);
    [view unlockFocus];
}
} // namespace

@interface ZNYBFlash : NSObject {
  @public
    NSView *_view;
    int _stage; // the next stage to draw
    int _shown; // the stage on the screen
}
@end

@implementation ZNYBFlash
- (void)next:(NSTimeInterval)delay {
    [self performSelector:@selector(step) withObject:nil afterDelay:delay inModes:stepModes()];
}

- (void)restore {
    if (showing(_view))
        displayAndWait(_view);
}

- (void)finish {
    _shown = -1;
    [self restore];
    [running() removeObjectIdenticalTo:self];
}

- (void)drawStage {
    NSRect bounds = [_view bounds];
    [_view lockFocus];
    if (_stage < kFlashes) {
        [[NSColor colorWithCalibratedWhite:(CGFloat)((_stage / 2) % 2) alpha:1] set];
        NSRectFill(bounds);
    } else {
        [[NSColor darkGrayColor] set];
        NSFrameRectWithWidth(bounds, 2);
        NSBezierPath *cross = [NSBezierPath bezierPath];
        [cross setLineWidth:3];
        [cross moveToPoint:NSMakePoint(NSMinX(bounds), NSMinY(bounds))];
        [cross lineToPoint:NSMakePoint(NSMaxX(bounds), NSMaxY(bounds))];
        [cross moveToPoint:NSMakePoint(NSMinX(bounds), NSMaxY(bounds))];
        [cross lineToPoint:NSMakePoint(NSMaxX(bounds), NSMinY(bounds))];
        [cross stroke];
    }
    flushAndWait(_view);
    [_view unlockFocus];
}

- (void)drawStep {
    if (_stage % 2 == 0)
        [self restore];
    if (_stage % 2 == 1 || _stage == kCross)
        [self drawStage];
}

// Even stages show the view as it is, odd ones fill it; the cross follows
// the view's own drawing and stays for a second.
- (void)step {
    if (_stage > kCross || !showing(_view)) {
        [self finish];
        return;
    }
    ZNYBFlash *me = self;
    id raised = ZNGuard([me] { [me drawStep]; });
    if (raised) {
        ZNLog("showMe: %s", [[raised description] UTF8String]);
        [self finish];
        return;
    }
    NSTimeInterval delay = _stage == kCross ? 1.0 : _stage % 2 == 0 ? 0.04 : 0.02;
    _shown = _stage++;
    [self next:delay];
}

- (void)dealloc {
    [_view release];
    [super dealloc];
}
@end

int ZNYB_ViewFlashStage(NSView *view) {
    NSArray *flashes = running();
    for (NSUInteger i = 0; i < [flashes count]; i++) {
        ZNYBFlash *flash = [flashes objectAtIndex:i];
        if (flash->_view == view)
            return flash->_shown;
    }
    return -1;
}

@implementation NSView (ZNYBShowMe)
- (void)showMe {
    if (!showing(self) || ZNYB_ViewFlashStage(self) >= 0)
        return;
    ZNYBFlash *flash = [[[ZNYBFlash alloc] init] autorelease];
    flash->_view = [self retain];
    flash->_shown = 0;
    [running() addObject:flash];
    [flash step];
}
@end
