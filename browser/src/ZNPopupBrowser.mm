// The browser view: each visible column's title area holds its control.

#import <KelBrowser/KelBrowser.h>

#include <KelCore/ZNLog.h>

@interface NSObject (ZNPopupBrowserDelegate)
- (ZNYBColumnControl *)browser:(NSBrowser *)sender controlForColumn:(int)column;
- (float)titleHeightForBrowser:(NSBrowser *)sender;
@end

@implementation ZNPopupBrowser

- (id)initWithFrame:(NSRect)frame {
    if ((self = [super initWithFrame:frame]))
        _titleList = [[NSMutableArray allocWithZone:[self zone]] init];
    return self;
}

- (ZNYBColumnControl *)controlInColumn:(int)column {
    return column >= 0 && (NSUInteger)column < [_titleList count]
               ? [_titleList objectAtIndex:column]
               : nil;
}

- (ZNYBColumnControl *)selectedControl {
    return [self controlInColumn:(int)[self selectedColumn] + 1];
}

- (BOOL)selectCellNamed:(NSString *)name inColumn:(int)column {
    NSMatrix *matrix = [self matrixInColumn:column];
    if (!matrix) {
        ZNAssert(0);
        return NO;
    }
    NSInteger rows = [matrix numberOfRows];
    for (NSInteger row = 0; row < rows; row++) {
        id cell = [self loadedCellAtRow:row column:column];
        if ([cell isEnabled] && [[cell stringValue] isEqual:name]) {
            [self selectRow:row inColumn:column];
            return YES;
        }
    }
    return NO;
}

- (CGFloat)titleHeight {
    id delegate = [self delegate];
    if ([delegate respondsToSelector:@selector(titleHeightForBrowser:)])
        return [delegate titleHeightForBrowser:self];
    return [super titleHeight];
}

- (void)drawTitleOfColumn:(NSInteger)column inRect:(NSRect)rect {
    [self _removeExtraColumns:(int)[self lastColumn] + 1];
    if (column > [self lastColumn]) {
        [[NSColor lightGrayColor] set];
        NSRectFill(rect);
    } else if (ZNYBColumnControl *control = [self controlInColumn:(int)column]) {
        // A column that scrolled or tiled into view gets its control back.
        if ([control superview] != self) {
            [control setFrame:NSInsetRect(rect, 2, 2)];
            [self addSubview:control];
        }
        [control setNeedsDisplay:YES];
    } else if ([[self delegate] respondsToSelector:@selector(browser:controlForColumn:)]) {
        [self _addControlForColumn:(int)column inRect:NSInsetRect(rect, 2, 2)];
    } else {
        [super drawTitleOfColumn:column inRect:rect];
    }
}

- (void)_addControlForColumn:(int)column inRect:(NSRect)rect {
    id delegate = [self delegate];
    if (![delegate respondsToSelector:@selector(browser:controlForColumn:)])
        return;
    ZNAssert((NSUInteger)column >= [_titleList count]);
    for (int i = (int)[_titleList count]; i <= column; i++) {
        ZNYBColumnControl *control = [delegate browser:self controlForColumn:i];
        if (!control)
            return;
        if (i == column && i >= [self firstVisibleColumn] && i <= [self lastVisibleColumn] &&
            !NSIsEmptyRect(rect)) {
            [control setFrame:rect];
            [self addSubview:control];
        }
        [_titleList addObject:control];
    }
}

- (NSRect)_frameForControlInColumn:(int)column {
    return NSInsetRect([self titleFrameOfColumn:column], 2, 2);
}

// Each control the view has over its column's title area when the column
// is visible, off the view otherwise.
- (void)_placeControls {
    int count = (int)[_titleList count];
    for (int i = 0; i < count && i <= (int)[self lastColumn]; i++) {
        ZNYBColumnControl *control = [_titleList objectAtIndex:(NSUInteger)i];
        if (i < [self firstVisibleColumn] || i > [self lastVisibleColumn]) {
            [control removeFromSuperview];
        } else {
            [control setFrame:[self _frameForControlInColumn:i]];
            if (![control superview]) {
                [self addSubview:control];
                [control setNeedsDisplay:YES];
            }
        }
    }
}

// A new size moves the title areas: the controls go with them.
- (void)tile {
    [super tile];
    [self _placeControls];
}

- (void)browserDidScroll:(id)sender {
    (void)sender;
    int last = (int)[self lastColumn];
    for (int i = (int)[_titleList count]; i <= last; i++) {
        [self _addControlForColumn:i inRect:NSZeroRect];
        if (![self controlInColumn:i])
            break;
    }
    [self _placeControls];
}

- (void)browser:(id)sender createRowsForColumn:(NSInteger)column inMatrix:(NSMatrix *)matrix {
    (void)sender;
    (void)matrix;
    [self _removeExtraColumns:(int)column];
}

- (void)_removeExtraColumns:(int)first {
    if (first < 1)
        first = 1;
    while ((int)[_titleList count] > first) {
        [[_titleList lastObject] removeFromSuperview];
        [_titleList removeLastObject];
    }
}

// Controls of columns being rebuilt are replaced: the controller keeps the new ones.
- (void)_setControl:(ZNYBColumnControl *)control forColumn:(int)column {
    if (column < 0 || (NSUInteger)column > [_titleList count])
        return;
    if ((NSUInteger)column < [_titleList count]) {
        ZNYBColumnControl *old = [_titleList objectAtIndex:column];
        if (old == control)
            return;
        NSRect frame = [old frame];
        BOOL shown = [old superview] != nil;
        [old removeFromSuperview];
        [_titleList replaceObjectAtIndex:column withObject:control];
        if (shown) {
            [control setFrame:frame];
            [self addSubview:control];
        }
    }
}

- (void)dealloc {
    [_titleList release];
    [super dealloc];
}

@end
