// "Info": the base of the text inspectors.  A read-only text view and a
// find field whose string is shared with other applications through the
// platform's find pasteboard.
#import <KelBrowser/ZNYBTextInspectors.h>

#include <KelAppKit/ZNWindowBuilder.h>

#include <KelAppKit/ZNTextFinder.h>
#include <KelCore/ZNException.h>

#include <objc/runtime.h>

const NSUInteger ZNYBInfoText_MaxLength = 1u << 20;

namespace {
const unsigned kIgnoreCase = 1;
const unsigned kIgnoreCaseBackwards = 5;
const float kFindHeight = 22;
const float kGap = 4;
} // namespace

@implementation ZNYBInfoTextInspector

+ (NSString *)inspectorName {
    return @"Info";
}
- (BOOL)wantsButtons {
    return NO;
}

- (float)_controlsHeight {
    return 0;
}

// The same objects as a nib of the class's name would hold, made in code.
- (void)_buildWindow {
    const NSSize size = NSMakeSize(292, 266);
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, size.width, size.height)
                                         styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setMinSize:NSMakeSize(220, 160)];
    NSView *content = [window contentView];
    float top = size.height - kGap - [self _controlsHeight];
    _findField = [ZNWindowBuilder
        fieldWithFrame:NSMakeRect(kGap, top - kFindHeight, size.width - 2 * kGap, kFindHeight)
                inView:content];
    [_findField setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [_findField setToolTip:@"Find"];
    [_findField setTarget:self];
    [_findField setAction:@selector(findNext:)];
    float textTop = top - kFindHeight - kGap;
    _descriptionText = (ZNTextView *)[ZNWindowBuilder
        textViewOfClass:[ZNYBInfoTextView class]
                  frame:NSMakeRect(kGap, kGap, size.width - 2 * kGap, textTop - kGap)
                 inView:content];
    [[_descriptionText enclosingScrollView]
        setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
}

- (id)initAndLoadNib {
    if (!(self = [super init]))
        return nil;
    [ZNWindowBuilder loadWindowsNamed:[[self class] description]
                                owner:self
                              builder:@selector(_buildWindow)];
    return window ? self : nil;
}

- (id)init {
    id loaded = [self initAndLoadNib];
    if (!loaded)
        return nil;
    // A text view from a resource becomes the find-forwarding subclass,
    // which adds no instance variables.
    if (_descriptionText && ![_descriptionText isKindOfClass:[ZNYBInfoTextView class]] &&
        class_getInstanceSize(object_getClass(_descriptionText)) ==
            class_getInstanceSize([ZNYBInfoTextView class]))
        object_setClass(_descriptionText, [ZNYBInfoTextView class]);
    [_descriptionText znAwake];
    [_descriptionText setBackgroundColor:[NSColor colorWithCalibratedWhite:0.8333 alpha:1.0]];
    [_descriptionText setEditable:NO];
    [_descriptionText setSelectable:YES];
    [_descriptionText setDelegate:(id)self];
    [self loadFindStringFromPasteboard];
    return loaded;
}

- (NSTextView *)textView {
    return _descriptionText;
}
- (NSTextField *)findField {
    return _findField;
}

- (void)setText:(NSString *)text {
    if (![text isKindOfClass:[NSString class]])
        text = @"";
    NSUInteger length = [text length];
    if (length > ZNYBInfoText_MaxLength) {
        NSUInteger cut =
            [text rangeOfComposedCharacterSequenceAtIndex:ZNYBInfoText_MaxLength].location;
        text =
            [NSString stringWithFormat:@"%@\n[%lu more characters not shown]",
                                       [text substringToIndex:cut], (unsigned long)(length - cut)];
    }
    [_descriptionText setString:text];
    [_descriptionText setSelectedRange:NSMakeRange(0, 0)];
    [_descriptionText scrollRangeToVisible:NSMakeRange(0, 0)];
}

- (void)loadFindStringFromPasteboard {
    NSPasteboard *board = ZNTextFinder_FindPasteboard();
    if (!board)
        return;
    NSString *text = nil;
    ZNGuard([&] {
        if ([[board types] containsObject:NSStringPboardType])
            text = [board stringForType:NSStringPboardType];
    });
    if ([text isKindOfClass:[NSString class]] && [text length])
        [_findField setStringValue:text];
}

- (void)loadFindStringToPasteboard {
    NSPasteboard *board = ZNTextFinder_FindPasteboard();
    if (!board)
        return;
    NSString *text = [_findField stringValue];
    ZNGuard([&] {
        [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [board setString:text ? text : @"" forType:NSStringPboardType];
    });
}

- (BOOL)find:(BOOL)forward {
    NSString *text = [_descriptionText string];
    if (![text length]) {
        NSBeep();
        return NO;
    }
    [self loadFindStringToPasteboard];
    NSRange hit = [text znFindString:[_findField stringValue]
                       selectedRange:[_descriptionText selectedRange]
                             options:forward ? kIgnoreCase : kIgnoreCaseBackwards
                                wrap:YES];
    if (!hit.length) {
        NSBeep();
        return NO;
    }
    [_descriptionText setSelectedRange:hit];
    [_descriptionText scrollRangeToVisible:hit];
    [[_descriptionText window] makeFirstResponder:_descriptionText];
    return YES;
}

- (void)findNext:(id)sender {
    (void)sender;
    [self find:YES];
}
- (void)findPrevious:(id)sender {
    (void)sender;
    [self find:NO];
}

- (void)setFindString:(NSString *)string {
    [_findField setStringValue:[string isKindOfClass:[NSString class]] ? string : @""];
    [self loadFindStringToPasteboard];
}

- (void)dealloc {
    [_descriptionText setDelegate:nil];
    [_findField setTarget:nil];
    [super dealloc];
}

@end

@implementation ZNYBInfoTextView

- (void)findNext:(id)sender {
    id target = [self delegate];
    if ([target respondsToSelector:@selector(findNext:)])
        [target findNext:sender];
}

- (void)findPrevious:(id)sender {
    id target = [self delegate];
    if ([target respondsToSelector:@selector(findPrevious:)])
        [target findPrevious:sender];
}

- (void)enterSelection:(id)sender {
    (void)sender;
    NSRange selection = [self selectedRange];
    id target = [self delegate];
    if (!selection.length || ![target respondsToSelector:@selector(setFindString:)]) {
        NSBeep();
        return;
    }
    [target setFindString:[[self string] substringWithRange:selection]];
}

@end
