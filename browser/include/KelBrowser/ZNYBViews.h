// Views and windows in the browser: "views" (superview and subviews),
// flashing a view and flying a window to find them on the screen, and the
// "View" and "Window" inspectors.
#pragma once

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBInspector.h>

@interface ZNYBCCViewSubviews : ZNYBCCategory
@end

@interface NSView (ZNYBShowMe)
// Flashes the view and draws a framed cross over it for about a second,
// then redraws it as it was.  Runs from the run loop and returns at once;
// the view is kept until the flash ends.  Nothing happens for a view that
// is not in a visible window or that is flashing already.
- (void)showMe;
@end

// The flash's stage: -1 when the view is not flashing, 0-11 while it
// flashes, 12 while the cross is shown.
ZN_EXPORT int ZNYB_ViewFlashStage(NSView *view);

@interface NSWindow (ZNYBShowAndSend)
// Flies the window to the middle of the screen, circles twice, sends the
// selector to the target with the argument, and flies it back to its frame,
// hidden again when it was hidden.  Runs from the run loop and returns at
// once; the window, target and argument are kept until the flight ends.
// A hidden window without a title asks first; a window already flying is
// left alone.  A window closed during the flight gets its frame and delegate
// back and stays closed; the message is then not sent.
- (void)doShowAndSend:(SEL)selector to:(id)target with:(id)argument;
@end

// Whether the window is in a flight of doShowAndSend:to:with:.
ZN_EXPORT BOOL ZNYB_WindowIsFlying(NSWindow *window);

@interface ZNYBViewInspector : ZNYBInspector {
    NSTextField *frameField;
    NSTextField *boundsField;
    NSTextField *viewNameField;
    NSTextField *titleField;
}
- (void)doShowView:(id)sender;
- (void)doDisplay:(id)sender;
- (NSTextField *)frameField;
- (NSTextField *)boundsField;
- (NSTextField *)viewNameField;
- (NSTextField *)titleField;
@end

@interface ZNYBWindowInspector : ZNYBInspector {
    NSMatrix *backingMatrix; // cell tags are the backing types
    NSButton *optionFree;    // released when closed
    NSButton *optionHide;    // hides on deactivate
    NSButton *optionOneShot;
    NSForm *titleForm; // cell 0 holds the title
    NSTextField *windowNameField;
    NSTextField *visibleField;
}
- (void)doShowWindow:(id)sender;
- (void)orderFront:(id)sender;
- (void)orderOut:(id)sender;
- (void)orderBack:(id)sender;
- (NSMatrix *)backingMatrix;
- (NSButton *)optionFree;
- (NSButton *)optionHide;
- (NSButton *)optionOneShot;
- (NSForm *)titleForm;
- (NSTextField *)windowNameField;
- (NSTextField *)visibleField;
@end
