// The editor interactor window: a script editor above the console, its file
// saved and loaded through the platform's panels, its statements run one by
// one in the window's interpreter.
#include <KelAppKit/KelAppKitChoice.h>
#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#import <KelAppKit/ZNCommandText.h>
#import <KelAppKit/ZNEditWInteractor.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
enum { kButtonStop = 4, kButtonClear = 8, kButtons = 9 };
const float kEditorHeight = 300, kConsoleHeight = 150, kButtonsHeight = 28;

bool restoringPanes = false;
// Whether the last _saveFile wrote the file.
bool lastSaveWrote = false;

NSArray *stepModes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
}

void alert(NSString *message) { KelAppKit_Alert("", [message UTF8String]); }
} // namespace

@interface ZNEditWInteractor (Steps)
- (void)_runExecution;
- (void)_stopExecution;
- (void)_gotoFirstLine;
- (BOOL)_gotoNextLine;
- (void)_makeSelectionVisible;
- (void)_executeOneTimedStep;
@end

@implementation ZNEditText

- (void)znAwake {
    [self registerForDraggedTypes:KelAppKit_TextDropTypes()];
    [self setUsesFontPanel:NO];
    [super znAwake];
}

- (void)awakeFromNib {
    if ([[self superclass] instancesRespondToSelector:@selector(awakeFromNib)])
        [super awakeFromNib];
    [self znAwake];
}

- (void)paste:(id)sender {
    NSPasteboard *board = [NSPasteboard generalPasteboard];
    if (![[board types] containsObject:NSStringPboardType]) {
        [super paste:sender];
        return;
    }
    NSString *text = [board stringForType:NSStringPboardType];
    id delegate = [self delegate];
    if (text && [delegate respondsToSelector:@selector(_digestPasteString:ask:)])
        if (NSString *digested = [delegate _digestPasteString:text ask:YES])
            text = digested;
    NSRange range = [self selectedRange];
    if (!text || ![self shouldChangeTextInRange:range replacementString:text]) {
        NSBeep();
        return;
    }
    [self replaceCharactersInRange:range withString:text];
    [self didChangeText];
}

- (void)keyDown:(NSEvent *)event {
    NSString *characters = [event characters];
    if ([characters length] == 1 && [characters characterAtIndex:0] == '\n') {
        id delegate = [self delegate];
        if ([delegate respondsToSelector:@selector(executeCurrentLine:)])
            [delegate executeCurrentLine:nil];
        return;
    }
    [super keyDown:event];
}

@end

@implementation ZNEditWInteractor

- (void)dealloc {
    [self _stopExecution];
    [_fileName release];
    _fileName = nil;
    [super dealloc];
}

- (NSString *)frameName {
    return @"AppKitEditInteractor";
}

- (NSArray *)fileTypes {
    return nil;
}

- (void)setStepDelay:(float)seconds {
    _stepDelay = seconds;
}

- (NSTextView *)editView {
    return _editView;
}

- (NSSplitView *)splitView {
    return _splitView;
}

- (NSString *)fileName {
    return _fileName;
}

- (BOOL)isEdited {
    return _isEdited;
}

- (BOOL)isExecutionRunning {
    return _executionRunning;
}

// Files

- (void)_setEdited:(BOOL)edited {
    _isEdited = edited;
    [_window setDocumentEdited:edited];
}

- (void)_showFileInTitle {
    [_window setTitle:[NSString stringWithFormat:@"%@ - %@", [_fileName lastPathComponent],
                                                 [self _windowTitle]]];
}

- (void)textDidChange:(NSNotification *)note {
    if ([note object] == _editView && !_isEdited)
        [self _setEdited:YES];
}

- (void)loadFileName:(NSString *)path {
    if (![path isKindOfClass:[NSString class]])
        return;
    NSString *text = [NSString stringWithContentsOfFile:path
                                               encoding:NSUTF8StringEncoding
                                                  error:NULL];
    if (!text)
        text = [NSString stringWithContentsOfFile:path
                                         encoding:NSISOLatin1StringEncoding
                                            error:NULL];
    if (!text) {
        alert([NSString stringWithFormat:@"Could not read file %@", path]);
        return;
    }
    [_fileName release];
    _fileName = [path copy];
    [_editView setString:text];
    [_editView setSelectedRange:NSMakeRange(0, 0)];
    [self _setEdited:NO];
    [self _showFileInTitle];
}

- (void)loadFile:(id)sender {
    (void)sender;
    [self saveFileIfNeededCanCancel:NO];
    NSOpenPanel *panel = [NSOpenPanel openPanel];
    [panel setCanChooseDirectories:NO];
    [panel setAllowsMultipleSelection:NO];
    [panel setAccessoryView:nil];
    [panel setPrompt:@"File: "];
    [panel setTitle:@"Load..."];
    id interp = [self interp];
    NSArray *types =
        [interp respondsToSelector:@selector(sourceFileTypes)] ? [interp sourceFileTypes] : nil;
    if (NSString *path = KelAppKit_RunPathPanel(panel, types))
        [self loadFileName:path];
    [_window makeFirstResponder:_editView];
}

- (BOOL)_saveFile {
    lastSaveWrote = false;
    if ([_fileName isEqualToString:@"UNTITLED"]) {
        [self saveFileAs:nil];
        return lastSaveWrote;
    }
    // Written beside and renamed over: a failed write leaves the old file.
    if (![[_editView string] writeToFile:_fileName
                              atomically:YES
                                encoding:NSUTF8StringEncoding
                                   error:NULL]) {
        alert([NSString stringWithFormat:@"Could not save file %@", _fileName]);
        return NO;
    }
    lastSaveWrote = true;
    [self _setEdited:NO];
    [self _showFileInTitle];
    return YES;
}

- (void)saveFile:(id)sender {
    (void)sender;
    [self _saveFile];
    [_window makeFirstResponder:_editView];
}

- (void)saveFileAs:(id)sender {
    (void)sender;
    NSSavePanel *panel = [NSSavePanel savePanel];
    NSArray *types = [self fileTypes];
    if ([types count] == 1)
        [panel setRequiredFileType:[types objectAtIndex:0]];
    [panel setPrompt:@"File: "];
    [panel setTitle:@"Save..."];
    [panel setDirectory:[_fileName stringByDeletingLastPathComponent]];
    NSString *path = KelAppKit_RunPathPanel(panel, nil);
    if (!path)
        return;
    [_fileName release];
    _fileName = [path copy];
    [self saveFile:nil];
}

- (int)saveFileIfNeededCanCancel:(BOOL)canCancel {
    if (!_isEdited)
        return 1;
    NSString *title = [NSString stringWithFormat:@"%@ Interactor", [self languageName]];
    KelAppKitChoice choice = KelAppKit_Choose([title UTF8String], "Save editing changes first?",
                                              "Save", "Discard", canCancel ? "Cancel" : nullptr);
    if (choice == KelAppKitChoiceOther)
        return 2;
    if (choice == KelAppKitChoiceDefault && ![self _saveFile] && canCancel)
        return 2;
    return _isEdited ? 0 : 1;
}

- (BOOL)windowShouldClose:(id)sender {
    if ([self saveFileIfNeededCanCancel:YES] == 2)
        return NO;
    return [super windowShouldClose:sender];
}

- (void)_appWillTerminate:(NSNotification *)note {
    [super _appWillTerminate:note];
    [self saveFileIfNeededCanCancel:NO];
}

// Statements

- (NSString *)_selectCurrentLine:(BOOL)select {
    NSString *text = [_editView string];
    NSUInteger length = [text length];
    NSRange range = [text lineRangeForRange:[_editView selectedRange]];
    id interp = [self getInterp];
    for (;;) {
        BOOL complete = YES;
        NSString *part = [text substringWithRange:range];
        if (interp && ZNGuard([&] { complete = [interp isExpressionComplete:part]; }))
            complete = YES;
        if (complete)
            break;
        if (NSMaxRange(range) >= length) {
            range = NSMakeRange(range.location, length - range.location);
            break;
        }
        range = NSUnionRange(range, [text lineRangeForRange:NSMakeRange(NSMaxRange(range), 0)]);
    }
    if (select)
        [_editView setSelectedRange:range];
    NSString *statement = [text substringWithRange:range];
    if ([statement hasSuffix:@"\n"] || [statement hasSuffix:@"\r"])
        statement = [statement substringToIndex:[statement length] - 1];
    return statement;
}

- (int)_executeStringValue:(NSString *)text {
    _iflags &= ~ZNInteractorLastFailed;
    [_commandText enterCommand:text];
    return (_iflags & ZNInteractorLastFailed) ? 1 : 0;
}

- (int)executeStringValue:(NSString *)text {
    [self _runExecution];
    int failed = [self _executeStringValue:text];
    [self _stopExecution];
    return failed;
}

- (void)_runExecution {
    _executionRunning = YES;
    [_editView setEditable:NO];
    [self _updateButtons];
}

- (void)_stopExecution {
    _executionRunning = NO;
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_executeOneTimedStep)
                                               object:nil];
    [_editView setEditable:YES];
    [self _updateButtons];
}

- (void)_gotoFirstLine {
    [_editView setSelectedRange:NSMakeRange(0, 0)];
}

- (BOOL)_gotoNextLine {
    [self _selectCurrentLine:YES];
    NSUInteger end = NSMaxRange([_editView selectedRange]);
    if (end >= [[_editView string] length])
        return NO;
    [_editView setSelectedRange:NSMakeRange(end, 0)];
    return YES;
}

- (void)_makeSelectionVisible {
    [_window makeFirstResponder:_editView];
    [_editView scrollRangeToVisible:[_editView selectedRange]];
}

- (int)_executeOneStep {
    int failed = [self _executeStringValue:[self _selectCurrentLine:NO]];
    if (!failed && ![self _gotoNextLine]) {
        [self _gotoFirstLine];
        [self _stopExecution];
    }
    [self _selectCurrentLine:YES];
    [self _makeSelectionVisible];
    return failed;
}

- (void)_executeOneTimedStep {
    if ([self _executeOneStep])
        [self _stopExecution];
    if (_executionRunning)
        [self performSelector:@selector(_executeOneTimedStep)
                   withObject:nil
                   afterDelay:_stepDelay
                      inModes:stepModes()];
}

- (void)runFromStart:(id)sender {
    (void)sender;
    [self _gotoFirstLine];
    [self _runExecution];
    [self _executeOneTimedStep];
}

- (void)continueRunning:(id)sender {
    (void)sender;
    [self _runExecution];
    [self _executeOneTimedStep];
}

- (void)executeOneStep:(id)sender {
    (void)sender;
    [self _runExecution];
    [self _executeOneStep];
    [self _stopExecution];
}

- (void)stopRunning:(id)sender {
    (void)sender;
    [self _stopExecution];
    [self _makeSelectionVisible];
}

- (void)executeCurrentLine:(id)sender {
    (void)sender;
    [self executeStringValue:[self _selectCurrentLine:YES]];
    [self _makeSelectionVisible];
}

- (void)executeSelection:(id)sender {
    (void)sender;
    NSRange range = [_editView selectedRange];
    [self executeStringValue:[[_editView string] substringWithRange:range]];
    [_window makeFirstResponder:_editView];
}

- (void)clearOutput:(id)sender {
    [_commandText clearOutput:sender];
    if (sender && (sender == _buttonMatrix ||
                   ([sender respondsToSelector:@selector(tag)] && [sender tag] == kButtonClear)))
        [_window makeFirstResponder:_commandText];
}

- (void)_updateButtons {
    for (int tag = 0; tag < kButtons; tag++) {
        NSCell *cell = [_buttonMatrix cellWithTag:tag];
        BOOL enabled = tag == kButtonClear  ? YES
                       : tag == kButtonStop ? _executionRunning
                                            : !_executionRunning;
        [cell setEnabled:enabled];
    }
}

- (BOOL)validateMenuItem:(id)item {
    SEL action = [item action];
    if (action == @selector(stopRunning:))
        return _executionRunning;
    SEL idle[] = {@selector(loadFile:),           @selector(saveFile:),
                  @selector(saveFileAs:),         @selector(runFromStart:),
                  @selector(continueRunning:),    @selector(executeOneStep:),
                  @selector(executeCurrentLine:), @selector(executeSelection:)};
    for (SEL s : idle)
        if (sel_isEqual(action, s))
            return !_executionRunning;
    return YES;
}

// The window is never narrower than its button bar with every title whole,
// also when it comes back at a width saved by an older layout.
- (void)_fitButtonBar {
    NSInteger count = [_buttonMatrix numberOfColumns];
    if (!count)
        return;
    float widest = 0;
    for (NSInteger i = 0; i < count; i++)
        widest = MAX(widest, [[_buttonMatrix cellAtRow:0 column:i] cellSize].width);
    NSRect frame = [_window frame];
    float border = NSWidth(frame) - NSWidth([[_window contentView] bounds]);
    float least =
        ceil(widest * count + [_buttonMatrix intercellSpacing].width * (count - 1) + border);
    [_window setMinSize:NSMakeSize(MAX(least, [_window minSize].width), [_window minSize].height)];
    if (NSWidth(frame) < least) {
        frame.size.width = least;
        [_window setFrame:frame display:NO];
    }
}

@end

@implementation ZNEditWInteractor (Window)

- (void)_buildEditWindow {
    ZNUnregisteredScope unregistered;
    NSRect frame = NSMakeRect(100, 100, 660, kEditorHeight + kConsoleHeight + kButtonsHeight + 10);
    _window =
        [[NSWindow alloc] initWithContentRect:frame
                                    styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                              NSMiniaturizableWindowMask | NSResizableWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:NO];
    [_window setReleasedWhenClosed:NO];
    NSView *content = [_window contentView];
    NSRect bounds = [content bounds];
    _buttonMatrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(0, NSMaxY(bounds) - kButtonsHeight,
                                                                bounds.size.width, kButtonsHeight)
                                                mode:NSHighlightModeMatrix
                                           cellClass:[NSButtonCell class]
                                        numberOfRows:1
                                     numberOfColumns:kButtons] autorelease];
    [_buttonMatrix setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    // The cells and the spaces between them fill the bar, the widest title whole.
    NSSize spacing = [_buttonMatrix intercellSpacing];
    [_buttonMatrix
        setCellSize:NSMakeSize((bounds.size.width - (kButtons - 1) * spacing.width) / kButtons,
                               kButtonsHeight)];
    [_buttonMatrix setAutosizesCells:YES];
    NSString *titles[kButtons] = {@"Run",  @"Continue", @"Step", @"Line", @"Stop",
                                  @"Sel.", @"Load",     @"Save", @"Clear"};
    SEL actions[kButtons] = {
        @selector(runFromStart:),       @selector(continueRunning:), @selector(executeOneStep:),
        @selector(executeCurrentLine:), @selector(stopRunning:),     @selector(executeSelection:),
        @selector(loadFile:),           @selector(saveFile:),        @selector(clearOutput:)};
    for (int i = 0; i < kButtons; i++) {
        NSButtonCell *cell = [_buttonMatrix cellAtRow:0 column:i];
        [cell setTitle:titles[i]];
        [cell setTag:i];
        [cell setTarget:self];
        [cell setAction:actions[i]];
    }
    [content addSubview:_buttonMatrix];
    _splitView = [[[NSSplitView alloc]
        initWithFrame:NSMakeRect(0, 0, bounds.size.width, bounds.size.height - kButtonsHeight)]
        autorelease];
    [_splitView setVertical:NO];
    [_splitView setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [content addSubview:_splitView];
    _editView = [ZNWindowBuilder textViewOfClass:[ZNEditText class]
                                           frame:NSMakeRect(0, 0, bounds.size.width, kEditorHeight)
                                          inView:_splitView];
    _commandText = (ZNCommandText *)[ZNWindowBuilder
        textViewOfClass:[ZNCommandText class]
                  frame:NSMakeRect(0, 0, bounds.size.width, kConsoleHeight)
                 inView:_splitView];
    [_commandText setDelegate:self];
    [_splitView adjustSubviews];
}

- (void)_initWindow:(BOOL)load {
    (void)load;
    if (![ZNWindowBuilder loadWindowsNamed:@"ZNEditWInteractor"
                                     owner:self
                                   builder:@selector(_buildEditWindow)] &&
        !_window)
        [NSException raise:NSGenericException
                    format:@"Could not find nib file for ZNEditWInteractor"];
    ZNAssert(_window != nil && _commandText != nil && _editView != nil);
    [super _initWindow:NO];
    if (![_editView isKindOfClass:[ZNEditText class]]) {
        object_setClass(_editView, [ZNEditText class]);
        [_editView awakeFromNib];
    }
    [_editView setDelegate:self];
    _fileName = [@"UNTITLED" copy];
    ZNAssert([_splitView isKindOfClass:[NSSplitView class]]);
    [_splitView setDelegate:self];
    [self _setInitialWindowFrame];
    [self _fitButtonBar];
    [_commandText setOutputAttr:[self defaultAttr]];
    _stepDelay = 0.5;
    [self _updateButtons];
}

- (NSScrollView *)_paneAt:(NSUInteger)index {
    NSArray *panes = [_splitView subviews];
    return index < [panes count] ? [panes objectAtIndex:index] : nil;
}

- (NSString *)_heightKey:(int)index {
    return [NSString stringWithFormat:@"%@:h%d", [self frameName], index];
}

- (void)_saveWindowAttributes {
    if (restoringPanes)
        return;
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    for (int i = 0; i < 2; i++)
        [defaults setFloat:[[self _paneAt:i] frame].size.height forKey:[self _heightKey:i]];
    [super _saveWindowAttributes];
}

- (BOOL)_restoreWindowAttributes {
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    float h0 = [defaults floatForKey:[self _heightKey:0]];
    float h1 = [defaults floatForKey:[self _heightKey:1]];
    if (h0 == 0 && h1 == 0) {
        h0 = kEditorHeight;
        h1 = kConsoleHeight;
    }
    restoringPanes = true;
    NSScrollView *editor = [self _paneAt:0], *console = [self _paneAt:1];
    float width = [_splitView frame].size.width;
    float thickness = [_splitView dividerThickness];
    // The window grows or shrinks so that the split view holds both heights.
    NSSize content = [[_window contentView] frame].size;
    float around = content.height - [_splitView frame].size.height;
    [_window setContentSize:NSMakeSize(content.width, h0 + h1 + thickness + around)];
    [editor setFrame:NSMakeRect(0, 0, width, h0)];
    [console setFrame:NSMakeRect(0, h0 + thickness, width, h1)];
    BOOL restored = [super _restoreWindowAttributes];
    restoringPanes = false;
    return restored;
}

- (void)splitViewDidResizeSubviews:(NSNotification *)note {
    (void)note;
    [self _saveWindowAttributes];
}

@end

@implementation ZNEditWInteractor (Convenience)

+ (id)openFileAndRunForInterp:(id)interp {
    NSOpenPanel *panel = [NSOpenPanel openPanel];
    [panel setCanChooseDirectories:NO];
    [panel setAllowsMultipleSelection:NO];
    [panel setAccessoryView:nil];
    [panel setPrompt:@"File: "];
    [panel setTitle:[NSString stringWithFormat:@"Open %@ file...", [interp languageName]]];
    NSArray *types =
        [interp respondsToSelector:@selector(sourceFileTypes)] ? [interp sourceFileTypes] : nil;
    NSString *path = KelAppKit_RunPathPanel(panel, types);
    if (!path)
        return nil;
    ZNEditWInteractor *window = [self runForInterp:interp];
    [window loadFileName:path];
    return window;
}

@end
