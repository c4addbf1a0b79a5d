// The browser window's delegate: its frame saved under "Browser", and the
// inspector window carried along, hidden with the browser window while that
// is miniaturized and closed with it.

#import <KelBrowser/KelBrowser.h>

namespace {
// Bits of the controller's flags.
enum : unsigned {
    kReleasedWhenClosed = 2,
    kInspectorWasVisible = 8,
    kMiniaturized = 32,
};
} // namespace

@implementation ZNKelBrowser (Window)

- (void)windowDidMove:(NSNotification *)note {
    [[self window] saveFrameUsingName:@"Browser"];
    if (!(_flags & kMiniaturized) && [_inspectDriver respondsToSelector:@selector(windowDidMove:)])
        [_inspectDriver windowDidMove:note];
}

- (void)windowDidResize:(NSNotification *)note {
    [[self window] saveFrameUsingName:@"Browser"];
    if ([_inspectDriver respondsToSelector:@selector(windowDidResize:)])
        [_inspectDriver windowDidResize:note];
}

- (void)windowDidBecomeKey:(NSNotification *)note {
    (void)note;
    NSWindow *window = [self window];
    [window saveFrameUsingName:@"Browser"];
    if ([_inspectDriver isVisible] && !(_flags & kInspectorWasVisible))
        [[_inspectDriver window] orderWindow:NSWindowBelow relativeTo:[window windowNumber]];
}

- (void)windowWillMiniaturize:(NSNotification *)note {
    (void)note;
    _flags &= ~kInspectorWasVisible;
    if ([_inspectDriver isVisible]) {
        _flags |= kInspectorWasVisible;
        [[_inspectDriver window] orderOut:nil];
    }
    _flags |= kMiniaturized;
}

- (void)windowDidDeminiaturize:(NSNotification *)note {
    (void)note;
    if (_flags & kInspectorWasVisible) {
        [_inspectDriver _moveToOffset];
        [[_inspectDriver window] orderWindow:NSWindowBelow relativeTo:[[self window] windowNumber]];
    }
    _flags &= ~(kInspectorWasVisible | kMiniaturized);
}

- (BOOL)windowShouldClose:(id)sender {
    (void)sender;
    [_inspectDriver close];
    if (_flags & kReleasedWhenClosed) {
        [[self window] setDelegate:nil];
        [self autorelease];
    }
    return YES;
}

@end
