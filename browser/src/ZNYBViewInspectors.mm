// The "View" and "Window" inspectors: frames, bounds and titles as text of
// the browser's language; window options; showing either on the screen.
#import <KelBrowser/ZNYBViews.h>

#include <KelAppKit/KelAppKitChoice.h>
#include <KelAppKit/ZNWindowBuilder.h>
#include "ZNYBVarEdit.h"

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNValue.h>

#include <objc/runtime.h>

#include <cstring>
#include <initializer_list>

namespace {
// The rectangle as this ABI lays it out: four doubles.
const char *const kRectType = @encode(NSRect);

void alert(NSString *text) { KelAppKit_Alert("", [text UTF8String]); }

NSWindow *newFace(NSSize size) {
    NSWindow *window =
        [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, size.width, size.height)
                                    styleMask:NSTitledWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:YES];
    [window setMinSize:size];
    return window;
}

// A label and its field, both staying at the top when the face grows.
NSTextField *row(NSView *view, NSString *name, float y, BOOL editable) {
    [[ZNWindowBuilder labelWithString:name frame:NSMakeRect(8, y, 60, 20)
                               inView:view] setAutoresizingMask:NSViewMinYMargin];
    NSTextField *field = [ZNWindowBuilder fieldWithFrame:NSMakeRect(70, y, 222, 20) inView:view];
    [field setEditable:editable];
    [field setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    return field;
}

void buttons(NSView *view, id target, std::initializer_list<std::pair<NSString *, SEL>> list) {
    float x = 8;
    for (auto &button : list) {
        [ZNWindowBuilder buttonWithTitle:button.first
                                   frame:NSMakeRect(x, 8, 68, 24)
                                  target:target
                                  action:button.second
                                  inView:view];
        x += 72;
    }
}

// Whether the object answers the selector with an object and no arguments.
bool answersObject(id object, SEL selector) {
    Method method = class_getInstanceMethod(object_getClass(object), selector);
    if (!method)
        return false;
    char type[16] = "";
    method_getReturnType(method, type, sizeof type);
    const char *t = type;
    while (*t && strchr("rnNoORV", *t))
        t++;
    return *t == '@' && method_getNumberOfArguments(method) == 2;
}

NSString *rectText(Class valueClass, NSRect rect) {
    NSString *text = nil;
    id raised = ZNGuard([&] {
        if (!valueClass)
            [NSException raise:NSInvalidArgumentException format:@"no language for values"];
        text = [[valueClass valueForDatumType:kRectType atAddress:&rect flags:0] representation];
    });
    if (raised || !text) {
        ZNLog("rectangle as text: %s", [[ZNYB_Reason(raised) description] UTF8String]);
        return @"???";
    }
    return text;
}

// The rectangle the text gives; what was raised, the rectangle unchanged.
id parseRect(Class valueClass, NSString *text, NSRect *out) {
    return ZNGuard([&] {
        if (!valueClass)
            [NSException raise:NSInvalidArgumentException format:@"no language for values"];
        id value = [valueClass valueForString:text];
        if (!value)
            [NSException raise:NSInvalidArgumentException format:@"cannot parse \"%@\"", text];
        NSRect rect = *out;
        [value storeAsDatumType:kRectType atAddress:&rect flags:0];
        *out = rect;
    });
}

// Sets the frame or bounds from the field when the text converts and differs.
void applyRect(Class valueClass, NSView *view, NSTextField *field, BOOL frame) {
    NSRect old = frame ? [view frame] : [view bounds], rect = old;
    id raised = parseRect(valueClass, [field stringValue], &rect);
    if (!raised && !NSEqualRects(rect, old))
        raised = ZNGuard([&] {
            if (frame)
                [view setFrame:rect];
            else
                [view setBounds:rect];
        });
    if (raised)
        alert([NSString
            stringWithFormat:frame ? @"Error setting frame: %@" : @"Error setting bounds: %@",
                             ZNYB_Reason(raised)]);
}
} // namespace

@implementation NSWindow (YBStuff)
- (NSString *)ybPopulateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    [super ybPopulateArray:names withInspectorClassNamesForCategory:category];
    if (![names containsObject:@"ZNYBWindowInspector"])
        [names insertObject:@"ZNYBWindowInspector" atIndex:0];
    return nil;
}
@end

@implementation ZNYBViewInspector
+ (NSString *)inspectorName {
    return @"View";
}
- (BOOL)wantsButtons {
    return NO;
}

// Without its nib the inspector lays itself out in code.
- (id)init {
    if (!(self = [super init]))
        return nil;
    if ([self loadNib:@"ZNYBViewInspector"] && window)
        return self;
    window = newFace(NSMakeSize(300, 140));
    NSView *content = [window contentView];
    viewNameField = row(content, @"View:", 112, NO);
    titleField = row(content, @"Title:", 88, YES);
    frameField = row(content, @"Frame:", 64, YES);
    boundsField = row(content, @"Bounds:", 40, YES);
    for (NSTextField *field : {titleField, frameField, boundsField}) {
        [field setTarget:self];
        [field setAction:@selector(ok:)];
    }
    buttons(content, self,
            {{@"Show", @selector(doShowView:)},
             {@"Display", @selector(doDisplay:)},
             {@"Revert", @selector(revert:)},
             {@"Set", @selector(ok:)}});
    return self;
}

- (NSTextField *)frameField {
    return frameField;
}
- (NSTextField *)boundsField {
    return boundsField;
}
- (NSTextField *)viewNameField {
    return viewNameField;
}
- (NSTextField *)titleField {
    return titleField;
}

- (NSView *)view {
    return [object isKindOfClass:[NSView class]] ? object : nil;
}

- (void)doShowView:(id)sender {
    (void)sender;
    NSView *view = [self view];
    if (!view)
        return;
    NSWindow *home = [view window];
    if (!home)
        KelAppKit_Alert("Show View", "View is not in a window.");
    else if ([home isVisible])
        [view showMe];
    else
        [home doShowAndSend:@selector(showMe) to:view with:nil];
}

- (void)doDisplay:(id)sender {
    (void)sender;
    [[self view] display];
}

- (void)revert:(id)sender {
    NSView *view = [self view];
    if (!view)
        return;
    if (answersObject(view, @selector(title))) {
        id title = [view performSelector:@selector(title)];
        [titleField setEnabled:YES];
        [titleField setStringValue:[title isKindOfClass:[NSString class]] ? title : @""];
    } else {
        [titleField setEnabled:NO];
        [titleField setStringValue:@"no title"];
    }
    [viewNameField setStringValue:ZNId_ToString(view)];
    Class valueClass = ZNYB_DefaultValueClass();
    [frameField setStringValue:rectText(valueClass, [view frame])];
    [boundsField setStringValue:rectText(valueClass, [view bounds])];
    [super revert:sender];
}

- (void)ok:(id)sender {
    NSView *view = [self view];
    if (!view)
        return;
    if ([titleField isEnabled] && [view respondsToSelector:@selector(setTitle:)]) {
        NSString *title = [[[titleField stringValue] copy] autorelease];
        if (id raised =
                ZNGuard([&] { [view performSelector:@selector(setTitle:) withObject:title]; }))
            alert([NSString stringWithFormat:@"Error setting title: %@", ZNYB_Reason(raised)]);
    }
    Class valueClass = ZNYB_DefaultValueClass();
    applyRect(valueClass, view, frameField, YES);
    applyRect(valueClass, view, boundsField, NO);
    [super ok:sender];
    [self revert:sender];
}
@end

@implementation ZNYBWindowInspector
+ (NSString *)inspectorName {
    return @"Window";
}
- (BOOL)wantsButtons {
    return NO;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    if ([self loadNib:@"ZNYBWindowInspector"] && window)
        return self;
    window = newFace(NSMakeSize(300, 236));
    NSView *content = [window contentView];
    // The name takes the whole row; whether the window is shown goes under the switches.
    windowNameField = row(content, @"Window:", 208, NO);
    visibleField = [ZNWindowBuilder labelWithString:@""
                                              frame:NSMakeRect(142, 78, 150, 20)
                                             inView:content];
    [visibleField setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
    titleForm = [[[NSForm alloc] initWithFrame:NSMakeRect(8, 184, 284, 20)] autorelease];
    [titleForm addEntry:@"Title:"];
    [titleForm setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [content addSubview:titleForm];
    NSButtonCell *radio = [[[NSButtonCell alloc] init] autorelease];
    [radio setButtonType:NSRadioButton];
    backingMatrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(8, 104, 130, 72)
                                                mode:NSRadioModeMatrix
                                           prototype:radio
                                        numberOfRows:3
                                     numberOfColumns:1] autorelease];
    struct {
        NSString *title;
        NSBackingStoreType type;
    } backings[] = {{@"Retained", NSBackingStoreRetained},
                    {@"Nonretained", NSBackingStoreNonretained},
                    {@"Buffered", NSBackingStoreBuffered}};
    for (int i = 0; i < 3; i++) {
        NSCell *item = [backingMatrix cellAtRow:i column:0];
        [item setTitle:backings[i].title];
        [item setTag:backings[i].type];
    }
    [backingMatrix setAutoresizingMask:NSViewMinYMargin];
    [content addSubview:backingMatrix];
    NSButton **switches[] = {&optionFree, &optionHide, &optionOneShot};
    NSString *titles[] = {@"Release when closed", @"Hide on deactivate", @"One shot"};
    for (int i = 0; i < 3; i++) {
        *switches[i] = [ZNWindowBuilder switchWithTitle:titles[i]
                                                  frame:NSMakeRect(142, 152 - 24 * i, 150, 20)
                                                 target:nil
                                                 action:nullptr
                                                 inView:content];
        [*switches[i] setAutoresizingMask:NSViewMinYMargin];
    }
    [ZNWindowBuilder buttonWithTitle:@"Show"
                               frame:NSMakeRect(8, 44, 68, 24)
                              target:self
                              action:@selector(doShowWindow:)
                              inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Front"
                               frame:NSMakeRect(80, 44, 68, 24)
                              target:self
                              action:@selector(orderFront:)
                              inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Back"
                               frame:NSMakeRect(152, 44, 68, 24)
                              target:self
                              action:@selector(orderBack:)
                              inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Out"
                               frame:NSMakeRect(224, 44, 68, 24)
                              target:self
                              action:@selector(orderOut:)
                              inView:content];
    buttons(content, self, {{@"Revert", @selector(revert:)}, {@"Set", @selector(ok:)}});
    return self;
}

- (NSMatrix *)backingMatrix {
    return backingMatrix;
}
- (NSButton *)optionFree {
    return optionFree;
}
- (NSButton *)optionHide {
    return optionHide;
}
- (NSButton *)optionOneShot {
    return optionOneShot;
}
- (NSForm *)titleForm {
    return titleForm;
}
- (NSTextField *)windowNameField {
    return windowNameField;
}
- (NSTextField *)visibleField {
    return visibleField;
}

- (NSWindow *)inspected {
    return [object isKindOfClass:[NSWindow class]] ? object : nil;
}

- (void)doShowWindow:(id)sender {
    (void)sender;
    [[self inspected] doShowAndSend:@selector(self) to:nil with:nil];
}

- (void)order:(SEL)selector sender:(id)sender {
    NSWindow *shown = [self inspected];
    if (!shown)
        return;
    if (id raised = ZNGuard([&] { [shown performSelector:selector withObject:sender]; }))
        alert([NSString stringWithFormat:@"%@", raised]);
    [self revert:sender];
}
- (void)orderFront:(id)sender {
    [self order:_cmd sender:sender];
}
- (void)orderOut:(id)sender {
    [self order:_cmd sender:sender];
}
- (void)orderBack:(id)sender {
    [self order:_cmd sender:sender];
}

- (void)revert:(id)sender {
    NSWindow *shown = [self inspected];
    if (!shown)
        return;
    [windowNameField setStringValue:ZNId_ToString(shown)];
    [[titleForm cellAtIndex:0] setStringValue:[shown title] ? [shown title] : @""];
    [backingMatrix selectCellWithTag:[shown backingType]];
    [optionFree setState:[shown isReleasedWhenClosed]];
    [optionHide setState:[shown hidesOnDeactivate]];
    [optionOneShot setState:[shown isOneShot]];
    [visibleField setStringValue:[shown isVisible] ? @"(visible)" : @"(out)"];
    [super revert:sender];
}

- (void)ok:(id)sender {
    NSWindow *shown = [self inspected];
    if (!shown)
        return;
    NSString *title = [[titleForm cellAtIndex:0] stringValue];
    if (title && ![title isEqual:[shown title]])
        [shown setTitle:[[title copy] autorelease]];
    NSInteger tag = [(NSCell *)[backingMatrix selectedCell] tag];
    if ([backingMatrix selectedCell] && tag != (NSInteger)[shown backingType]) {
        if (tag != NSBackingStoreNonretained ||
            KelAppKit_Choose("",
                             "Changing backing type to non-retained can cause a PostScript "
                             "exception.  Really do it?",
                             "Do it!", "No", nullptr) == KelAppKitChoiceDefault)
            [shown setBackingType:(NSBackingStoreType)tag];
    }
    if ((BOOL)[optionFree state] != [shown isReleasedWhenClosed])
        [shown setReleasedWhenClosed:[optionFree state] != 0];
    if ((BOOL)[optionHide state] != [shown hidesOnDeactivate])
        [shown setHidesOnDeactivate:[optionHide state] != 0];
    if ((BOOL)[optionOneShot state] != [shown isOneShot])
        [shown setOneShot:[optionOneShot state] != 0];
    [super ok:sender];
    [self revert:sender];
}
@end
