// The control above a column: the drag button with the parent cell's icon,
// the parent's name, the category popup and the filter field.

#import <KelBrowser/KelBrowser.h>

#import "ZNYBTitleCell.h"

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNValue.h>

namespace {
const float kControlHeight = 113.0f;
}

@implementation ZNYBColumnControl

+ (float)height {
    return kControlHeight;
}

- (void)_init {
    NSZone *zone = [self zone];
    float w = NSWidth([self bounds]);
    [self setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [self setAutoresizesSubviews:YES];

    _filter = [[[ZNYBFilter allocWithZone:zone] initWithFrame:NSMakeRect(0, 0, w, 18)] autorelease];
    [_filter setAutoresizingMask:NSViewWidthSizable];
    [self addSubview:_filter];

    _popupButton = [[[NSPopUpButton allocWithZone:zone] initWithFrame:NSMakeRect(0, 19, w, 20)
                                                            pullsDown:NO] autorelease];
    [_popupButton setAutoresizingMask:NSViewWidthSizable];
    [_popupButton setToolTip:@"Select category"];
    [self addSubview:_popupButton];

    _textField =
        [[[NSTextField allocWithZone:zone] initWithFrame:NSMakeRect(0, 40, w, 18)] autorelease];
    [_textField setCell:[[[ZNYBTitleCell alloc] initTextCell:@""] autorelease]];
    [_textField setTextColor:[NSColor blackColor]];
    [_textField setBackgroundColor:[NSColor lightGrayColor]];
    [_textField setDrawsBackground:YES];
    [_textField setBordered:NO];
    [_textField setBezeled:NO];
    [_textField setEditable:NO];
    [_textField setSelectable:YES];
    [_textField setAlignment:NSCenterTextAlignment];
    [_textField setAutoresizingMask:NSViewWidthSizable];
    [self addSubview:_textField];

    _imageButton =
        [[[_ZNDragButton allocWithZone:zone] initWithFrame:NSMakeRect(0, 58, w, 52)] autorelease];
    [_imageButton setToolTip:@"Drag me"];
    // The browser's title area may be lower than the control asks for.
    [_imageButton setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [self addSubview:_imageButton];
}

- (id)initWithFrame:(NSRect)frame {
    if ((self = [super initWithFrame:frame]))
        [self _init];
    return self;
}

- (NSString *)title {
    return [_popupButton titleOfSelectedItem];
}
- (int)tag {
    return _tag;
}
- (void)setTag:(int)tag {
    _tag = tag;
    [_popupButton setTag:tag];
}
- (NSPopUpButton *)popupButton {
    return _popupButton;
}
- (NSTextField *)textField {
    return _textField;
}

- (void)setBadFilter:(BOOL)flag {
    [_textField setDrawsBackground:flag];
    [_textField setBackgroundColor:flag ? [NSColor redColor] : [NSColor whiteColor]];
    [self setNeedsDisplay:YES];
}
- (BOOL)isBadFilter {
    return [_textField drawsBackground];
}
- (id)imageButton {
    return _imageButton;
}
- (ZNYBFilter *)instantFilter {
    return _filter;
}

- (void)loadForCell:(ZNYBCell *)cell {
    NSString *name = [cell getCellName];
    [_textField setStringValue:name ? name : @""];
    [_imageButton setDelegate:cell];
    [_imageButton setImage:[cell getCellImage]];
}

- (void)drawRect:(NSRect)rect {
    [[NSColor lightGrayColor] set];
    NSRectFill(rect);
}

@end

@implementation ZNYBFilter

- (NSRect)_fieldFrame {
    NSRect field = NSInsetRect([self bounds], 6, 1);
    field.origin.x += NSHeight(field);
    field.size.width -= NSHeight(field);
    return field;
}

- (id)initWithFrame:(NSRect)frame {
    if (!(self = [super initWithFrame:frame]))
        return nil;
    NSZone *zone = [self zone];
    [self setAutoresizesSubviews:YES];
    NSRect field = [self _fieldFrame];
    _textField = [[[NSTextField allocWithZone:zone] initWithFrame:field] autorelease];
    [_textField setBordered:NO];
    [_textField setBezeled:NO];
    [_textField setTarget:self];
    [_textField setAction:@selector(_doEnterText:)];
    [_textField setAutoresizingMask:NSViewWidthSizable];
    [_textField setAlignment:NSCenterTextAlignment];
    [[_textField cell] setScrollable:YES];
    [_textField setToolTip:@"Filter"];
    [_textField setDelegate:(id)self];
    [[_textField cell] setShowsFirstResponder:NO];
    [self addSubview:_textField];

    NSRect inner = NSInsetRect(field, 2, 1);
    NSButton *clear = [[[NSButton allocWithZone:zone]
        initWithFrame:NSMakeRect(1, NSMinY(inner), NSHeight(inner), NSHeight(inner))] autorelease];
    [clear setBordered:YES];
    [clear setEnabled:YES];
    [clear setTitle:@"c"];
    [clear setTarget:self];
    [clear setAction:@selector(_doClearText:)];
    [clear setToolTip:@"Clear Filter and Reload"];
    [clear setAutoresizingMask:NSViewMaxXMargin];
    [self addSubview:clear];
    return self;
}

- (void)_doEnterText:(id)sender {
    (void)sender;
    [NSApp sendAction:_action to:_target from:self];
}

- (void)_doClearText:(id)sender {
    [_textField setStringValue:@""];
    [_textField selectText:self];
    [self _doEnterText:sender];
}

- (void)setTarget:(id)target {
    _target = target;
}
- (id)target {
    return _target;
}
- (void)setAction:(SEL)action {
    _action = action;
}
- (SEL)action {
    return _action;
}
- (void)setTag:(int)tag {
    [_textField setTag:tag];
}
- (int)tag {
    return (int)[_textField tag];
}
- (void)setStringValue:(NSString *)text {
    [_textField setStringValue:text ? text : @""];
}
- (NSString *)stringValue {
    return [_textField stringValue];
}
- (void)selectText:(id)sender {
    [_textField selectText:sender];
}
- (NSTextField *)textField {
    return _textField;
}

- (void)setBadFilter:(BOOL)flag {
    [_textField setDrawsBackground:flag];
    [_textField setBackgroundColor:flag ? [NSColor redColor] : [NSColor whiteColor]];
    [self setNeedsDisplay:YES];
}
- (BOOL)isBadFilter {
    return [_textField drawsBackground];
}

- (void)setPreviousFilter:(ZNYBFilter *)filter {
    if (filter && ![filter isKindOfClass:[ZNYBFilter class]]) {
        ZNAssert(0);
        return;
    }
    NSView *previous = [_textField previousKeyView];
    if (previous && [previous nextKeyView] == _textField)
        [previous setNextKeyView:nil];
    if (filter)
        [[filter textField] setNextKeyView:_textField];
}

- (void)drawRect:(NSRect)rect {
    (void)rect;
    [[NSColor lightGrayColor] set];
    NSRectFill([self bounds]);
    [self _drawSquigglyRect:[_textField frame]];
}

// The field as a white strip with zigzag ends, dark above and light below.
- (void)_drawSquigglyRect:(NSRect)r {
    [NSGraphicsContext saveGraphicsState];
    r = NSInsetRect(r, 0, -1);
    CGFloat x = NSMinX(r), y = NSMinY(r), w = NSWidth(r), h = NSHeight(r), q = h / 4;
    NSColor *white = [NSColor colorWithCalibratedWhite:NSWhite alpha:1];
    NSColor *light = [NSColor colorWithCalibratedWhite:NSLightGray alpha:1];
    NSColor *dark = [NSColor colorWithCalibratedWhite:NSDarkGray alpha:1];
    [white set];
    NSRectFill(r);
    auto line = [](NSColor *colour, CGFloat width, NSPoint from, NSPoint to) {
        NSBezierPath *path = [NSBezierPath bezierPath];
        [path setLineWidth:width];
        [path moveToPoint:from];
        [path lineToPoint:to];
        [colour set];
        [path stroke];
    };
    for (int side = 0; side < 2; side++) {
        // The left end points outwards to the left, the right end to the right.
        CGFloat e = side ? x + w : x, d = side ? 4 : -4;
        NSPoint points[] = {
            NSMakePoint(e, y),         NSMakePoint(e, y + h),         NSMakePoint(e + d, y + h),
            NSMakePoint(e, y + 3 * q), NSMakePoint(e + d, y + 2 * q), NSMakePoint(e, y + q),
            NSMakePoint(e + d, y)};
        NSBezierPath *end = [NSBezierPath bezierPath];
        [end appendBezierPathWithPoints:points count:7];
        [end closePath];
        [white set];
        [end fill];
        for (int i = 2; i < 6; i++)
            line(i % 2 ? dark : light, 2, points[i], points[i + 1]);
    }
    line(dark, 2, NSMakePoint(x - 4, y + h), NSMakePoint(x + w + 4, y + h));
    line(light, 1, NSMakePoint(x - 4, y + 1), NSMakePoint(x + w + 4, y + 1));
    line(white, 1, NSMakePoint(x - 4, y), NSMakePoint(x + w + 4, y));
    [NSGraphicsContext restoreGraphicsState];
}

- (void)dealloc {
    [self setPreviousFilter:nil];
    [super dealloc];
}

@end

@implementation _ZNDragButton

- (id)initWithFrame:(NSRect)frame {
    if (!(self = [super initWithFrame:frame]))
        return nil;
    [self setBordered:NO];
    [self setAlignment:NSCenterTextAlignment];
    [self setImagePosition:NSImageOnly];
    [self setAutoresizingMask:NSViewWidthSizable];
    [self setDragSource:YES];
    [self setDragDestination:NO];
    return self;
}

// A cell without an image leaves the wells' image, never the bare title.
- (void)setImage:(NSImage *)image {
    [super setImage:image ? image : ZNImage_ForClass([ZNObjectWell class], nil)];
}

- (void)setDelegate:(id)cell {
    delegate = cell;
}
- (id)delegate {
    return delegate;
}

- (NSString *)dragDataForEvent:(NSEvent *)event {
    return [delegate respondsToSelector:@selector(dragDataForEvent:)]
               ? [delegate dragDataForEvent:event]
               : nil;
}

- (BOOL)writeDragDataForEvent:(NSEvent *)event pboard:(NSPasteboard *)pboard {
    NSString *text = [self dragDataForEvent:event];
    id object = text ? ZNId_ParseRegistered([[text description] UTF8String], nullptr) : ZNID_FAILED;
    if (object == ZNID_FAILED) {
        [pboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [pboard setString:text ? [text description] : @"" forType:NSStringPboardType];
        return YES;
    }
    [self setDragObject:object];
    return [super writeDragDataForEvent:event pboard:pboard];
}

@end

@implementation ZNExpandingPopUpButton
- (BOOL)acceptsFirstResponder {
    return NO;
}
@end
