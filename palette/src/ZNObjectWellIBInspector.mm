// The object well's inspector: the executor settings and whether the well
// gives and takes objects by drag and drop.
#import "KelPaletteInspectors.h"

#import <KelAppKit/KelAppKit.h>
#import <KelCore/ZNLog.h>

@implementation ZNObjectWellIBInspector

- (id)init {
    if (!(self = [super init]))
        return nil;
    [window setTitle:@"Object Well"];
    NSView *view = [self _extrasView];
    float top = [self _extrasTop];
    dragSourceSwitch = KelPalette_Switch(view, @"Drag source", NSMakeRect(8, top - 20, 256, 20),
                                         self, @selector(ok:));
    dragDestinationSwitch = KelPalette_Switch(
        view, @"Drag destination", NSMakeRect(8, top - 44, 256, 20), self, @selector(ok:));
    return self;
}

- (void)ok:(id)sender {
    id well = object;
    if ([well isKindOfClass:[ZNObjectWell class]]) {
        [well setDragSource:[dragSourceSwitch state] == NSOnState];
        [well setDragDestination:[dragDestinationSwitch state] == NSOnState];
    } else {
        ZNAssert(well == nil);
    }
    [super ok:sender];
}

- (void)revert:(id)sender {
    id well = object;
    if ([well isKindOfClass:[ZNObjectWell class]]) {
        [dragSourceSwitch setState:[well dragSource]];
        [dragDestinationSwitch setState:[well dragDestination]];
    } else {
        ZNAssert(well == nil);
    }
    [super revert:sender];
}

- (BOOL)wantsButtons {
    return NO;
}

@end
