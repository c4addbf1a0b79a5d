// "Attributes" and "IVar": variables as text in the default interpreter's
// syntax, written back only when the text converts.

#import <KelBrowser/ZNYBObjectCells.h>
#import <KelBrowser/ZNYBVarInspectors.h>

#include <KelAppKit/ZNWindowBuilder.h>
#include "ZNYBVarEdit.h"

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNVars.h>

#include <objc/runtime.h>

#include <initializer_list>

namespace {
const float kButtonRow = 36;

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

NSFont *fixedFont() {
    NSFont *font = [NSFont userFixedPitchFontOfSize:10];
    return font ? font : [NSFont systemFontOfSize:10];
}

void showEditable(NSTextView *view, NSString *text, BOOL editable) {
    [view setString:text ? text : @""];
    [view setEditable:editable];
    [view setBackgroundColor:editable ? [NSColor whiteColor] : [NSColor lightGrayColor]];
}

// The sorted xvar keys shown: the browser's own only to experts.
NSArray *shownXVarKeys(id object) {
    NSMutableArray *keys = [NSMutableArray array];
    NSArray *all = object ? ZNXVar_Keys(object) : nil;
    for (NSUInteger i = 0; i < [all count]; i++) {
        id key = [all objectAtIndex:i];
        if ([key isKindOfClass:[NSString class]] && (ZNOpt_Expert || ![key hasPrefix:@"__yb__"]))
            [keys addObject:key];
    }
    [keys sortUsingSelector:@selector(compare:)];
    return keys;
}

// The object's own class pointer: shown, never written from text.
bool isClassPointer(long offset, const char *type) { return offset == 0 && type && type[0] == '#'; }

struct FormFill {
    NSForm *form;
    NSMutableArray *shown;
    Class valueClass;
};

int addIvarRow(void *context, void *, id object, Class, int index, Ivar ivar, void *) {
    if (index < 0)
        return 0;
    FormFill *fill = static_cast<FormFill *>(context);
    const char *name = ivar_getName(ivar);
    NSFormCell *entry =
        [fill->form addEntry:[NSString stringWithFormat:@"%s: ", name ? name : "???"]];
    ZNIvarInfo info;
    NSString *failure = nil, *text = nil;
    if (name && ZNIvar_FindInObject(object, name, 0, &info))
        text = ZNYB_ReadVariable(fill->valueClass, object, info, &failure);
    else
        failure = @"no such ivar";
    if (text) {
        text = ZNYB_OneLine(text);
    } else {
        text = failure ? failure : @"";
        [entry setEnabled:NO];
    }
    if (isClassPointer(ivar_getOffset(ivar), ivar_getTypeEncoding(ivar)) || ZNId_IsClass(object))
        [entry setEditable:NO];
    [entry setStringValue:text];
    [fill->shown addObject:text];
    return 0;
}

// The variable's name from a row title "name: ".
NSString *nameOfTitle(NSString *title) {
    if ([title length] <= 2) {
        ZNAssert(0);
        return nil;
    }
    return [title substringToIndex:[title length] - 2];
}

// Writes one instance-variable row; the text to keep, or nil after an alert.
NSString *storeIvar(Class valueClass, id object, NSString *name, NSString *text) {
    if (!ZNYB_ObjectIsLive(object)) {
        alert([NSString stringWithFormat:@"Error setting ivar \"%@\": object %p is no longer valid",
                                         name, (void *)object]);
        return nil;
    }
    ZNIvarInfo info;
    if (!ZNIvar_Find(object_getClass(object), [name UTF8String], 0, &info)) {
        alert([NSString stringWithFormat:@"Error setting ivar \"%@\": no such ivar", name]);
        return nil;
    }
    if (isClassPointer(info.offset, info.type)) {
        alert([NSString
            stringWithFormat:@"Error setting ivar \"%@\": the class pointer is read-only", name]);
        return nil;
    }
    if (ZNId_IsClass(object)) {
        alert([NSString stringWithFormat:@"Error setting ivar \"%@\": the runtime's own variables "
                                         @"of a class are read-only",
                                         name]);
        return nil;
    }
    if (id raised = ZNYB_WriteVariable(valueClass, object, info, text)) {
        alert([NSString
            stringWithFormat:@"Error setting ivar \"%@\": %@", name, ZNYB_Reason(raised)]);
        return nil;
    }
    NSString *failure = nil;
    NSString *shown = ZNYB_ReadVariable(valueClass, object, info, &failure);
    return shown ? ZNYB_OneLine(shown) : text;
}

NSString *storeXVar(Class valueClass, id object, NSString *name, NSString *text) {
    if (!ZNYB_ObjectIsLive(object)) {
        alert([NSString stringWithFormat:@"Error setting xvar \"%@\": object %p is no longer valid",
                                         name, (void *)object]);
        return nil;
    }
    id value = nil;
    id raised = ZNYB_ParseObject(valueClass, text, &value);
    if (!raised)
        raised = ZNGuard([&] { ZNXVar_SetOrNil(object, nullptr, value, name); });
    if (raised) {
        alert([NSString
            stringWithFormat:@"Error setting xvar \"%@\": %@", name, ZNYB_Reason(raised)]);
        return nil;
    }
    id stored = nil;
    ZNGuard([&] { stored = ZNXVar_Get(object, nullptr, name); });
    NSString *shown = ZNYB_ReadObject(valueClass, stored, nullptr);
    return shown ? ZNYB_OneLine(shown) : text;
}
} // namespace

@implementation ZNYBObjectInspector

+ (NSString *)inspectorName {
    return @"Attributes";
}
- (BOOL)wantsButtons {
    return YES;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = newFace(NSMakeSize(300, 240));
    NSView *content = [window contentView];
    // The bottom is left to the inspector window's OK and Revert buttons.
    NSRect area = [content bounds];
    area.origin.y += kButtonRow;
    area.size.height -= kButtonRow;
    NSScrollView *scroll = [[[NSScrollView alloc] initWithFrame:area] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    formMatrix = [[[NSForm alloc] initWithFrame:NSMakeRect(0, 0, 280, 20)] autorelease];
    [formMatrix setIntercellSpacing:NSMakeSize(0, 0)];
    [formMatrix setAutoresizingMask:NSViewWidthSizable];
    [formMatrix setTarget:self];
    [formMatrix setAction:@selector(_doSetVar:)];
    [formMatrix setDelegate:(id)self];
    [formMatrix setTextFont:fixedFont()];
    [scroll setDocumentView:formMatrix];
    [content addSubview:scroll];
    _ivalList = [[NSMutableArray alloc] init];
    _xvalList = [[NSMutableArray alloc] init];
    _icnt = 0;
    return self;
}

- (NSForm *)formMatrix {
    return formMatrix;
}

- (NSString *)_oneLineRepr:(NSString *)text {
    return ZNYB_OneLine(text);
}

- (void)textDidChange:(NSNotification *)note {
    [self touch:[note object]];
}
- (BOOL)control:(NSControl *)control textShouldBeginEditing:(NSText *)text {
    (void)control;
    [self touch:text];
    return YES;
}

- (void)revert:(id)sender {
    // An edit in progress would write its text into the rebuilt rows.
    [formMatrix abortEditing];
    // Asked first: without a favourite language this runs the selection
    // panel, which must not run while the window's flushing is held back.
    Class valueClass = ZNYB_DefaultValueClass();
    [window disableFlushWindow];
    [_ivalList removeAllObjects];
    [_xvalList removeAllObjects];
    for (NSInteger i = [formMatrix numberOfRows] - 1; i >= 0; i--)
        [formMatrix removeEntryAtIndex:i];
    _icnt = 0;
    id shown = object;
    if (valueClass && ZNYB_ObjectIsLive(shown)) {
        FormFill fill{formMatrix, _ivalList, valueClass};
        ZNIvar_Enumerate(&fill, nullptr, shown, object_getClass(shown), YES, addIvarRow, nullptr);
        _icnt = (int)[formMatrix numberOfRows];
        NSFormCell *separator = [formMatrix addEntry:@""];
        [separator setBezeled:NO];
        [separator setBordered:NO];
        [separator setEditable:NO];
        [separator setSelectable:NO];
        [separator setStringValue:[@"" stringByPaddingToLength:285
                                                    withString:@"_"
                                               startingAtIndex:0]];
        NSArray *keys = shownXVarKeys(shown);
        for (NSUInteger i = 0; i < [keys count]; i++) {
            NSString *key = [keys objectAtIndex:i];
            NSFormCell *entry = [formMatrix addEntry:[NSString stringWithFormat:@"%@: ", key]];
            id value = nil;
            NSString *failure = nil, *text = nil;
            id raised = ZNGuard([&] { value = ZNXVar_Get(shown, nullptr, key); });
            if (!raised)
                text = ZNYB_ReadObject(valueClass, value, &failure);
            if (text) {
                text = ZNYB_OneLine(text);
            } else {
                text = raised ? ZNYB_Reason(raised) : failure;
                [entry setEnabled:NO];
            }
            [entry setStringValue:text];
            [_xvalList addObject:text];
        }
    }
    [formMatrix sizeToCells];
    [window enableFlushWindow];
    [[formMatrix enclosingScrollView] setNeedsDisplay:YES];
    [window displayIfNeeded];
    if (!valueClass)
        alert(@"Cannot inspect instance variable values without specifying a language "
              @"interpreter");
    // The base ends editing, which would commit a field editor's old text.
    [formMatrix abortEditing];
    [super revert:sender];
}

- (void)ok:(id)sender {
    Class valueClass = ZNYB_DefaultValueClass();
    if (!valueClass) {
        alert(@"Cannot set instance variable values without specifying a language interpreter");
        return;
    }
    [window makeFirstResponder:window];
    NSInteger rows = [formMatrix numberOfRows], row = 0;
    for (; row < rows; row++) {
        NSFormCell *entry = [formMatrix cellAtIndex:row];
        if ([[entry title] length] <= 1)
            break;
        if ((NSUInteger)row < [_ivalList count] && [[entry stringValue]
                                                       isEqual:[_ivalList objectAtIndex:row]])
            continue;
        storeIvar(valueClass, object, nameOfTitle([entry title]), [entry stringValue]);
    }
    if (row != _icnt)
        ZNAssert(0);
    for (row = _icnt + 1; row < rows; row++) {
        NSFormCell *entry = [formMatrix cellAtIndex:row];
        NSUInteger x = (NSUInteger)(row - _icnt - 1);
        if (x < [_xvalList count] && [[entry stringValue] isEqual:[_xvalList objectAtIndex:x]])
            continue;
        if (NSString *name = nameOfTitle([entry title]))
            storeXVar(valueClass, object, name, [entry stringValue]);
    }
    [super ok:sender];
    [self revert:sender];
}

- (void)_doSetVar:(id)sender {
    (void)sender;
    Class valueClass = ZNYB_DefaultValueClass();
    if (!valueClass) {
        alert(@"Cannot set variable values without specifying a language interpreter");
        return;
    }
    NSInteger row = [formMatrix indexOfSelectedItem];
    if (row < 0 || row >= [formMatrix numberOfRows])
        return;
    NSFormCell *entry = [formMatrix cellAtIndex:row];
    NSString *name = nameOfTitle([entry title]);
    if (!name)
        return;
    if (row < _icnt) {
        if (NSString *kept = storeIvar(valueClass, object, name, [entry stringValue]))
            if ((NSUInteger)row < [_ivalList count])
                [_ivalList replaceObjectAtIndex:row withObject:kept];
    } else if (row > _icnt) {
        NSUInteger x = (NSUInteger)(row - _icnt - 1);
        if (NSString *kept = storeXVar(valueClass, object, name, [entry stringValue]))
            if (x < [_xvalList count])
                [_xvalList replaceObjectAtIndex:x withObject:kept];
    } else {
        ZNAssert(0);
    }
}

- (void)dealloc {
    [_ivalList release];
    [_xvalList release];
    [formMatrix setDelegate:nil];
    [super dealloc];
}
@end

@implementation ZNYBIvarInspector

+ (NSString *)inspectorName {
    return @"IVar";
}
- (BOOL)wantsButtons {
    return YES;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = newFace(NSMakeSize(300, 236));
    NSView *content = [window contentView];
    // The labels stay at the top with their fields whatever the box's size.
    for (NSString *text : {@"Name:", @"Type:"})
        [[ZNWindowBuilder labelWithString:text
                                    frame:NSMakeRect(8, [text isEqual:@"Name:"] ? 208 : 184, 50, 20)
                                   inView:content] setAutoresizingMask:NSViewMinYMargin];
    nameField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(60, 208, 232, 20) inView:content];
    typeField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(60, 184, 232, 20) inView:content];
    for (NSTextField *field : {nameField, typeField}) {
        [field setEditable:NO];
        [field setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    }
    valueText = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                           frame:NSMakeRect(8, kButtonRow, 284, 140)
                                          inView:content];
    [[valueText enclosingScrollView] setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [valueText setDelegate:(id)self];
    [valueText setFont:fixedFont()];
    return self;
}

- (void)revert:(id)sender {
    ZNYBCVar *variable = [info isKindOfClass:[ZNYBCVar class]] ? info : nil;
    NSString *name = [variable varName];
    [nameField setStringValue:name ? name : @""];
    [typeField setStringValue:[variable varType] ? [variable varType] : @""];
    Class valueClass = ZNYB_DefaultValueClass();
    ZNIvarInfo found;
    if (!valueClass) {
        showEditable(valueText, @"", NO);
    } else if (!name || !ZNYB_ObjectIsLive(object) ||
               !ZNIvar_FindInObject(object, [name UTF8String], 0, &found)) {
        alert([NSString stringWithFormat:@"Error getting ivar \"%@\": no such ivar", name]);
        showEditable(valueText, @"no ivar", NO);
    } else {
        NSString *failure = nil;
        NSString *text = ZNYB_ReadVariable(valueClass, object, found, &failure);
        showEditable(valueText, text ? text : failure,
                     text != nil && !ZNId_IsClass(object) &&
                         !isClassPointer(found.offset, found.type));
    }
    [super revert:sender];
}

- (void)ok:(id)sender {
    if ([valueText isEditable]) {
        NSString *name = [info isKindOfClass:[ZNYBCVar class]] ? [info varName] : nil;
        Class valueClass = ZNYB_DefaultValueClass();
        ZNIvarInfo found;
        if (!name || !ZNYB_ObjectIsLive(object) ||
            !ZNIvar_FindInObject(object, [name UTF8String], 0, &found)) {
            alert([NSString stringWithFormat:@"Error setting ivar \"%@\": no such ivar", name]);
            return;
        }
        if (id raised = ZNYB_WriteVariable(valueClass, object, found,
                                           [[[valueText string] copy] autorelease]))
            alert([NSString
                stringWithFormat:@"Error setting ivar \"%@\": %@", name, ZNYB_Reason(raised)]);
    }
    [self _update];
    [super ok:sender];
}

- (void)_update {
    if ([info respondsToSelector:@selector(_update)])
        [info performSelector:@selector(_update)];
}

- (void)dealloc {
    [valueText setDelegate:nil];
    [super dealloc];
}
@end
