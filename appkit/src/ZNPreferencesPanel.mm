// The preferences panel and the base of its pages: a pop-up swaps the page
// shown; each page's view is taken out of the page's own window.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPreferencesPanels.h>
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNLog.h>

@implementation _ZNPreferencesPanel

- (id)init {
    if (!(self = [super init]))
        return nil;
    [window center];
    [_swapPopup removeAllItems];
    _views = [[NSMutableArray alloc] init];
    Class pages[] = {[_ZNInteractorPreferences class], [_ZNMiscPreferences class]};
    for (Class page : pages) {
        _ZNPreferencesView *view = [page sharedInstance];
        if (!view)
            continue;
        [_views addObject:view];
        [_swapPopup addItemWithTitle:[view title]];
    }
    [self swapViewIndex:0];
    return self;
}

- (void)buildWindow {
    window = [[ZNWindowBuilder panelWithTitle:@"Preferences" size:NSMakeSize(420, 360)] retain];
    NSView *content = [window contentView];
    _swapPopup = [ZNWindowBuilder popUpWithTitles:nil
                                            frame:NSMakeRect(130, 326, 160, 24)
                                           target:self
                                           action:@selector(swapView:)
                                           inView:content];
    _swapView = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 420, 316)] autorelease];
    [content addSubview:_swapView];
}

- (void)swapViewIndex:(NSInteger)index {
    if (index < 0 || index >= (NSInteger)[_views count])
        return;
    _ZNPreferencesView *page = [_views objectAtIndex:(NSUInteger)index];
    NSView *view = [page view];
    if (!view || view == _swapView)
        return;
    NSView *superview = [_swapView superview];
    ZNAssert(superview != nil);
    if (!superview)
        return;
    [view setFrame:[_swapView frame]];
    [superview addSubview:view];
    [_swapView removeFromSuperview];
    _swapView = view;
    [_swapPopup selectItemAtIndex:index];
    [page revert:nil];
}

- (void)swapView:(id)sender {
    [self swapViewIndex:[sender indexOfSelectedItem]];
}

- (void)update {
    NSInteger index = [_swapPopup indexOfSelectedItem];
    if (index >= 0 && index < (NSInteger)[_views count])
        [[_views objectAtIndex:(NSUInteger)index] revert:nil];
}

- (NSArray *)views {
    return _views;
}

- (NSPopUpButton *)swapPopup {
    return _swapPopup;
}

- (NSView *)swapView {
    return _swapView;
}

- (void)dealloc {
    [_views release];
    [window release];
    [super dealloc];
}

@end

@implementation _ZNPreferencesView

- (id)init {
    if (!(self = [super init]))
        return nil;
    [_view retain];
    [_view removeFromSuperview];
    [window release];
    window = nil;
    [self revert:nil];
    return self;
}

- (NSView *)view {
    return _view;
}

- (NSString *)title {
    [NSException raise:NSInvalidArgumentException
                format:@"*** Subclass responsibility: -[%@ %s]", NSStringFromClass([self class]),
                       sel_getName(_cmd)];
    return nil;
}

- (void)revert:(id)sender {
    (void)sender;
}

- (void)ok:(id)sender {
    (void)sender;
}

// A page made in code: a window whose content holds the page's view.
- (void)buildWindow {
    window = [[ZNWindowBuilder panelWithTitle:NSStringFromClass([self class])
                                         size:NSMakeSize(420, 316)] retain];
    _view = [[[NSView alloc] initWithFrame:NSMakeRect(0, 0, 420, 316)] autorelease];
    [[window contentView] addSubview:_view];
    [self buildView:_view];
}

- (void)buildView:(NSView *)view {
    (void)view;
}

- (void)dealloc {
    [_view release];
    [super dealloc];
}

@end
