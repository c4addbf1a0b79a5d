// The command text: transcript, prompts and the command, and its history.
#include <KelAppKit/ZNCommandText.h>
#include <KelAppKit/ZNHistoryLookupPanel.h>

#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <vector>

namespace {
const unsigned kParked = 1;    // the last history entry is the parked command
const unsigned kReturning = 2; // a Return is being handled
const NSUInteger kForceMask = NSControlKeyMask | NSNumericPadKeyMask;

// One line of the input area: its prompt, then its text in the command.
struct Segment {
    NSUInteger prompt, promptLength; // text positions
    NSUInteger line;                 // text position of the line
    NSUInteger command, length;      // the line in the command, line break included
};

std::vector<Segment> layout(NSUInteger location, NSString *p0, NSString *p2, NSString *command) {
    std::vector<Segment> segments;
    NSUInteger length = [command length], at = location, c = 0;
    bool first = true;
    for (;;) {
        NSString *prompt = first ? p0 : p2;
        Segment s;
        s.prompt = at;
        s.promptLength = [prompt length];
        s.line = at + s.promptLength;
        s.command = c;
        NSUInteger end = c;
        if (c < length)
            [command getLineStart:NULL end:&end contentsEnd:NULL forRange:NSMakeRange(c, 0)];
        s.length = end - c;
        segments.push_back(s);
        at = s.line + s.length;
        c = end;
        first = false;
        // After a line break another prompt follows, even on the empty last line.
        if (c >= length &&
            (s.length == 0 || ![[NSCharacterSet newlineCharacterSet]
                                  characterIsMember:[command characterAtIndex:c - 1]]))
            break;
    }
    return segments;
}

bool endsWithLineBreak(NSString *s) {
    NSUInteger n = [s length];
    return n && ([s characterAtIndex:n - 1] == '\n' || [s characterAtIndex:n - 1] == '\r');
}

NSDictionary *attributesWithColour(double r, double g, double b, NSString *key) {
    NSMutableDictionary *d = [NSMutableDictionary dictionary];
    [d setObject:[ZNTextView paragraphStyle] forKey:NSParagraphStyleAttributeName];
    if (NSFont *font = [NSFont userFixedPitchFontOfSize:10])
        [d setObject:font forKey:NSFontAttributeName];
    [d setObject:[NSColor colorWithCalibratedRed:r green:g blue:b alpha:1]
          forKey:NSForegroundColorAttributeName];
    id stored = [[ZNPreferences sharedPreferences] objectForKey:key];
    if ([stored isKindOfClass:[NSDictionary class]])
        [d addEntriesFromDictionary:stored];
    return [d copy];
}

NSDictionary *outputAttributes = nil;

// A replaced dictionary that is in use now is followed by its replacement.
void replaceAttributes(NSDictionary **slot, NSDictionary **current, NSDictionary *attributes) {
    if (![attributes isKindOfClass:[NSDictionary class]])
        return;
    [attributes retain];
    if (*current == *slot)
        *current = attributes;
    [*slot release];
    *slot = attributes;
}

class ReturnGuard {
  public:
    explicit ReturnGuard(unsigned *flags) : flags_(flags) { *flags_ |= kReturning; }
    ~ReturnGuard() { *flags_ &= ~kReturning; }
    ReturnGuard(const ReturnGuard &) = delete;
    ReturnGuard &operator=(const ReturnGuard &) = delete;

  private:
    unsigned *flags_;
};
} // namespace

@implementation ZNCommandText (Attributes)

// Each getter builds its dictionary once; its setter replaces it and
// stores it in the preference store (read by the next process).
#define ZN_CACHED_ATTRIBUTES(name, setter, key, r, g, b)                                           \
    static NSDictionary *name##Cached = nil;                                                       \
    +(NSDictionary *)name {                                                                        \
        if (!name##Cached) {                                                                       \
            ZNUnregisteredScope unregistered;                                                      \
            name##Cached = attributesWithColour(r, g, b, key);                                     \
        }                                                                                          \
        return name##Cached;                                                                       \
    }                                                                                              \
    +(void)setter(NSDictionary *) attributes {                                                     \
        if (![attributes isKindOfClass:[NSDictionary class]])                                      \
            return;                                                                                \
        NSDictionary *copied = [attributes copy];                                                  \
        [name##Cached release];                                                                    \
        name##Cached = copied;                                                                     \
        [[ZNPreferences sharedPreferences] setObject:copied forKey:key];                           \
    }
ZN_CACHED_ATTRIBUTES(promptAttr, setPromptAttr:, @"PromptAttr", 0, 50 / 255.0, 6 / 255.0)
ZN_CACHED_ATTRIBUTES(oldPromptAttr, setOldPromptAttr:, @"OldPromptAttr", 65 / 255.0, 1 / 255.0,
                     76 / 255.0)
ZN_CACHED_ATTRIBUTES(histPromptAttr, setHistPromptAttr:, @"HistPromptAttr", 65 / 255.0, 1 / 255.0,
                     76 / 255.0)
ZN_CACHED_ATTRIBUTES(inputAttr, setInputAttr:, @"InputAttr", 0.25, 0, 0.25)
ZN_CACHED_ATTRIBUTES(oldInputAttr, setOldInputAttr:, @"OldInputAttr", 0, 0, 99 / 255.0)
ZN_CACHED_ATTRIBUTES(histInputAttr, setHistInputAttr:, @"HistInputAttr", 0, 50 / 255.0, 6 / 255.0)
#undef ZN_CACHED_ATTRIBUTES

+ (NSDictionary *)outputAttr {
    if (outputAttributes)
        return outputAttributes;
    NSMutableDictionary *d = [NSMutableDictionary dictionary];
    [d setObject:[ZNTextView paragraphStyle] forKey:NSParagraphStyleAttributeName];
    if (NSFont *font = [NSFont userFixedPitchFontOfSize:10])
        [d setObject:font forKey:NSFontAttributeName];
    [d setObject:[NSColor blackColor] forKey:NSForegroundColorAttributeName];
    return d;
}

+ (void)setOutputAttr:(NSDictionary *)attributes {
    [attributes retain];
    [outputAttributes release];
    outputAttributes = attributes;
}

@end

@implementation ZNCommandText

- (id)initWithFrame:(NSRect)frame textContainer:(NSTextContainer *)container {
    if (!(self = [super initWithFrame:frame textContainer:container]))
        return nil;
    _prompt0 = @"% ";
    _prompt2 = @"> ";
    _history = [[NSMutableArray alloc] initWithCapacity:10];
    _historyIdx = _lastHistory = -1;
    _inputRange = NSMakeRange(0, 0);
    _currentInput = [[NSMutableString alloc] initWithCapacity:100];
    _defPromptAttr = [[ZNCommandText promptAttr] retain];
    _oldPromptAttr = [[ZNCommandText oldPromptAttr] retain];
    _histPromptAttr = [[ZNCommandText histPromptAttr] retain];
    _defInputAttr = [[ZNCommandText inputAttr] retain];
    _oldInputAttr = [[ZNCommandText oldInputAttr] retain];
    _histInputAttr = [[ZNCommandText histInputAttr] retain];
    _outputAttr = [[ZNCommandText outputAttr] retain];
    _promptAttr = _defPromptAttr;
    _inputAttr = _defInputAttr;
    [self setUsesFontPanel:NO];
    [self registerForDraggedTypes:KelAppKit_TextDropTypes()];
    [self _redrawInput];
    return self;
}

- (void)dealloc {
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [_prompt0 release];
    [_prompt2 release];
    [_history release];
    [_currentInput release];
    [_auxText release];
    [_defPromptAttr release];
    [_oldPromptAttr release];
    [_histPromptAttr release];
    [_defInputAttr release];
    [_oldInputAttr release];
    [_histInputAttr release];
    [_outputAttr release];
    [_droppedObject release];
    [super dealloc];
}

// Accessors

- (NSString *)prompt0 {
    return _prompt0;
}

- (void)setPrompt0:(NSString *)prompt {
    NSString *old = _prompt0;
    _prompt0 = [(prompt ? prompt : @"") copy];
    [old release];
}

- (NSString *)prompt2 {
    return _prompt2;
}

- (void)setPrompt2:(NSString *)prompt {
    NSString *old = _prompt2;
    _prompt2 = [(prompt ? prompt : @"") copy];
    [old release];
}

- (NSArray *)history {
    return _history;
}

- (void)setHistory:(NSArray *)history {
    NSMutableArray *copy = [NSMutableArray array];
    for (NSUInteger i = 0; i < [history count]; i++)
        if ([[history objectAtIndex:i] isKindOfClass:[NSString class]])
            [copy addObject:[history objectAtIndex:i]];
    [_history release];
    _history = [copy retain];
    _historyIdx = _lastHistory = -1;
    _flags &= ~kParked;
    _cmdCount = static_cast<int>([_history count]);
}

- (NSMutableString *)command {
    return _currentInput;
}

- (int)historyOffset {
    int offset = _cmdCount - static_cast<int>([_history count]);
    if (offset < 0)
        ZNWarning("command text: history offset %d", offset);
    return offset;
}

- (int)historyIndex {
    return _historyIdx >= 0 ? _historyIdx : _lastHistory;
}

- (void)setHistoryIndex:(int)index {
    if (index < 0 || index >= static_cast<int>([_history count]))
        index = -1;
    _historyIdx = _lastHistory = index;
    _flags &= ~kParked;
}

- (NSRange)inputRange {
    return _inputRange;
}

- (BOOL)isReadOnly {
    return YES;
}

- (BOOL)shouldAutoEvaluate {
    return YES;
}

- (BOOL)shouldTabify {
    return NO;
}

- (NSDictionary *)outputAttr {
    return _outputAttr;
}

- (void)setOutputAttr:(NSDictionary *)attributes {
    [attributes retain];
    [_outputAttr release];
    _outputAttr = attributes;
}

- (NSDictionary *)promptAttr {
    return _defPromptAttr;
}
- (NSDictionary *)oldPromptAttr {
    return _oldPromptAttr;
}
- (NSDictionary *)histPromptAttr {
    return _histPromptAttr;
}
- (NSDictionary *)inputAttr {
    return _defInputAttr;
}
- (NSDictionary *)oldInputAttr {
    return _oldInputAttr;
}
- (NSDictionary *)histInputAttr {
    return _histInputAttr;
}
- (void)setPromptAttr:(NSDictionary *)attributes {
    replaceAttributes(&_defPromptAttr, &_promptAttr, attributes);
}
- (void)setOldPromptAttr:(NSDictionary *)attributes {
    replaceAttributes(&_oldPromptAttr, &_promptAttr, attributes);
}
- (void)setHistPromptAttr:(NSDictionary *)attributes {
    replaceAttributes(&_histPromptAttr, &_promptAttr, attributes);
}
- (void)setInputAttr:(NSDictionary *)attributes {
    replaceAttributes(&_defInputAttr, &_inputAttr, attributes);
    if (attributes == _defInputAttr)
        [self setTypingAttributes:attributes];
}
- (void)setOldInputAttr:(NSDictionary *)attributes {
    replaceAttributes(&_oldInputAttr, &_inputAttr, attributes);
}
- (void)setHistInputAttr:(NSDictionary *)attributes {
    replaceAttributes(&_histInputAttr, &_inputAttr, attributes);
}

// Layout

- (NSUInteger)_textLocation:(NSUInteger)c {
    std::vector<Segment> segments = layout(_inputRange.location, _prompt0, _prompt2, _currentInput);
    for (const Segment &s : segments)
        if (c >= s.command && c < s.command + s.length)
            return s.line + (c - s.command);
    return NSMaxRange(_inputRange);
}

- (NSUInteger)_cmdLocation:(NSUInteger)t inPrompt:(BOOL *)inPrompt {
    if (inPrompt)
        *inPrompt = NO;
    std::vector<Segment> segments = layout(_inputRange.location, _prompt0, _prompt2, _currentInput);
    for (const Segment &s : segments) {
        if (t >= s.prompt && t < s.line) {
            if (inPrompt)
                *inPrompt = YES;
            return s.command;
        }
        if (t >= s.line && t < s.line + s.length)
            return s.command + (t - s.line);
    }
    return [_currentInput length];
}

// The command range of a text range; *redraw when it starts in a prompt or
// spans lines.  A backspace at the start of a continuation line takes in
// the line break before it.
- (NSRange)_commandRangeForRange:(NSRange)range redraw:(BOOL *)redraw isBS:(BOOL)backspace {
    NSUInteger end = [_currentInput length];
    std::vector<Segment> segments = layout(_inputRange.location, _prompt0, _prompt2, _currentInput);
    auto find = [&](NSUInteger t, NSUInteger *c, BOOL *prompt, size_t *line) {
        for (size_t i = 0; i < segments.size(); i++) {
            const Segment &s = segments[i];
            if (t >= s.prompt && t < s.line) {
                *c = s.command, *prompt = YES, *line = i;
                return true;
            }
            if (t >= s.line && t < s.line + s.length) {
                *c = s.command + (t - s.line), *prompt = NO, *line = i;
                return true;
            }
        }
        *c = end, *prompt = NO, *line = segments.size() - 1;
        return false;
    };
    NSUInteger start, stop;
    BOOL startInPrompt, stopInPrompt;
    size_t startLine, stopLine;
    if (!find(range.location, &start, &startInPrompt, &startLine))
        return NSMakeRange(end, 0);
    find(NSMaxRange(range), &stop, &stopInPrompt, &stopLine);
    if (startInPrompt || startLine != stopLine)
        *redraw = YES;
    if (backspace && range.length == 1 && startInPrompt && startLine > 0 && start > 0) {
        *redraw = YES;
        return NSMakeRange(start - 1, 1);
    }
    return NSMakeRange(start, stop > start ? stop - start : 0);
}

- (void)_redrawInput {
    NSTextStorage *storage = [self textStorage];
    NSMutableAttributedString *input = [[[NSMutableAttributedString alloc] init] autorelease];
    std::vector<Segment> segments = layout(_inputRange.location, _prompt0, _prompt2, _currentInput);
    for (const Segment &s : segments) {
        NSString *prompt = s.command == 0 ? _prompt0 : _prompt2;
        [input appendAttributedString:[[[NSAttributedString alloc] initWithString:prompt
                                                                       attributes:_promptAttr]
                                          autorelease]];
        if (s.length)
            [input appendAttributedString:[[[NSAttributedString alloc]
                                              initWithString:[_currentInput
                                                                 substringWithRange:NSMakeRange(
                                                                                        s.command,
                                                                                        s.length)]
                                                  attributes:_inputAttr] autorelease]];
    }
    if (NSMaxRange(_inputRange) > [storage length])
        _inputRange.length = [storage length] - _inputRange.location;
    [storage replaceCharactersInRange:_inputRange withAttributedString:input];
    _inputRange.length = [input length];
    [self setTypingAttributes:_inputAttr];
}

- (void)_showInput {
    [self scrollRangeToVisible:NSMakeRange(NSMaxRange(_inputRange), 0)];
}

// Editing

- (void)setString:(NSString *)string {
    (void)string;
    [NSException raise:NSGenericException format:@"Command text is not editable."];
}

- (void)replaceCharactersInRange:(NSRange)range withString:(NSString *)text {
    if (range.location < _inputRange.location) {
        ZNLog("[%s %s] invalid range", [[self description] UTF8String], sel_getName(_cmd));
        return;
    }
    [self _replaceInputWith:text inTextRange:range];
}

- (BOOL)shouldChangeTextInRange:(NSRange)range replacementString:(NSString *)text {
    if (![super shouldChangeTextInRange:range replacementString:text])
        return NO;
    [self _replaceInputWith:text ? text : @"" inTextRange:range];
    return NO;
}

- (BOOL)_replaceInputWith:(NSString *)text inTextRange:(NSRange)range {
    if (![text isKindOfClass:[NSString class]])
        text = text ? [text description] : @"";
    if (range.location < _inputRange.location) {
        range = NSMakeRange(NSMaxRange(_inputRange), 0);
        [self setSelectedRange:range];
        [self _showInput];
    }
    if (range.location > NSMaxRange(_inputRange)) {
        ZNWarning("command text: edit after the input area");
        range = NSMakeRange(NSMaxRange(_inputRange), 0);
    }
    BOOL redraw = NO;
    NSRange c = [self _commandRangeForRange:range redraw:&redraw isBS:[text length] == 0];
    if (NSMaxRange(c) > [_currentInput length])
        c = NSMakeRange([_currentInput length], 0);
    [_currentInput replaceCharactersInRange:c withString:text];
    if (_historyIdx >= 0 && (_flags & kParked)) {
        if ([_history count]) {
            [_history removeLastObject];
            _cmdCount--;
        } else {
            ZNWarning("command text: no parked command in the history");
        }
        _promptAttr = _defPromptAttr;
        _inputAttr = _defInputAttr;
    }
    _lastHistory = _historyIdx;
    _historyIdx = -1;
    _flags &= ~kParked;
    [self _redrawInput];
    [self setSelectedRange:NSMakeRange([self _textLocation:c.location + [text length]], 0)];
    [self _showInput];
    [self didChangeText];
    return YES;
}

- (void)setCommand:(NSString *)command {
    NSString *text = [command isKindOfClass:[NSString class]] ? command : @"";
    {
        ZNUnregisteredScope unregistered;
        [_currentInput setString:text];
    }
    [self _redrawInput];
    [self _showInput];
    [self didChangeText];
}

- (NSString *)_substringForRange:(NSRange)range {
    if (range.location < _inputRange.location)
        return [super _substringForRange:range];
    BOOL redraw = NO;
    NSRange c = [self _commandRangeForRange:range redraw:&redraw isBS:NO];
    return [_currentInput substringWithRange:c];
}

- (void)printOut:(NSString *)text {
    if (![text isKindOfClass:[NSString class]])
        text = text ? [text description] : @"";
    if ([text length] == 0)
        return;
    NSRange sel = [self selectedRange];
    NSDictionary *attributes = _outputAttr ? _outputAttr : [self typingAttributes];
    NSAttributedString *out = [[[NSAttributedString alloc] initWithString:text
                                                               attributes:attributes] autorelease];
    [[self textStorage] insertAttributedString:out atIndex:_inputRange.location];
    _inputRange.location += [text length];
    if (sel.location >= _inputRange.location - [text length])
        [self setSelectedRange:NSMakeRange(sel.location + [text length], sel.length)];
    // Scrolled once the printing is over: scrolling lays the text out.
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_showInput)
                                               object:nil];
    [self performSelector:@selector(_showInput)
               withObject:nil
               afterDelay:0
                  inModes:[NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                                    NSEventTrackingRunLoopMode, nil]];
}

- (void)clearOutput:(id)sender {
    (void)sender;
    BOOL inTranscript = [self selectedRange].location < _inputRange.location;
    NSRange caret = [self selectedRange];
    [[self textStorage] deleteCharactersInRange:NSMakeRange(0, _inputRange.location)];
    NSUInteger removed = _inputRange.location;
    _inputRange.location = 0;
    if (inTranscript) {
        [self setSelectedRange:NSMakeRange(NSMaxRange(_inputRange), 0)];
        [self _showInput];
    } else {
        [self setSelectedRange:NSMakeRange(caret.location - removed, caret.length)];
    }
}

- (void)killCurrentCommand:(id)sender {
    (void)sender;
    [self setCommand:@""];
}

- (void)flushHistory:(id)sender {
    (void)sender;
    [_history removeAllObjects];
    _historyIdx = _lastHistory = -1;
    _flags &= ~kParked;
    _cmdCount = 0;
}

- (void)_addHistory:(NSString *)entry {
    if ([entry length] || (_flags & kParked)) {
        [_history addObject:[[entry copy] autorelease]];
        _cmdCount++;
    }
}

- (void)_newCommand {
    _promptAttr = _oldPromptAttr;
    _inputAttr = _oldInputAttr;
    [self _redrawInput];
    _promptAttr = _defPromptAttr;
    _inputAttr = _defInputAttr;
    NSTextStorage *storage = [self textStorage];
    _inputRange = NSMakeRange([storage length], 0);
    if ([storage length] && !endsWithLineBreak([storage string])) {
        [storage appendAttributedString:[[[NSAttributedString alloc] initWithString:@"\n"
                                                                         attributes:_oldInputAttr]
                                            autorelease]];
        _inputRange.location++;
    }
    if (_flags & kParked) {
        [_history removeLastObject];
        _cmdCount--;
        _flags &= ~kParked;
    }
    NSString *command = [[_currentInput copy] autorelease];
    if ([command length]) {
        [_history addObject:command];
        _cmdCount++;
    }
    _historyIdx = -1;
    [_droppedObject autorelease];
    _droppedObject = nil;
}

- (BOOL)_sendCommand {
    BOOL force = ([[NSApp currentEvent] modifierFlags] & kForceMask) != 0;
    if (!force && [_currentInput hasPrefix:@"!"]) {
        [self _findInHistory:[_currentInput substringFromIndex:1] anchored:YES];
        [self setSelectedRange:_inputRange];
        return YES;
    }
    NSRange sel = [self selectedRange];
    NSString *text;
    if (sel.length == 0 &&
        [self _cmdLocation:sel.location inPrompt:NULL] == [_currentInput length] &&
        sel.location >= _inputRange.location)
        text = [_currentInput stringByAppendingString:@"\n"];
    else
        text = endsWithLineBreak(_currentInput) ? [[_currentInput copy] autorelease]
                                                : [_currentInput stringByAppendingString:@"\n"];
    id delegate = [self delegate];
    if (!force) {
        if (![self shouldAutoEvaluate])
            return NO;
        if ([delegate respondsToSelector:@selector(isInputComplete:)] &&
            ![delegate isInputComplete:text])
            return NO;
    }
    if (_historyIdx >= 0)
        _lastHistory = _historyIdx;
    [self _newCommand];
    NSString *p0 = [[_prompt0 retain] autorelease], *p2 = [[_prompt2 retain] autorelease];
    [self setPrompt0:@""];
    [self setPrompt2:@""];
    [_currentInput setString:@""];
    [self _redrawInput];
    if ([delegate respondsToSelector:@selector(inputComplete:)])
        [delegate inputComplete:text];
    [self setPrompt0:p0];
    [self setPrompt2:p2];
    [self _redrawInput];
    [self setSelectedRange:NSMakeRange(NSMaxRange(_inputRange), 0)];
    [self _showInput];
    [self didChangeText];
    return YES;
}

- (void)enterCommand:(NSString *)command {
    if ([_currentInput length])
        [self _newCommand];
    [self setCommand:command];
    [self setSelectedRange:NSMakeRange(NSMaxRange(_inputRange), 0)];
    [self _sendCommand];
}

- (void)abandonCurrentCommand:(id)sender {
    (void)sender;
    BOOL empty = [_currentInput length] == 0 && !(_flags & kParked);
    NSUInteger before = [_history count];
    [self _newCommand];
    [_currentInput setString:@""];
    if (!empty && [_history count] > 0 && [_history count] >= before) {
        [_history removeLastObject];
        _cmdCount--;
    }
    [self _redrawInput];
    [self setSelectedRange:NSMakeRange(NSMaxRange(_inputRange), 0)];
    [self _showInput];
}

- (void)_findInHistory:(NSString *)text anchored:(BOOL)anchored {
    if ([text length] == 0)
        return;
    int count = static_cast<int>([_history count]);
    int found = -1;
    NSScanner *scanner = [NSScanner scannerWithString:text];
    int number;
    if ([text isEqualToString:@"!"]) {
        found = count - 1;
    } else if ([scanner scanInt:&number]) {
        if (number < 0)
            number += _cmdCount;
        int offset = [self historyOffset];
        if (number >= offset && number < _cmdCount)
            found = number - offset;
    } else {
        for (int i = count - 1; i >= 0 && found < 0; i--) {
            NSString *entry = [_history objectAtIndex:i];
            if (anchored ? [entry hasPrefix:text] : [entry rangeOfString:text].length > 0)
                found = i;
        }
    }
    if (found < 0 || found >= count)
        return;
    [self setCommand:[_history objectAtIndex:found]];
    _historyIdx = _lastHistory = found;
}

// Keys

- (BOOL)selectionInInput {
    return [self selectedRange].location >= _inputRange.location;
}

- (void)showHistoryEntry:(int)index caretAtEnd:(BOOL)atEnd {
    _promptAttr = _histPromptAttr;
    _inputAttr = _histInputAttr;
    [self setCommand:[_history objectAtIndex:index]];
    _historyIdx = index;
    NSUInteger caret = atEnd ? NSMaxRange(_inputRange) : [self _textLocation:0];
    if (([[NSApp currentEvent] modifierFlags] & NSAlternateKeyMask))
        [self setSelectedRange:_inputRange];
    else
        [self setSelectedRange:NSMakeRange(caret, 0)];
}

- (void)moveUp:(id)sender {
    if (![self selectionInInput]) {
        [super moveUp:sender];
        return;
    }
    NSRange before = [self selectedRange];
    BOOL alternate = ([[NSApp currentEvent] modifierFlags] & NSAlternateKeyMask) != 0;
    if (!alternate) {
        [super moveUp:sender];
        NSRange after = [self selectedRange];
        // Leaving the command's lines (into the transcript or the main prompt) recalls.
        if (after.location >= _inputRange.location + [_prompt0 length] &&
            !NSEqualRanges(after, before))
            return;
    }
    [self setSelectedRange:before];
    if ([_history count] == 0 || _historyIdx == 0) {
        NSBeep();
        return;
    }
    if (_historyIdx < 0) {
        _historyIdx = static_cast<int>([_history count]);
        [_history addObject:[[_currentInput copy] autorelease]];
        _cmdCount++;
        _flags |= kParked;
    }
    int index = _historyIdx - 1;
    [self showHistoryEntry:index caretAtEnd:YES];
}

- (void)moveDown:(id)sender {
    if (![self selectionInInput]) {
        [super moveDown:sender];
        return;
    }
    NSRange before = [self selectedRange];
    BOOL alternate = ([[NSApp currentEvent] modifierFlags] & NSAlternateKeyMask) != 0;
    if (!alternate) {
        [super moveDown:sender];
        NSRange after = [self selectedRange];
        if (!NSEqualRanges(after, before) && NSMaxRange(after) < NSMaxRange(_inputRange))
            return;
    }
    [self setSelectedRange:before];
    int last = static_cast<int>([_history count]) - 1;
    bool idxOut = _historyIdx < 0 || _historyIdx >= last;
    bool lastOut = _lastHistory < 0 || _lastHistory >= last;
    if (idxOut && lastOut) {
        NSBeep();
        return;
    }
    BOOL parked = (_flags & kParked) != 0;
    int index = idxOut ? _lastHistory + 1 : _historyIdx + 1;
    [self showHistoryEntry:index caretAtEnd:NO];
    if (parked)
        _flags |= kParked;
    _lastHistory = index;
}

- (void)insertNewline:(id)sender {
    if (_flags & kReturning)
        return;
    ReturnGuard guard(&_flags);
    if (![self selectionInInput]) {
        [self setSelectedRange:NSMakeRange(NSMaxRange(_inputRange), 0)];
        [self _showInput];
        return;
    }
    if (([[NSApp currentEvent] modifierFlags] & NSShiftKeyMask) || ![self _sendCommand])
        [super insertNewline:sender];
}

- (void)keyDown:(NSEvent *)event {
    NSString *characters = [event characters];
    if ([characters length] == 1) {
        unichar c = [characters characterAtIndex:0];
        NSUInteger flags = [event modifierFlags];
        if (c == 3) {
            [self abandonCurrentCommand:self];
            return;
        }
        if (c == 'r' && (flags & NSCommandKeyMask)) {
            [self runCommandHistoryLookupPanel:self];
            return;
        }
        // Control-Return sends at once, whatever the key bindings say.
        if ((c == '\r' || c == '\n') && (flags & kForceMask)) {
            [self insertNewline:self];
            return;
        }
    }
    [super keyDown:event];
}

- (void)runCommandHistoryLookupPanel:(id)sender {
    (void)sender;
    NSString *picked = [[ZNHistoryLookupPanel sharedHistoryPanel] runModalForDelegate:self];
    if (picked) {
        int index = _historyIdx;
        [self setCommand:picked];
        _historyIdx = _lastHistory = index;
    }
}

- (NSString *)readLineWithPrompt:(NSString *)prompt0
                             and:(NSString *)prompt2
                     defaultText:(NSString *)text {
    NSString *saved0 = [[_prompt0 retain] autorelease], *saved2 = [[_prompt2 retain] autorelease];
    [self setPrompt0:prompt0];
    [self setPrompt2:prompt2];
    [_auxText release];
    _auxText = nil;
    NSString *savedCommand = [[_currentInput copy] autorelease];
    _savedDelegate = [self delegate];
    [self setDelegate:(id)self];
    [self setCommand:text];
    _modal++;
    if ([self window])
        [NSApp runModalForWindow:[self window]];
    _modal--;
    [self setDelegate:_savedDelegate];
    _savedDelegate = nil;
    [self setPrompt0:saved0];
    [self setPrompt2:saved2];
    [self setCommand:savedCommand];
    return [[_auxText retain] autorelease];
}

- (BOOL)isInputComplete:(NSString *)text {
    (void)text;
    return YES;
}

- (void)inputComplete:(NSString *)text {
    NSString *line = endsWithLineBreak(text) ? [text substringToIndex:[text length] - 1] : text;
    [_auxText release];
    _auxText = [line copy];
    if (_modal > 0)
        [NSApp stopModal];
}

// Drops

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)info {
    if (!KelAppKit_OffersTextDrop(info))
        return [super draggingEntered:info];
    return KelAppKit_TextDropOperation(info);
}

- (NSDragOperation)draggingUpdated:(id<NSDraggingInfo>)info {
    return [self draggingEntered:info];
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)info {
    return KelAppKit_OffersTextDrop(info);
}

- (void)concludeDragOperation:(id<NSDraggingInfo>)info {
    (void)info;
}

// A live object is kept until the command is sent; the delegate may name it
// in its language.
- (BOOL)performDragOperation:(id<NSDraggingInfo>)info {
    id object = nil;
    NSString *text = KelAppKit_TextForDrop(info, &object);
    if (!text)
        return NO;
    if (object) {
        [_droppedObject release];
        _droppedObject = [object retain];
        id delegate = [self delegate];
        if ([delegate respondsToSelector:@selector(textStringForDroppedObject:)]) {
            NSString *named = [delegate textStringForDroppedObject:object];
            if ([named isKindOfClass:[NSString class]])
                text = named;
        }
    }
    [self _replaceInputWith:text inTextRange:[self selectedRange]];
    [self scrollRangeToVisible:[self selectedRange]];
    return YES;
}

@end
