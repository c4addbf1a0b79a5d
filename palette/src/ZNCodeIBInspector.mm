// The code object's inspector: the executor settings and when and how its
// code runs.
#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBDocuments.h>
#import <InterfaceBuilder/IBEditors.h>

#import <KelAppKit/ZNNibObjects.h>
#import <KelCore/ZNLog.h>

namespace {
BOOL isOn(NSButton *button) { return [button state] == NSOnState; }
} // namespace

@implementation ZNCodeIBInspector

- (id)init {
    if (!(self = [super init]))
        return nil;
    [window setTitle:@"Code"];
    NSView *view = [self _extrasView];
    float top = [self _extrasTop];
    showErrorSwitch = KelPalette_Switch(view, @"Show errors", NSMakeRect(8, top - 20, 256, 20),
                                        self, @selector(ok:));
    showResultSwitch = KelPalette_Switch(view, @"Show the result", NSMakeRect(8, top - 44, 256, 20),
                                         self, @selector(ok:));
    execAwakeSwitch = KelPalette_Switch(view, @"Run when the nib is loaded",
                                        NSMakeRect(8, top - 68, 256, 20), self, @selector(ok:));
    delayedSwitch = KelPalette_Switch(view, @"After the event that loads it",
                                      NSMakeRect(24, top - 92, 240, 20), self, @selector(ok:));
    KelPalette_Button(view, @"Edit Code...", NSMakeRect(8, top - 128, 100, 24), self,
                      @selector(openEditorForObject:));
    return self;
}

- (void)ok:(id)sender {
    id code = object;
    if ([code isKindOfClass:[ZNInterpCode class]]) {
        [code setExecOnAwake:isOn(execAwakeSwitch)];
        [code setShowError:isOn(showErrorSwitch)];
        [code setShowResult:isOn(showResultSwitch)];
        [code setDelayed:isOn(execAwakeSwitch) && isOn(delayedSwitch)];
    } else {
        ZNAssert(code == nil);
    }
    [super ok:sender];
}

- (void)revert:(id)sender {
    id code = object;
    BOOL awake = NO;
    if ([code isKindOfClass:[ZNInterpCode class]]) {
        awake = [code execOnAwake];
        [execAwakeSwitch setState:awake];
        [showErrorSwitch setState:[code showError]];
        [showResultSwitch setState:[code showResult]];
        [delayedSwitch setState:awake && [code delayed]];
    } else {
        ZNAssert(code == nil);
    }
    if (!awake)
        [delayedSwitch setState:NSOffState];
    [delayedSwitch setEnabled:awake];
    [super revert:sender];
}

- (void)openEditorForObject:(id)sender {
    (void)sender;
    KelPalette_OpenEditor(object);
}

@end
