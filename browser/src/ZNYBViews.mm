// "views" rows and the flashing of a view.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBViews.h>

#include <KelCore/ZNId.h>

#include <unistd.h>

namespace {
NSString *nameOf(id object) {
    if ([object respondsToSelector:@selector(ybGetName)])
        return [object performSelector:@selector(ybGetName)];
    return ZNId_ToString(object);
}

void flush(NSView *view) {
    [[view window] flushWindow];
    [[NSGraphicsContext currentContext] flushGraphics];
}
} // namespace

@implementation ZNYBCCViewSubviews
- (NSString *)stringValue {
    return @"views";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    NSView *view = [parent object];
    if (![view isKindOfClass:[NSView class]])
        return;
    ZNKelBrowser *browser = [parent browser];
    NSView *superview = [view superview];
    ZNYBCell *first = nil;
    if (superview) {
        first = ZNYB_GetCellForKelBrowser(superview, browser);
        [first setStringValue:[NSString stringWithFormat:@"super (%@)", nameOf(superview)]];
    } else {
        first = [[[ZNYBCNil allocWithZone:[parent zone]] init] autorelease];
        [first setBrowser:browser];
        [first setStringValue:@"super (nil)"];
    }
    [rows addObject:first];
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++) {
        id sub = [subviews objectAtIndex:i];
        ZNYBCell *cell = ZNYB_GetCellForKelBrowser(sub, browser);
        [cell setStringValue:[NSString stringWithFormat:@"sub %d (%@)", (int)i, nameOf(sub)]];
        [rows addObject:cell];
    }
}
@end

@implementation NSView (YBStuff)
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    [categories
        insertObject:[[[ZNYBCCViewSubviews allocWithZone:[categories zone]] init] autorelease]
             atIndex:0];
    return nil;
}
@end

@implementation NSView (ZNYBShowMe)
// Drawn straight into the window's buffer; the view's own drawing is put
// back at the end.  Only a view in a visible window can be seen.
- (void)showMe {
    if (![[self window] isVisible] || [self isHiddenOrHasHiddenAncestor])
        return;
    NSRect bounds = [self bounds];
    [self lockFocus];
    for (int i = 0; i < 6; i++) {
        [[NSColor colorWithCalibratedWhite:(CGFloat)(i % 2) alpha:1] set];
        NSRectFill(bounds);
        flush(self);
        usleep(60000);
    }
    [[NSColor darkGrayColor] set];
    NSFrameRectWithWidth(bounds, 2);
    NSBezierPath *cross = [NSBezierPath bezierPath];
    [cross setLineWidth:3];
    [cross moveToPoint:NSMakePoint(NSMinX(bounds), NSMinY(bounds))];
    [cross lineToPoint:NSMakePoint(NSMaxX(bounds), NSMaxY(bounds))];
    [cross moveToPoint:NSMakePoint(NSMinX(bounds), NSMaxY(bounds))];
    [cross lineToPoint:NSMakePoint(NSMaxX(bounds), NSMinY(bounds))];
    [cross stroke];
    flush(self);
    [self unlockFocus];
    usleep(1000000);
    [self setNeedsDisplay:YES];
    [self displayIfNeeded];
    [[self window] flushWindow];
}
@end
