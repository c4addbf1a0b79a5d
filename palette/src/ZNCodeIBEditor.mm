// The code editor: one window per edited object, its text fetched at every
// activation and stored back when the user is done with it.
#import <KelPalette/ZNCodeIBEditor.h>

#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBApplicationAdditions.h>
#import <InterfaceBuilder/IBDocuments.h>
#import <KelAppKit/ZNEditWInteractor.h>
#include <KelCore/ZNLog.h>

@interface NSObject (ZNCodeIBEditorSenders)
- (id)nibImplementation:(BOOL)create;
- (NSString *)sourceCode;
- (void)setSourceCode:(NSString *)code;
- (NSString *)languageName;
- (id)imageForViewer;
- (void)stopConnecting;
@end

namespace {

enum : unsigned int { kEditing = 1u << 0, kWatching = 1u << 1, kClosed = 1u << 2 };

// Posted by a script implementation whose code changed inside the editor.
NSString *const kImplementationDidChange = @"ZNNibImplementationDidChange";

const CGFloat kCascadeStep = 20;

// The editor class that the window search of the initial frame looks for.
Class recordedEditorClass = Nil;

} // namespace

@interface ZNCodeIBEditor ()
- (void)_buildWindow;
- (void)_startWatching:(id)owner;
- (void)_stopWatching;
- (void)_startEditing;
- (void)_stopEditing;
@end

@interface ZNCodeIBEditor (Window)
- (void)_saveWindowAttributes;
- (BOOL)_restoreWindowAttributes;
- (void)_setInitialWindowFrame;
@end

@implementation ZNCodeIBEditor

- (id)initWithObject:(id)object inDocument:(id)aDocument {
    if (!(self = [super init]))
        return nil;
    [self _buildWindow];
    ZNAssert(window != nil && editView != nil);
    [editView awakeFromNib];
    [self _setInitialWindowFrame];
    [window makeFirstResponder:editView];
    document = [aDocument retain];
    codeObject = [object retain];
    selection = [[NSArray alloc] init];
    [editView setDelegate:self];
    if ([codeObject respondsToSelector:@selector(imageForViewer)]) {
        id image = [codeObject imageForViewer];
        if ([image isKindOfClass:[NSImage class]])
            [window setMiniwindowImage:image];
    }
    [window setMenu:nil];
    return self;
}

// The window and its text view, made in code.
- (void)_buildWindow {
    NSRect frame = NSMakeRect(120, 200, 480, 360);
    window =
        [[NSWindow alloc] initWithContentRect:frame
                                    styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                              NSResizableWindowMask | NSMiniaturizableWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:NO];
    [window setReleasedWhenClosed:NO];
    NSView *content = [window contentView];
    NSScrollView *scroll = [[[NSScrollView alloc] initWithFrame:[content bounds]] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    NSSize size = [scroll contentSize];
    editView =
        [[[ZNEditText alloc] initWithFrame:NSMakeRect(0, 0, size.width, size.height)] autorelease];
    [editView setMinSize:NSMakeSize(0, size.height)];
    [editView setMaxSize:NSMakeSize(1e7, 1e7)];
    [editView setVerticallyResizable:YES];
    [editView setHorizontallyResizable:NO];
    [editView setAutoresizingMask:NSViewWidthSizable];
    [editView setRichText:NO];
    [[editView textContainer] setWidthTracksTextView:YES];
    [scroll setDocumentView:editView];
    [content addSubview:scroll];
}

- (void)dealloc {
    [self _stopEditing];
    [self _stopWatching];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [editView setDelegate:nil];
    [window setDelegate:nil];
    [window orderOut:nil];
    [window release];
    [document release];
    [selection release];
    [codeObject release];
    [super dealloc];
}

- (id)editedObject {
    return codeObject;
}

- (id)document {
    return document;
}

- (NSWindow *)window {
    return window;
}

- (NSTextView *)editView {
    return editView;
}

- (id)_editedObject:(BOOL)create {
    if ([codeObject respondsToSelector:@selector(nibImplementation:)])
        return [codeObject nibImplementation:create];
    return codeObject;
}

- (NSString *)languageName {
    if (![self _editedObject:NO] || ![codeObject respondsToSelector:@selector(languageName)])
        return nil;
    return [codeObject languageName];
}

- (BOOL)activate {
    [self _fetchSourceCode];
    [window makeKeyAndOrderFront:self];
    [self makeSelectionVisible:YES];
    if ([document respondsToSelector:@selector(setSelectionFromEditor:)])
        [document setSelectionFromEditor:self];
    return YES;
}

- (void)deactivate {
}

- (void)orderFront {
    [window orderFront:self];
}

// The document owns its editors: closing tells it, and it lets the editor go.
- (void)close {
    if (_flags & kClosed)
        return;
    _flags |= kClosed;
    [self _stopEditing];
    [self _stopWatching];
    [window setDelegate:nil];
    [window orderOut:nil];
    if ([document respondsToSelector:@selector(editor:didCloseForObject:)])
        [document editor:self didCloseForObject:codeObject];
}

- (void)validateEditing {
    [self _storeSourceCode];
    [self _fetchSourceCode];
}

- (void)resetObject:(id)object {
    (void)object;
    [self _fetchSourceCode];
}

- (NSUInteger)selectionCount {
    return [selection count];
}

- (NSArray *)selection {
    return selection;
}

- (BOOL)wantsSelection {
    return [selection count] != 0;
}

- (void)selectObjects:(NSArray *)objects {
    (void)objects;
    [self drawSelection];
}

- (void)makeSelectionVisible:(BOOL)flag {
    if (flag)
        [self drawSelection];
}

- (void)drawSelection {
    [window disableFlushWindow];
    for (NSUInteger i = 0; i < [selection count]; i++)
        [self resetObject:[selection objectAtIndex:i]];
    [window enableFlushWindow];
    [window flushWindowIfNeeded];
}

- (void)copySelection {
}

- (void)deleteSelection {
}

- (void)pasteInSelection {
}

- (void)closeSubeditors {
}

- (BOOL)acceptsTypeFromArray:(NSArray *)types {
    (void)types;
    return NO;
}

- (BOOL)acceptsTypeFromPasteboard:(NSPasteboard *)pasteboard {
    (void)pasteboard;
    return NO;
}

- (id<IBEditors>)openSubeditorForObject:(id)object {
    (void)object;
    return nil;
}

- (void)textDidChange:(NSNotification *)notification {
    (void)notification;
    if ([document respondsToSelector:@selector(touch)])
        [document touch];
    [window setDocumentEdited:YES];
    [self _startEditing];
    if ([NSApp respondsToSelector:@selector(stopConnecting)])
        [(id)NSApp stopConnecting];
}

- (NSString *)frameName {
    return @"CodeIBEditor";
}

- (void)_fetchSourceCode {
    [self _stopWatching];
    id owner = [self _editedObject:NO];
    NSString *code = [owner respondsToSelector:@selector(sourceCode)] ? [owner sourceCode] : nil;
    if (![code isKindOfClass:[NSString class]])
        code = @"";
    if (owner)
        [self _startWatching:owner];

    id delegate = [editView delegate];
    [editView setDelegate:nil];
    NSRange kept = [editView selectedRange];
    [editView setString:code];
    if (kept.location != NSNotFound && kept.location + kept.length <= [code length])
        [editView setSelectedRange:kept];
    [editView didChangeText];
    [window makeFirstResponder:editView];
    [editView setDelegate:delegate];
    [window setDocumentEdited:NO];

    NSString *name = [document respondsToSelector:@selector(nameForObject:)]
                         ? [document nameForObject:codeObject]
                         : nil;
    NSString *language = [self languageName];
    NSString *suffix = [language length] ? [NSString stringWithFormat:@"(%@)", language] : @"";
    [window
        setTitle:[NSString stringWithFormat:@"%@ implementation %@", name ? name : @"", suffix]];
}

- (void)_startWatching:(id)owner {
    ZNAssert(!(_flags & kWatching));
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_sourceCodeDidChangeNotification:)
                                                 name:kImplementationDidChange
                                               object:owner];
    _flags |= kWatching;
}

- (void)_stopWatching {
    [[NSNotificationCenter defaultCenter] removeObserver:self
                                                    name:kImplementationDidChange
                                                  object:nil];
    _flags &= ~kWatching;
}

- (void)_sourceCodeDidChangeNotification:(NSNotification *)notification {
    (void)notification;
    [self _fetchSourceCode];
}

- (void)_startEditing {
    if (_flags & kEditing)
        return;
    [self _stopEditing];
    ZNAssert(window != nil);
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    SEL save = @selector(_saveNowNotification:);
    [center addObserver:self selector:save name:IBWillSaveDocumentNotification object:nil];
    [center addObserver:self selector:save name:IBWillBeginTestingInterfaceNotification object:nil];
    [center addObserver:self selector:save name:IBWillCloseDocumentNotification object:nil];
    [center addObserver:self selector:save name:NSWindowDidResignKeyNotification object:window];
    _flags |= kEditing;
}

- (void)_stopEditing {
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    [center removeObserver:self name:IBWillSaveDocumentNotification object:nil];
    [center removeObserver:self name:IBWillBeginTestingInterfaceNotification object:nil];
    [center removeObserver:self name:IBWillCloseDocumentNotification object:nil];
    [center removeObserver:self name:NSWindowDidResignKeyNotification object:window];
    _flags &= ~kEditing;
}

- (void)_saveNowNotification:(NSNotification *)notification {
    (void)notification;
    [self _storeSourceCode];
}

- (void)_storeSourceCode {
    if (!(_flags & kEditing))
        return;
    [self _stopEditing];
    [self _stopWatching];
    NSString *text = [editView string];
    ZNAssert(text != nil);
    if (!text)
        return;
    id owner = [self _editedObject:NO];
    if ([text length] == 0 && owner != codeObject) {
        id active = KelPalette_ActiveDocument();
        if (owner && [active respondsToSelector:@selector(detachObject:)])
            [active detachObject:owner];
        [window setDocumentEdited:NO];
        return;
    }
    owner = [self _editedObject:YES];
    // An object that keeps no code of its own (a live interpreter) keeps the text in the window.
    ZNAssert([owner respondsToSelector:@selector(setSourceCode:)]);
    if (![owner respondsToSelector:@selector(setSourceCode:)])
        return;
    [owner setSourceCode:[[text copy] autorelease]];
    [self _startWatching:owner];
    [window setDocumentEdited:NO];
}

@end

@implementation ZNCodeIBEditor (Action)

- (NSRange)selectedRange {
    return [editView selectedRange];
}

- (void)setSelectedRange:(NSRange)range {
    [editView setSelectedRange:range];
}

- (void)scrollRangeToVisible:(NSRange)range {
    [editView scrollRangeToVisible:range];
}

@end

@implementation ZNCodeIBEditor (Window)

- (void)_saveWindowAttributes {
    [window saveFrameUsingName:[self frameName]];
}

- (BOOL)_restoreWindowAttributes {
    return [window setFrameUsingName:[self frameName]];
}

// A saved frame places a new editor cascaded from the front-most one.
- (void)_setInitialWindowFrame {
    [window setDelegate:self];
    [window setMinSize:NSMakeSize(150, 100)];
    if (![self _restoreWindowAttributes])
        return;
    recordedEditorClass = [self class];
    // Front to back: the key and main windows first, as without a window
    // manager the ordered list keeps the order windows were made in.  The
    // new window is not on screen yet, but listed.
    NSWindow *front = nil;
    NSMutableArray *windows = [NSMutableArray array];
    if ([NSApp keyWindow])
        [windows addObject:[NSApp keyWindow]];
    if ([NSApp mainWindow])
        [windows addObject:[NSApp mainWindow]];
    [windows addObjectsFromArray:[NSApp orderedWindows]];
    for (NSUInteger i = 0; i < [windows count] && !front; i++) {
        NSWindow *candidate = [windows objectAtIndex:i];
        if (candidate != window && [candidate isVisible])
            front = [candidate _isIBCodeInteractor];
    }
    if (front) {
        NSRect frame = [front frame];
        NSPoint corner = NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height);
        NSPoint next = [window cascadeTopLeftFromPoint:corner];
        // Without a window manager's title bars the cascade does not move on.
        if (NSEqualPoints(next, corner))
            next = NSMakePoint(corner.x + kCascadeStep, corner.y - kCascadeStep);
        [window setFrameTopLeftPoint:next];
    }
}

- (void)windowDidBecomeMain:(NSNotification *)notification {
    (void)notification;
    [self _saveWindowAttributes];
}

- (void)windowDidResize:(NSNotification *)notification {
    (void)notification;
    [self _saveWindowAttributes];
}

- (void)windowDidMove:(NSNotification *)notification {
    (void)notification;
    [self _saveWindowAttributes];
}

- (void)windowDidBecomeKey:(NSNotification *)notification {
    (void)notification;
    [self activate];
}

- (void)windowWillClose:(NSNotification *)notification {
    (void)notification;
    [self close];
}

@end

@implementation NSWindow (ZNCodeIBEditor)

- (id)_isIBCodeInteractor {
    id delegate = [self delegate];
    return recordedEditorClass && delegate && [delegate class] == recordedEditorClass ? self : nil;
}

@end
