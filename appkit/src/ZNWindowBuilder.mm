// Loading the framework's windows from a resource, else building them.
#include <KelAppKit/ZNWindowBuilder.h>

#include "KelAppKitPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {
// The platform answers YES for a ".xib" that is not XML and made nothing,
// so that case is refused here first.
bool isReadable(NSString *path) {
    if (![[path pathExtension] isEqual:@"xib"])
        return true;
    NSData *data = [NSData dataWithContentsOfFile:path];
    if (!data)
        return false;
    NSXMLParser *parser = [[[NSXMLParser alloc] initWithData:data] autorelease];
    return [parser parse];
}
} // namespace

@implementation ZNWindowBuilder

+ (NSString *)pathForWindowsNamed:(NSString *)name {
    if (![name isKindOfClass:[NSString class]] || [name length] == 0)
        return nil;
    NSBundle *bundles[] = {[NSBundle mainBundle], [NSBundle bundleForClass:[ZNKelAppKit class]]};
    NSString *types[] = {@"gorm", @"xib"};
    for (NSBundle *bundle : bundles)
        for (NSString *type : types)
            if (NSString *path = [bundle pathForResource:name ofType:type])
                return path;
    return nil;
}

+ (BOOL)loadWindowsNamed:(NSString *)name owner:(id)owner builder:(SEL)build {
    if (!owner)
        return NO;
    if (NSString *path = [self pathForWindowsNamed:name]) {
        BOOL loaded = NO;
        id raised = ZNGuard([&] {
            if (!isReadable(path))
                return;
            NSDictionary *table = [NSDictionary dictionaryWithObject:owner forKey:NSNibOwner];
            loaded = [NSBundle loadNibFile:path
                         externalNameTable:table
                                  withZone:NSDefaultMallocZone()];
        });
        if (loaded && !raised)
            return YES;
        ZNLog("could not load %s%s%s; building it in code", [path UTF8String], raised ? ": " : "",
              raised ? [[raised description] UTF8String] : "");
    }
    if (!build || ![owner respondsToSelector:build]) {
        ZNLog("no window resource %s and no builder",
              name ? [[name description] UTF8String] : "(nil)");
        return NO;
    }
    [owner performSelector:build];
    return NO;
}

+ (NSPanel *)panelWithTitle:(NSString *)title size:(NSSize)size {
    NSUInteger style = NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask;
    NSPanel *panel =
        [[[NSPanel alloc] initWithContentRect:NSMakeRect(100, 100, size.width, size.height)
                                    styleMask:style
                                      backing:NSBackingStoreBuffered
                                        defer:YES] autorelease];
    [panel setReleasedWhenClosed:NO];
    [panel setTitle:title ? title : @""];
    return panel;
}

+ (NSButton *)buttonWithTitle:(NSString *)title
                        frame:(NSRect)frame
                       target:(id)target
                       action:(SEL)action
                       inView:(NSView *)view {
    NSButton *button = [[[NSButton alloc] initWithFrame:frame] autorelease];
    [button setTitle:title ? title : @""];
    [button setBezelStyle:NSRoundedBezelStyle];
    [button setTarget:target];
    [button setAction:action];
    [view addSubview:button];
    return button;
}

+ (NSTextField *)labelWithString:(NSString *)text frame:(NSRect)frame inView:(NSView *)view {
    NSTextField *label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [label setStringValue:text ? text : @""];
    [label setEditable:NO];
    [label setSelectable:NO];
    [label setBezeled:NO];
    [label setDrawsBackground:NO];
    [view addSubview:label];
    return label;
}

+ (NSTextField *)fieldWithFrame:(NSRect)frame inView:(NSView *)view {
    NSTextField *field = [[[NSTextField alloc] initWithFrame:frame] autorelease];
    [field setEditable:YES];
    [view addSubview:field];
    return field;
}

+ (NSTextView *)textViewOfClass:(Class)cls frame:(NSRect)frame inView:(NSView *)view {
    if (!cls || ![cls isSubclassOfClass:[NSTextView class]])
        cls = [NSTextView class];
    NSScrollView *scroll = [[[NSScrollView alloc] initWithFrame:frame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    NSSize inner = [scroll contentSize];
    NSTextView *text =
        [[[cls alloc] initWithFrame:NSMakeRect(0, 0, inner.width, inner.height)] autorelease];
    [text setMinSize:NSMakeSize(0, inner.height)];
    [text setMaxSize:NSMakeSize(1e7, 1e7)];
    [text setVerticallyResizable:YES];
    [text setHorizontallyResizable:NO];
    [text setAutoresizingMask:NSViewWidthSizable];
    [[text textContainer] setWidthTracksTextView:YES];
    [scroll setDocumentView:text];
    [view addSubview:scroll];
    return text;
}

+ (NSButton *)switchWithTitle:(NSString *)title
                        frame:(NSRect)frame
                       target:(id)target
                       action:(SEL)action
                       inView:(NSView *)view {
    NSButton *button = [self buttonWithTitle:title
                                       frame:frame
                                      target:target
                                      action:action
                                      inView:view];
    [button setButtonType:NSSwitchButton];
    return button;
}

+ (NSPopUpButton *)popUpWithTitles:(NSArray *)titles
                             frame:(NSRect)frame
                            target:(id)target
                            action:(SEL)action
                            inView:(NSView *)view {
    NSPopUpButton *popUp = [[[NSPopUpButton alloc] initWithFrame:frame pullsDown:NO] autorelease];
    if (titles)
        [popUp addItemsWithTitles:titles];
    [popUp setTarget:target];
    [popUp setAction:action];
    [view addSubview:popUp];
    return popUp;
}

+ (id)control:(NSControl *)control target:(id)target action:(SEL)action inView:(NSView *)view {
    [control setTarget:target];
    [control setAction:action];
    [view addSubview:control];
    return control;
}

@end
