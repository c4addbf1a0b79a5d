// Views in the browser: "views" (superview and subviews) and flashing a
// view to find it on the screen.
#pragma once

#import <KelBrowser/KelBrowser.h>

@interface ZNYBCCViewSubviews : ZNYBCCategory
@end

@interface NSView (ZNYBShowMe)
// Flashes the view and draws a framed cross over it for about a second,
// then redraws it as it was.
- (void)showMe;
@end
