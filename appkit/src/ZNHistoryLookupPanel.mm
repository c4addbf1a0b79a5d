// The history lookup panel: the listing, incremental search, picking.
#include <KelAppKit/ZNHistoryLookupPanel.h>

#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNLog.h>

#include <cctype>

namespace {
const unsigned kMarked = 1, kForward = 2, kQuiet = 4;
ZNHistoryLookupPanel *sharedPanel = nil;

NSDictionary *separatorAttributes() {
    static NSDictionary *attributes = nil;
    if (!attributes) {
        ZNUnregisteredScope unregistered;
        NSMutableParagraphStyle *style = [[[ZNTextView paragraphStyle] mutableCopy] autorelease];
        [style setAlignment:NSCenterTextAlignment];
        attributes = [[NSDictionary alloc]
            initWithObjectsAndKeys:style, NSParagraphStyleAttributeName,
                                   [NSFont boldSystemFontOfSize:10], NSFontAttributeName,
                                   [NSColor darkGrayColor], NSForegroundColorAttributeName, nil];
    }
    return attributes;
}

bool endsWithLineBreak(NSString *s) {
    NSUInteger n = [s length];
    return n && ([s characterAtIndex:n - 1] == '\n' || [s characterAtIndex:n - 1] == '\r');
}
} // namespace

@implementation _ZNHistoryText
- (void)keyDown:(NSEvent *)event {
    [[self window] keyDown:event];
}
- (void)mouseDown:(NSEvent *)event {
    if ([[self window] respondsToSelector:@selector(unmarkText)])
        [(ZNHistoryLookupPanel *)[self window] unmarkText];
    [super mouseDown:event];
}
- (void)copy:(id)sender {
    [[self window] tryToPerform:@selector(copy:) with:sender];
}
@end

@implementation _ZNNRButton
- (BOOL)acceptsFirstResponder {
    return NO;
}
@end

@interface ZNHistoryLookupPanel (Private)
+ (void)_buildSharedPanel;
- (void)__init__;
- (void)isearchDirection:(BOOL)forward;
- (NSString *)_historyEntryText:(int)i;
@end

@implementation ZNHistoryLookupPanel

+ (id)allocWithZone:(NSZone *)zone {
    if (!sharedPanel)
        sharedPanel = [super allocWithZone:zone];
    return sharedPanel;
}

+ (ZNHistoryLookupPanel *)sharedHistoryPanel {
    static BOOL ready = NO;
    if (!ready) {
        ZNUnregisteredScope unregistered;
        [ZNWindowBuilder loadWindowsNamed:@"ZNHistoryLookupPanel"
                                    owner:self
                                  builder:@selector(_buildSharedPanel)];
        if (!sharedPanel) {
            ZNWarning("history lookup panel: no panel was made");
            return nil;
        }
        ready = YES;
        [sharedPanel __init__];
    }
    return sharedPanel;
}

// The same objects as the resource, made in code.
+ (void)_buildSharedPanel {
    NSUInteger style = NSTitledWindowMask | NSClosableWindowMask | NSResizableWindowMask;
    ZNHistoryLookupPanel *panel = [[self alloc] initWithContentRect:NSMakeRect(150, 150, 420, 320)
                                                          styleMask:style
                                                            backing:NSBackingStoreBuffered
                                                              defer:YES];
    [panel setTitle:@"History"];
    [panel setReleasedWhenClosed:NO];
    NSView *v = [panel contentView];
    panel->_textView = (ZNTextView *)[ZNWindowBuilder textViewOfClass:[_ZNHistoryText class]
                                                                frame:NSMakeRect(0, 70, 420, 250)
                                                               inView:v];
    [ZNWindowBuilder labelWithString:@"Search:" frame:NSMakeRect(10, 42, 60, 20) inView:v];
    panel->_findTextField = [ZNWindowBuilder labelWithString:@""
                                                       frame:NSMakeRect(70, 42, 340, 20)
                                                      inView:v];
    struct {
        NSString *title;
        SEL action;
        CGFloat x;
    } buttons[] = {{@"Clear", @selector(flushHistory:), 10},
                   {@"Previous", @selector(findPrevious:), 100},
                   {@"Next", @selector(findNext:), 180},
                   {@"Cancel", @selector(cancel:), 260},
                   {@"OK", @selector(ok:), 340}};
    for (auto &b : buttons) {
        _ZNNRButton *button =
            [[[_ZNNRButton alloc] initWithFrame:NSMakeRect(b.x, 10, 75, 24)] autorelease];
        [button setTitle:b.title];
        [button setTarget:panel];
        [button setAction:b.action];
        [v addSubview:button];
    }
}

- (void)__init__ {
    [self setDelegate:(id)self];
    [_textView znAwake];
    [_textView setEditable:YES];
    [_historyAttributes release];
    _historyAttributes = [[_textView typingAttributes] copy];
    [_textView setBackgroundColor:[NSColor colorWithCalibratedWhite:5.0 / 6.0 alpha:1]];
    [self setFrameAutosaveName:@"ZNHistoryLookupPanel"];
    [self makeFirstResponder:_textView];
    _ranges = [[NSMutableArray alloc] init];
}

- (void)dealloc {
    ZNWarning("the shared history lookup panel is freed");
    [_history release];
    [_ranges release];
    [_historyAttributes release];
    [super dealloc];
}

- (NSTextView *)listing {
    return _textView;
}

- (NSString *)searchString {
    return [_findTextField stringValue];
}

- (NSDictionary *)markedTextAttributes {
    static NSDictionary *attributes = nil;
    if (!attributes) {
        ZNUnregisteredScope unregistered;
        NSMutableDictionary *d = [NSMutableDictionary dictionaryWithDictionary:_historyAttributes];
        [d setObject:[NSNumber numberWithInt:NSUnderlineStyleSingle]
              forKey:NSUnderlineStyleAttributeName];
        [d setObject:[NSColor colorWithCalibratedRed:0 green:0 blue:99 / 255.0 alpha:1]
              forKey:NSForegroundColorAttributeName];
        [d setObject:[NSColor yellowColor] forKey:NSBackgroundColorAttributeName];
        attributes = [d copy];
    }
    return attributes;
}

- (void)showHistoryOf:(id)delegate {
    _hdelegate = delegate;
    [self revert:nil];
    [self makeFirstResponder:_textView];
}

- (NSString *)runModalForDelegate:(id)delegate {
    [self showHistoryOf:delegate];
    NSInteger code = [NSApp runModalForWindow:self];
    [self orderOut:nil];
    NSString *answer = nil;
    if (code == 1) {
        NSRange sel = [_textView selectedRange];
        NSUInteger at = NSMaxRange(sel) - (sel.length ? 1 : 0);
        if ([_hdelegate respondsToSelector:@selector(setHistoryIndex:)])
            [_hdelegate setHistoryIndex:[self _itemIndexAt:at]];
        answer = [self _selectedText];
    }
    [_history release];
    _history = nil;
    _hdelegate = nil;
    return answer;
}

- (NSString *)_historyEntryText:(int)i {
    id entry = [_history objectAtIndex:i];
    return [entry isKindOfClass:[NSString class]] ? entry : [entry description];
}

- (void)revert:(id)sender {
    (void)sender;
    [self unmarkText];
    [_history release];
    id history = [_hdelegate respondsToSelector:@selector(history)] ? [_hdelegate history] : nil;
    _history = [history isKindOfClass:[NSArray class]] ? [history copy] : [[NSArray alloc] init];
    _historyOffset =
        [_hdelegate respondsToSelector:@selector(historyOffset)] ? [_hdelegate historyOffset] : 0;
    [_ranges removeAllObjects];
    NSMutableAttributedString *listing = [[[NSMutableAttributedString alloc] init] autorelease];
    for (int i = 0; i < static_cast<int>([_history count]); i++) {
        NSString *separator = [NSString stringWithFormat:@"--- %d ---\n", i + _historyOffset];
        [listing appendAttributedString:[[[NSAttributedString alloc]
                                            initWithString:separator
                                                attributes:separatorAttributes()] autorelease]];
        NSString *entry = [self _historyEntryText:i];
        if (!endsWithLineBreak(entry))
            entry = [entry stringByAppendingString:@"\n"];
        NSRange range = NSMakeRange([listing length], [entry length]);
        [listing appendAttributedString:[[[NSAttributedString alloc]
                                            initWithString:entry
                                                attributes:_historyAttributes] autorelease]];
        [_ranges addObject:NSStringFromRange(range)];
    }
    [listing appendAttributedString:[[[NSAttributedString alloc]
                                        initWithString:@"--- end ---"
                                            attributes:separatorAttributes()] autorelease]];
    NSTextStorage *storage = [_textView textStorage];
    if ([_textView shouldChangeTextInRange:NSMakeRange(0, [storage length])
                         replacementString:[listing string]]) {
        [storage setAttributedString:listing];
        [_textView didChangeText];
    } else {
        ZNWarning("history lookup panel: the listing refused its text");
    }
    int index =
        [_hdelegate respondsToSelector:@selector(historyIndex)] ? [_hdelegate historyIndex] : -1;
    if (index < 0 || index >= static_cast<int>([_ranges count]))
        index = static_cast<int>([_ranges count]) - 1;
    [self _selectHistoryItem:index];
    [_findTextField setStringValue:@""];
}

- (void)_selectHistoryItem:(int)index {
    if (index < 0 || index >= static_cast<int>([_ranges count]))
        return;
    NSRange range = NSRangeFromString([_ranges objectAtIndex:index]);
    [_textView setSelectedRange:range];
    [_textView scrollRangeToVisible:range];
}

- (int)_itemIndexAt:(NSUInteger)position {
    int count = static_cast<int>([_ranges count]);
    for (int i = 0; i < count; i++)
        if (NSMaxRange(NSRangeFromString([_ranges objectAtIndex:i])) > position)
            return i;
    return count - 1;
}

- (int)entryContaining:(NSUInteger)position {
    for (int i = 0; i < static_cast<int>([_ranges count]); i++)
        if (NSLocationInRange(position, NSRangeFromString([_ranges objectAtIndex:i])))
            return i;
    return -1;
}

- (NSString *)_selectedText {
    NSRange sel = [_textView selectedRange];
    NSString *text = [_textView string];
    NSMutableString *result = [NSMutableString string];
    for (NSUInteger i = 0; i < [_ranges count]; i++) {
        NSRange part = NSIntersectionRange(NSRangeFromString([_ranges objectAtIndex:i]), sel);
        if (part.length)
            [result appendString:[text substringWithRange:part]];
    }
    if (endsWithLineBreak(result))
        [result deleteCharactersInRange:NSMakeRange([result length] - 1, 1)];
    return result;
}

// Moving and picking

- (void)moveDown:(id)sender {
    (void)sender;
    [self unmarkText];
    NSRange sel = [_textView selectedRange];
    int i = [self entryContaining:NSMaxRange(sel) - (sel.length ? 1 : 0)];
    int last = static_cast<int>([_ranges count]) - 1;
    [self _selectHistoryItem:i < 0 ? 0 : MIN(i + 1, last)];
}

- (void)moveUp:(id)sender {
    (void)sender;
    [self unmarkText];
    int i = [self entryContaining:[_textView selectedRange].location];
    [self _selectHistoryItem:i < 0 ? static_cast<int>([_ranges count]) - 1 : MAX(i - 1, 0)];
}

- (void)ok:(id)sender {
    (void)sender;
    [self unmarkText];
    [NSApp stopModalWithCode:1];
}

- (void)cancel:(id)sender {
    (void)sender;
    [self unmarkText];
    [NSApp stopModalWithCode:0];
}

- (BOOL)windowShouldClose:(id)sender {
    [self cancel:sender];
    return YES;
}

- (void)flushHistory:(id)sender {
    if ([_hdelegate respondsToSelector:@selector(setHistory:)])
        [(NSObject *)_hdelegate setHistory:[NSArray array]];
    [self revert:sender];
}

- (void)copy:(id)sender {
    (void)sender;
    NSPasteboard *board = [NSPasteboard generalPasteboard];
    [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    [board setString:[self _selectedText] forType:NSStringPboardType];
}

// Marking

- (BOOL)hasMarkedText {
    return (_flags & kMarked) != 0;
}

- (NSRange)markedRange {
    return [self hasMarkedText] ? _markedRange : NSMakeRange(NSNotFound, 0);
}

- (void)setMarkedTextRange:(NSRange)range {
    [self unmarkText];
    if (NSMaxRange(range) > [[_textView string] length])
        return;
    if ([_textView shouldChangeTextInRange:range replacementString:nil]) {
        _markedRange = range;
        _flags |= kMarked;
        [[_textView textStorage] setAttributes:[self markedTextAttributes] range:range];
    }
}

- (void)unmarkText {
    if (!(_flags & kMarked))
        return;
    _flags &= ~kForward;
    if ([_textView shouldChangeTextInRange:_markedRange replacementString:nil]) {
        _flags &= ~kMarked;
        if (NSMaxRange(_markedRange) <= [[_textView string] length])
            [[_textView textStorage] setAttributes:_historyAttributes range:_markedRange];
    }
}

// Searching

- (void)isearchDirection:(BOOL)forward {
    BOOL beep = !(_flags & kQuiet);
    _flags &= ~kQuiet;
    [self makeFirstResponder:_textView];
    NSString *find = [_findTextField stringValue];
    if ([find length] == 0) {
        [self unmarkText];
        return;
    }
    if (forward)
        _flags |= kForward;
    else
        _flags &= ~kForward;
    NSString *text = [_textView string];
    NSUInteger length = [text length];
    NSUInteger start;
    if ([self hasMarkedText]) {
        BOOL same =
            _markedRange.length == [find length] &&
            [[text substringWithRange:_markedRange] caseInsensitiveCompare:find] == NSOrderedSame;
        if (same)
            start = forward ? NSMaxRange(_markedRange) : _markedRange.location;
        else
            start = forward ? _markedRange.location
                            : MIN(length, _markedRange.location + [find length]);
    } else {
        NSRange sel = [_textView selectedRange];
        start = forward ? sel.location : NSMaxRange(sel);
    }
    NSRange scope = forward ? NSMakeRange(start, length - start) : NSMakeRange(0, start);
    int count = static_cast<int>([_ranges count]);
    int i = [self _itemIndexAt:forward ? start : (start ? start - 1 : 0)];
    unsigned options = NSCaseInsensitiveSearch | (forward ? 0 : NSBackwardsSearch);
    for (; i >= 0 && i < count; i += forward ? 1 : -1) {
        NSRange part = NSIntersectionRange(NSRangeFromString([_ranges objectAtIndex:i]), scope);
        if (part.length == 0)
            continue;
        NSRange found = [text rangeOfString:find options:options range:part];
        if (found.location != NSNotFound && found.length) {
            [self _selectHistoryItem:i];
            [self setMarkedTextRange:found];
            if (forward)
                _flags |= kForward;
            return;
        }
    }
    if (beep)
        NSBeep();
}

- (void)findNext:(id)sender {
    (void)sender;
    BOOL alternate = ([[NSApp currentEvent] modifierFlags] & NSAlternateKeyMask) != 0;
    [self isearchDirection:!alternate];
}

- (void)findPrevious:(id)sender {
    (void)sender;
    BOOL alternate = ([[NSApp currentEvent] modifierFlags] & NSAlternateKeyMask) != 0;
    [self isearchDirection:alternate];
}

- (void)keyDown:(NSEvent *)event {
    NSString *characters = [event characters];
    if ([characters length] != 1) {
        [super keyDown:event];
        [self makeFirstResponder:_textView];
        return;
    }
    unichar c = [characters characterAtIndex:0];
    BOOL command = ([event modifierFlags] & NSCommandKeyMask) != 0;
    if (c == 3 || c == 27)
        [self cancel:self];
    else if (c == '\r' || c == '\n')
        [self ok:self];
    else if (command && c == 'r')
        [self findPrevious:self];
    else if (command && c == 's')
        [self findNext:self];
    else if (c == NSDownArrowFunctionKey || c == 14)
        [self moveDown:self];
    else if (c == NSUpArrowFunctionKey || c == 16)
        [self moveUp:self];
    else if (command && c == 'k')
        [self flushHistory:self];
    else if (command)
        return;
    else if (c < 128 && (isalnum(c) || ispunct(c) || c == ' ' || c == '\t')) {
        [_findTextField
            setStringValue:[[_findTextField stringValue] stringByAppendingString:characters]];
        [self isearchDirection:(_flags & kForward) != 0];
    } else if (c == 8 || c == 127) {
        NSString *find = [_findTextField stringValue];
        if ([find length]) {
            [_findTextField setStringValue:[find substringToIndex:[find length] - 1]];
            _flags |= kQuiet;
            [self isearchDirection:(_flags & kForward) != 0];
        }
    } else {
        [super keyDown:event];
        [self makeFirstResponder:_textView];
    }
}

@end
