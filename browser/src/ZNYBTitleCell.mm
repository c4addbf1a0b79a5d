// The cell of a column's title, cut at its end with an ellipsis.
#import "ZNYBTitleCell.h"

namespace {
NSString *const kEllipsis = @"\u2026";
}

@implementation ZNYBTitleCell

- (id)initTextCell:(NSString *)text {
    if ((self = [super initTextCell:text]))
        [self setLineBreakMode:NSLineBreakByTruncatingTail];
    return self;
}

- (NSDictionary *)_titleAttributes {
    NSMutableParagraphStyle *style = [[[NSMutableParagraphStyle alloc] init] autorelease];
    [style setAlignment:[self alignment]];
    return
        [NSDictionary dictionaryWithObjectsAndKeys:[self font], NSFontAttributeName,
                                                   [self textColor], NSForegroundColorAttributeName,
                                                   style, NSParagraphStyleAttributeName, nil];
}

- (NSString *)shownTitleForWidth:(float)width {
    NSString *title = [self stringValue];
    NSDictionary *attributes = [self _titleAttributes];
    if ([title sizeWithAttributes:attributes].width <= width)
        return title;
    // The longest start that fits with the ellipsis (widths grow with the length).
    NSUInteger low = 0, high = [title length];
    while (low < high) {
        NSUInteger middle = (low + high + 1) / 2;
        NSString *cut = [[title substringToIndex:middle] stringByAppendingString:kEllipsis];
        if ([cut sizeWithAttributes:attributes].width <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return [[title substringToIndex:low] stringByAppendingString:kEllipsis];
}

- (void)drawInteriorWithFrame:(NSRect)frame inView:(NSView *)view {
    NSRect inner = NSInsetRect([self titleRectForBounds:frame], 2, 0);
    NSString *shown = [self shownTitleForWidth:NSWidth(inner)];
    if ([shown isEqualToString:[self stringValue]] || [self isHighlighted]) {
        [super drawInteriorWithFrame:frame inView:view];
        return;
    }
    NSDictionary *attributes = [self _titleAttributes];
    float height = [shown sizeWithAttributes:attributes].height;
    inner.origin.y += (NSHeight(inner) - height) / 2;
    inner.size.height = height;
    [shown drawInRect:inner withAttributes:attributes];
}

@end
