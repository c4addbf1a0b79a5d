// The script text view: bracket matching, indentation, the preference look.
#include <KelAppKit/ZNTextFinder.h>
#include <KelAppKit/ZNTextView.h>

#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <cctype>
#include <vector>

namespace {
int indentWidthSetting = 0;
int autoIndentSetting = -1;
NSDictionary *generalAttributes = nil;
NSDictionary *selectAttributes = nil;
BOOL wordWrapSetting = NO;
BOOL wordWrapRead = NO;
NSMutableParagraphStyle *paragraph = nil;
NSMutableString *scratchIndent = nil;
NSMutableString *scratchBlock = nil;

// The flash of a matching bracket: one view at a time, restored by a timer.
ZNTextView *flashView = nil;
NSRange flashRange;
NSUInteger flashCaret = 0;

id preference(NSString *key) { return [[ZNPreferences sharedPreferences] objectForKey:key]; }

int intPreference(NSString *key, int fallback) {
    id value = preference(key);
    return [value respondsToSelector:@selector(intValue)] ? [value intValue] : fallback;
}

int braceKind(unichar c) {
    switch (c) {
    case '(':
    case '[':
    case '{': return 1;
    case ')':
    case ']':
    case '}': return -1;
    default: return 0;
    }
}

unichar partner(unichar c) {
    switch (c) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case ')': return '(';
    case ']': return '[';
    default: return '{';
    }
}

struct Chars {
    std::vector<unichar> c;
    explicit Chars(NSString *s) : c([s length]) {
        if (!c.empty())
            [s getCharacters:c.data() range:NSMakeRange(0, c.size())];
    }
    long size() const { return static_cast<long>(c.size()); }
};

long seekForward(const Chars &t, unichar target, long p, int depth) {
    if (depth < 0)
        return -1;
    for (;;) {
        if (p < 0 || ++p >= t.size())
            return -1;
        unichar c = t.c[p];
        if (c == target)
            return p;
        if (braceKind(c) == 1 && (p = seekForward(t, partner(c), p, depth - 1)) < 0)
            return -1;
    }
}

long seekBackward(const Chars &t, unichar target, long p, int depth) {
    if (depth < 0)
        return -1;
    for (;;) {
        if (--p < 0)
            return -1;
        unichar c = t.c[p];
        if (c == target)
            return p;
        if (braceKind(c) == -1 && (p = seekBackward(t, partner(c), p, depth - 1)) < 0)
            return -1;
    }
}

long matchingBrace(const Chars &t, long i) {
    if (i < 0 || i >= t.size())
        return -1;
    unichar c = t.c[i];
    switch (braceKind(c)) {
    case 1: return seekForward(t, partner(c), i, ZNOpt_MaxRecursion);
    case -1: return seekBackward(t, partner(c), i, ZNOpt_MaxRecursion);
    default: return -1;
    }
}

// Columns of the blanks from *index (tabs every 8 columns); *index is left
// on the first other character.
int leadingColumns(NSString *text, NSUInteger *index) {
    int columns = 0;
    NSUInteger length = [text length];
    for (; *index < length; ++*index) {
        unichar c = [text characterAtIndex:*index];
        if (c == ' ')
            columns++;
        else if (c == '\t')
            columns = (columns + 8) / 8 * 8;
        else
            break;
    }
    return columns;
}

NSString *indentation(int columns, BOOL tabify) {
    if (!scratchIndent)
        scratchIndent = [[NSMutableString alloc] init];
    [scratchIndent setString:@""];
    if (columns <= 0)
        return scratchIndent;
    int blanks = columns;
    if (tabify) {
        for (int i = 0; i < columns / 8; i++)
            [scratchIndent appendString:@"\t"];
        blanks = columns % 8;
    }
    for (int i = 0; i < blanks; i++)
        [scratchIndent appendString:@" "];
    return scratchIndent;
}

void endFlash() {
    if (!flashView)
        return;
    ZNTextView *view = flashView;
    flashView = nil;
    [NSObject cancelPreviousPerformRequestsWithTarget:view
                                             selector:@selector(_endFlash)
                                               object:nil];
    NSRange now = [view selectedRange];
    if (now.location == flashRange.location && now.length == flashRange.length &&
        flashCaret <= [[view string] length])
        [view setSelectedRange:NSMakeRange(flashCaret, 0)];
    [view release];
}

NSArray *timerModes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                     NSEventTrackingRunLoopMode, nil];
}
} // namespace

long ZNTextView_MatchingBrace(NSString *text, long index) {
    if (![text isKindOfClass:[NSString class]])
        return -1;
    return matchingBrace(Chars(text), index);
}

@interface ZNTextView (Flash)
- (void)_endFlash;
- (void)__selectionDidChangeNotification:(NSNotification *)note;
@end

@implementation ZNTextView

+ (int)indentWidth {
    if (indentWidthSetting < 1)
        indentWidthSetting = intPreference(@"IndentWidth", 2);
    // The preference panel offers 1 to 8; anything else counts as the default.
    if (indentWidthSetting < 1)
        indentWidthSetting = 2;
    return indentWidthSetting;
}

+ (void)setIndentWidth:(int)width {
    indentWidthSetting = width;
}

+ (BOOL)shouldAutoIndent {
    if (autoIndentSetting < 0)
        autoIndentSetting =
            preference(@"AutoIndent") ? (intPreference(@"AutoIndent", 1) & 0xff) != 0 : 1;
    return autoIndentSetting != 0;
}

+ (void)setShouldAutoIndent:(BOOL)flag {
    autoIndentSetting = flag ? 1 : 0;
}

- (id)initWithFrame:(NSRect)frame textContainer:(NSTextContainer *)container {
    if ((self = [super initWithFrame:frame textContainer:container]))
        [self znAwake];
    return self;
}

- (void)znAwake {
    [self setRichText:NO];
    [self _setDefaultAttributes];
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(__selectionDidChangeNotification:)
                                                 name:NSTextViewDidChangeSelectionNotification
                                               object:self];
}

- (void)dealloc {
    if (flashView == self) {
        flashView = nil;
        [self release];
    }
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [super dealloc];
}

- (void)_setDefaultAttributes {
    [self setSelectedTextAttributes:[ZNTextView selectAttr]];
    NSMutableDictionary *typing = [[[ZNTextView generalAttr] mutableCopy] autorelease];
    if (NSColor *background = [typing objectForKey:NSBackgroundColorAttributeName])
        [self setBackgroundColor:background];
    [typing removeObjectForKey:NSBackgroundColorAttributeName];
    [self setTypingAttributes:typing];
    if (NSFont *font = [typing objectForKey:NSFontAttributeName])
        [self setFont:font];
}

- (int)indentWidth {
    return [ZNTextView indentWidth];
}

- (BOOL)shouldAutoIndent {
    return [ZNTextView shouldAutoIndent];
}

- (BOOL)shouldTabify {
    return YES;
}

- (NSString *)_substringForRange:(NSRange)range {
    return [[self string] substringWithRange:range];
}

// Bracket matching

- (void)__selectionDidChangeNotification:(NSNotification *)note {
    (void)note;
    NSRange sel = [self selectedRange];
    if (sel.length != 1)
        return;
    NSEvent *event = [NSApp currentEvent];
    if (!event || [event type] != NSLeftMouseUp || [event clickCount] != 2)
        return;
    NSString *text = [self string];
    long m = ZNTextView_MatchingBrace(text, static_cast<long>(sel.location));
    if (m < 0) {
        if (braceKind([text characterAtIndex:sel.location]))
            NSBeep();
        return;
    }
    NSUInteger low = MIN(sel.location, static_cast<NSUInteger>(m));
    NSUInteger high = MAX(sel.location, static_cast<NSUInteger>(m));
    NSRange block = NSMakeRange(low, high - low + 1);
    [self setSelectedRange:block];
    [self scrollRangeToVisible:block];
}

- (void)keyDown:(NSEvent *)event {
    endFlash();
    // The paste key reaches the view only when no menu item binds it (a
    // program without an Edit menu): the view pastes, as the item would.
    NSString *characters = [event charactersIgnoringModifiers];
    if (([event modifierFlags] & NSCommandKeyMask) && [characters isEqualToString:@"v"]) {
        [self paste:self];
        return;
    }
    [super keyDown:event];
}

- (void)mouseDown:(NSEvent *)event {
    endFlash();
    [super mouseDown:event];
}

- (void)didChangeText {
    [super didChangeText];
    NSRange sel = [self selectedRange];
    if (sel.length != 0 || sel.location == 0 || [[self window] firstResponder] != self)
        return;
    NSEvent *event = [NSApp currentEvent];
    if (!event || [event type] != NSKeyDown)
        return;
    NSString *typed = [event characters];
    if ([typed length] == 0)
        return;
    unichar first = [typed characterAtIndex:0];
    if (first > 127 || !ispunct(first))
        return;
    long m = ZNTextView_MatchingBrace([self string], static_cast<long>(sel.location) - 1);
    if (m < 0)
        return;
    // Selected for 0.12 s by a timer: the main thread never sleeps.  The
    // next key or click ends the flash first, so it never types over it.
    endFlash();
    flashView = [self retain];
    flashRange = NSMakeRange(static_cast<NSUInteger>(m), 1);
    flashCaret = sel.location;
    [self setSelectedRange:flashRange];
    [self display];
    [[self window] flushWindow];
    [self performSelector:@selector(_endFlash) withObject:nil afterDelay:0.12 inModes:timerModes()];
}

- (void)_endFlash {
    if (flashView == self)
        endFlash();
}

// Indentation

- (NSString *)_indentString:(NSString *)block
                     spaces:(int)delta
                      range:(NSRange *)selection
                     tabify:(BOOL)tabify {
    NSUInteger length = [block length];
    if (length == 0) {
        NSString *result = indentation(delta, tabify);
        if (selection)
            *selection = NSMakeRange([result length], 0);
        return result;
    }
    if (!scratchBlock)
        scratchBlock = [[NSMutableString alloc] init];
    [scratchBlock setString:@""];
    NSUInteger firstBlank = 0, firstEnd = 0, newFirstEnd = 0;
    NSUInteger lastStart = 0, lastBlank = 0, newLastStart = 0, newLastBlank = 0;
    for (NSUInteger start = 0; start < length;) {
        NSUInteger end;
        [block getLineStart:NULL end:&end contentsEnd:NULL forRange:NSMakeRange(start, 0)];
        NSUInteger k = start;
        int columns = leadingColumns(block, &k);
        if (k > end)
            k = end;
        NSUInteger newStart = [scratchBlock length];
        [scratchBlock appendString:indentation(columns + delta, tabify)];
        NSUInteger newBlank = [scratchBlock length];
        [scratchBlock appendString:[block substringWithRange:NSMakeRange(k, end - k)]];
        if (start == 0) {
            firstBlank = k;
            firstEnd = end;
            newFirstEnd = [scratchBlock length];
        }
        lastStart = start;
        lastBlank = k;
        newLastStart = newStart;
        newLastBlank = newBlank;
        start = end;
    }
    (void)lastStart;
    (void)newLastStart;
    if (selection) {
        NSUInteger newLength = [scratchBlock length];
        NSUInteger trimmed = length;
        while (trimmed > 0 && ([block characterAtIndex:trimmed - 1] == '\n' ||
                               [block characterAtIndex:trimmed - 1] == '\r'))
            trimmed--;
        long start;
        if (selection->location <= firstBlank && firstBlank < trimmed)
            start = 0;
        else
            start =
                static_cast<long>(newFirstEnd) - static_cast<long>(firstEnd - selection->location);
        NSUInteger oldEnd = NSMaxRange(*selection);
        long end;
        if (oldEnd <= lastBlank)
            end = static_cast<long>(newLastBlank);
        else
            end = static_cast<long>(newLength) - static_cast<long>(length - oldEnd);
        start = MAX(0L, MIN(start, static_cast<long>(newLength)));
        end = MAX(start, MIN(end, static_cast<long>(newLength)));
        *selection = NSMakeRange(static_cast<NSUInteger>(start),
                                 newLength ? static_cast<NSUInteger>(end - start) : 0);
    }
    return scratchBlock;
}

- (void)indentSelectionLevel:(int)level {
    if (![self isEditable]) {
        NSBeep();
        return;
    }
    NSString *text = [self string];
    NSRange change = [self rangeForUserTextChange];
    if (change.location == NSNotFound)
        return;
    NSRange lines = [text lineRangeForRange:change];
    NSRange sel = [self selectedRange];
    NSString *block = [self _substringForRange:lines];
    NSRange relative =
        NSMakeRange(sel.location >= lines.location ? sel.location - lines.location : 0, sel.length);
    NSString *result = [[[self _indentString:block
                                      spaces:level * [self indentWidth]
                                       range:&relative
                                      tabify:[self shouldTabify]] copy] autorelease];
    if ([self shouldChangeTextInRange:lines replacementString:result]) {
        [[self textStorage] replaceCharactersInRange:lines withString:result];
        [self setSelectedRange:NSMakeRange(relative.location + lines.location, relative.length)];
        [self didChangeText];
    }
}

- (void)indentSelectionRight:(id)sender {
    (void)sender;
    [self indentSelectionLevel:1];
}

- (void)indentSelectionLeft:(id)sender {
    (void)sender;
    [self indentSelectionLevel:-1];
}

- (void)deleteBackward:(id)sender {
    [self deleteBackwardUntabify:sender];
}

- (void)deleteBackwardUntabify:(id)sender {
    NSRange change = [self rangeForUserTextChange];
    if (change.location == NSNotFound)
        return;
    if ([self isRichText] || change.length != 0 || change.location == 0) {
        [super deleteBackward:sender];
        return;
    }
    NSString *text = [self string];
    NSUInteger caret = change.location;
    NSUInteger lineStart;
    [text getLineStart:&lineStart end:NULL contentsEnd:NULL forRange:NSMakeRange(caret - 1, 0)];
    if (caret == lineStart) {
        [super deleteBackward:sender];
        return;
    }
    NSUInteger k = lineStart;
    int columns = leadingColumns(text, &k);
    if (k < caret || columns == 0) {
        [super deleteBackward:sender];
        return;
    }
    if (k <= lineStart)
        ZNWarning("deleteBackwardUntabify: no indentation before the caret");
    int width = columns - 1;
    if ([self shouldAutoIndent]) {
        int step = MAX(1, [self indentWidth]);
        width = width / step * step;
    }
    NSRange run = NSMakeRange(lineStart, k - lineStart);
    NSString *replacement = [[indentation(width, [self shouldTabify]) copy] autorelease];
    if ([self shouldChangeTextInRange:run replacementString:replacement]) {
        [[self textStorage] replaceCharactersInRange:run withString:replacement];
        [self setSelectedRange:NSMakeRange(lineStart + [replacement length], 0)];
        [self didChangeText];
    }
}

- (void)insertNewline:(id)sender {
    [super insertNewline:sender];
    if ([self shouldAutoIndent])
        [self _autoIndent];
}

- (void)_autoIndent {
    if ([self isFieldEditor])
        return;
    NSRange change = [self rangeForUserTextChange];
    if (change.location == NSNotFound || change.location == 0)
        return;
    NSString *text = [self string];
    NSUInteger lineStart;
    [text getLineStart:&lineStart
                   end:NULL
           contentsEnd:NULL
              forRange:NSMakeRange(change.location, 0)];
    if (lineStart == 0)
        return;
    NSUInteger previous;
    [text getLineStart:&previous end:NULL contentsEnd:NULL forRange:NSMakeRange(lineStart - 1, 0)];
    int columns = leadingColumns(text, &previous);
    NSString *indent = indentation(columns, [self shouldTabify]);
    if ([indent length])
        [self insertText:[[indent copy] autorelease]];
}

- (void)forwardDeleteWord:(id)sender {
    [self deleteWordForward:sender];
}

- (void)processOpenBrace:(id)sender {
    (void)sender;
    [self insertText:@"{"];
}

@end

@implementation ZNTextView (Attributes)

+ (NSParagraphStyle *)paragraphStyle {
    if (!paragraph) {
        ZNUnregisteredScope unregistered;
        paragraph = [[NSParagraphStyle defaultParagraphStyle] mutableCopy];
        [paragraph setLineBreakMode:[self wordWrap] ? NSLineBreakByWordWrapping
                                                    : NSLineBreakByCharWrapping];
        [paragraph setTabStops:[NSArray array]];
        NSFont *font = [NSFont userFixedPitchFontOfSize:10];
        CGFloat width = font ? [font widthOfString:@"01234567"] : 48;
        for (int k = 1; k <= 9; k++) {
            NSTextTab *tab = [[NSTextTab alloc] initWithType:NSLeftTabStopType location:k * width];
            [paragraph addTabStop:tab];
            [tab release];
        }
    }
    return paragraph;
}

+ (NSDictionary *)generalAttr {
    if (!generalAttributes) {
        ZNUnregisteredScope unregistered;
        NSMutableDictionary *d = [NSMutableDictionary dictionary];
        [d setObject:[self paragraphStyle] forKey:NSParagraphStyleAttributeName];
        if (NSFont *font = [NSFont userFixedPitchFontOfSize:10])
            [d setObject:font forKey:NSFontAttributeName];
        [d setObject:[NSColor blackColor] forKey:NSForegroundColorAttributeName];
        [d setObject:[NSColor whiteColor] forKey:NSBackgroundColorAttributeName];
        id stored = preference(@"GeneralTextAttr");
        if ([stored isKindOfClass:[NSDictionary class]])
            [d addEntriesFromDictionary:stored];
        generalAttributes = [d copy];
    }
    return generalAttributes;
}

+ (void)setGeneralAttr:(NSDictionary *)attributes {
    if (![attributes isKindOfClass:[NSDictionary class]])
        return;
    [attributes retain];
    [generalAttributes release];
    generalAttributes = attributes;
    [[ZNPreferences sharedPreferences] setObject:attributes forKey:@"GeneralTextAttr"];
}

+ (NSDictionary *)selectAttr {
    if (!selectAttributes) {
        ZNUnregisteredScope unregistered;
        NSMutableDictionary *d =
            [NSMutableDictionary dictionaryWithObject:[NSColor lightGrayColor]
                                               forKey:NSBackgroundColorAttributeName];
        id stored = preference(@"SelectTextAttr");
        if ([stored isKindOfClass:[NSDictionary class]])
            [d addEntriesFromDictionary:stored];
        selectAttributes = [d copy];
    }
    return selectAttributes;
}

+ (void)setSelectAttr:(NSDictionary *)attributes {
    if (![attributes isKindOfClass:[NSDictionary class]])
        return;
    [attributes retain];
    [selectAttributes release];
    selectAttributes = attributes;
    [[ZNPreferences sharedPreferences] setObject:attributes forKey:@"SelectTextAttr"];
}

+ (BOOL)wordWrap {
    if (!wordWrapRead) {
        wordWrapRead = YES;
        wordWrapSetting = (intPreference(@"WordWrap", 0) & 0xff) != 0;
    }
    return wordWrapSetting;
}

+ (void)setWordWrap:(BOOL)flag {
    flag = flag ? YES : NO;
    if (flag != [self wordWrap]) {
        [paragraph release];
        paragraph = nil;
        [[ZNPreferences sharedPreferences] setObject:[NSNumber numberWithBool:flag]
                                              forKey:@"WordWrap"];
    }
    wordWrapSetting = flag;
}

@end

@implementation ZNTextView (ZNFindPanel)

- (void)orderFrontFindPanel:(id)sender {
    [[ZNTextFinder sharedInstance] orderFrontFindPanel:sender];
}

- (void)performFindPanelAction:(id)sender {
    [[ZNTextFinder sharedInstance] performFindPanelAction:sender];
}

- (void)findNext:(id)sender {
    [[ZNTextFinder sharedInstance] findNext:sender];
}

- (void)findPrevious:(id)sender {
    [[ZNTextFinder sharedInstance] findPrevious:sender];
}

- (void)enterSelection:(id)sender {
    (void)sender;
    NSRange sel = [self selectedRange];
    if (sel.length == 0) {
        NSBeep();
        return;
    }
    [[ZNTextFinder sharedInstance] setFindString:[[self string] substringWithRange:sel]];
}

- (void)jumpToSelection:(id)sender {
    (void)sender;
    [self scrollRangeToVisible:[self selectedRange]];
}

@end
