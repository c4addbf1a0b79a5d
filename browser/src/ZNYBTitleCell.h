// The cell of a column's title: a name too long for the column ends in an
// ellipsis, which the platform's text cell does not draw.
#pragma once

#import <AppKit/AppKit.h>

@interface ZNYBTitleCell : NSTextFieldCell
// The title as drawn in `width`: whole, or cut and ended with an ellipsis.
- (NSString *)shownTitleForWidth:(float)width;
@end
