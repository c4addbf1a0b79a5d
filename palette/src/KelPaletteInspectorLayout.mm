// The controls the inspectors lay out in code.
#import "KelPaletteInspectors.h"

#import <InterfaceBuilder/IBInspector.h>

NSWindow *KelPalette_InspectorWindow(NSString *title) {
    // The editor takes the content view into its inspector panel.
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, IVW, IVH - IVB)
                                                   styleMask:NSBorderlessWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:YES];
    [window setReleasedWhenClosed:NO];
    [window setTitle:title];
    return window;
}

void KelPalette_ReleaseWindow(NSWindow **window) {
    NSWindow *owned = *window;
    *window = nil;
    [owned release];
}

NSTextField *KelPalette_Label(NSView *view, NSString *text, NSRect frame) {
    NSTextField *label = [[NSTextField alloc] initWithFrame:frame];
    [label setStringValue:text];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setBordered:NO];
    [label setDrawsBackground:NO];
    [view addSubview:label];
    [label release];
    return label;
}

NSTextField *KelPalette_Field(NSView *view, NSRect frame, id target, SEL action) {
    NSTextField *field = [[NSTextField alloc] initWithFrame:frame];
    [field setTarget:target];
    [field setAction:action];
    [view addSubview:field];
    [field release];
    return field;
}

NSButton *KelPalette_Switch(NSView *view, NSString *title, NSRect frame, id target, SEL action) {
    NSButton *button = KelPalette_Button(view, title, frame, target, action);
    [button setButtonType:NSSwitchButton];
    [button setBordered:NO];
    return button;
}

NSButton *KelPalette_Button(NSView *view, NSString *title, NSRect frame, id target, SEL action) {
    NSButton *button = [[NSButton alloc] initWithFrame:frame];
    [button setTitle:title];
    [button setTarget:target];
    [button setAction:action];
    [view addSubview:button];
    [button release];
    return button;
}
