// The interactor window: the core's interactor printing into a command text
// and driven by it, with the window's life, the modal line read and the
// per-language command history.
#include <KelAppKit/KelAppKitChoice.h>
#include "KelAppKitPrivate.h"
#import <KelAppKit/ZNHistoryFile.h>
#include <KelAppKit/ZNInterpSelectPanel.h>
#include <KelAppKit/ZNWindowBuilder.h>

#import <KelAppKit/ZNCommandText.h>
#import <KelAppKit/ZNWInteractor.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNValue.h>

namespace {
// Languages whose history was written at termination.
// The class whose windows _isInteractor answers for, while cascading.
Class cascadedClass = Nil;
bool restoringFrame = false;

void alert(NSString *message) { KelAppKit_Alert("", [message UTF8String]); }

NSString *historyText(NSArray *history) { return [history componentsJoinedByString:@"\n"]; }
} // namespace

@implementation ZNWInteractor

+ (void)initialize {
    if (self == [ZNWInteractor class]) {
        KelAppKit_Init();
        [self setVersion:500];
    }
}

- (id)init {
    if ((self = [super init]))
        [self _initWindow:YES];
    return self;
}

- (id)initWithCoder:(NSCoder *)coder {
    if ((self = [super initWithCoder:coder])) {
        [self _initWindow:YES];
        _wflags &= ~ZNWInteractorHistoryLoaded;
    }
    return self;
}

- (void)dealloc {
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    if ([self savesHistory] > 0 && [self languageName])
        [self _saveHistory];
    if (_window) {
        [self _cleanUp:[_window contentView]];
        if (_running)
            [self stopRunningWithCode:0];
        [_window setDelegate:nil];
        [_window orderOut:nil];
        [_window release];
        _window = nil;
    }
    [_defaultAttr release];
    [_errorAttr release];
    [_resultAttr release];
    [super dealloc];
}

- (id)window {
    return _window;
}

- (ZNCommandText *)commandText {
    return _commandText;
}

- (BOOL)isInteractive {
    ZNAssert(NSApp != nil);
    return NSApp != nil;
}

// Printing

- (void)printOut:(NSString *)string {
    if (![_window isVisible])
        [_window orderFront:nil];
    [_commandText printOut:string];
}

// The result and its line break in one insertion: a long run of results
// costs half the text storage edits.
- (void)_printResult:(id)value {
    id text = nil;
    if (!value || ZNGuard([&] { text = [value representation]; }))
        return;
    if (![text isKindOfClass:[NSString class]] || ![text length])
        return;
    [_commandText setOutputAttr:[self resultAttr]];
    [self printOut:[text stringByAppendingString:@"\n"]];
    [_commandText setOutputAttr:[self defaultAttr]];
}

- (void)_printErrorValue:(id)value {
    [_commandText setOutputAttr:[self errorAttr]];
    [self printValue:value];
    [_commandText setOutputAttr:[self defaultAttr]];
}

- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text {
    unsigned int wasModal = _iflags & ZNInteractorModal;
    BOOL wasEdited = [_window isDocumentEdited];
    if (![_window isVisible])
        [_window orderFront:nil];
    _iflags |= ZNInteractorModal;
    [_window setDocumentEdited:YES];
    NSString *line = [_commandText readLineWithPrompt:prompt and:other defaultText:text];
    [_window setDocumentEdited:wasEdited];
    _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
    return line;
}

// The interpreter

- (void)interpDidBecomeInvalid {
    [self setInterp:nil];
    if ([self isReleasedWhenClosed]) {
        alert(@"Interp freed.  Closing interactor.");
        [self closeWindow:nil];
    } else {
        ZNLogFunction("Interp for interactor %s freed!\n", [[self description] UTF8String]);
    }
}

- (void)interpFreed {
    [self interpDidBecomeInvalid];
}

- (id)_getInterpByQueryingUser {
    return [_ZNInterpSelectPanel getInterpByRunningModalWithTitle:@"Interact with..."
                                                        forClient:self];
}

- (BOOL)_validateInterp:(id)interp {
    if ([interp conformsToProtocol:@protocol(ZNInterpProtocol)])
        return YES;
    NSString *name = nil;
    if (ZNGuard([&] { name = [interp description]; }) || ![name isKindOfClass:[NSString class]])
        name = @"?";
    alert([NSString stringWithFormat:@"Object %@ does not conform to <ZNInterpProtocol>", name]);
    return NO;
}

// Running

- (int)runModal:(BOOL)modal {
    unsigned int wasModal = _iflags & ZNInteractorModal;
    _modalCode = 0;
    _iflags = modal ? (_iflags | ZNInteractorModal) : (_iflags & ~ZNInteractorModal);
    id interp = nil;
    ZNWInteractor *me = self;
    if (id raised = ZNGuard([&] { interp = [me getInterp]; })) {
        id reason =
            [raised isKindOfClass:[NSException class]] ? [(NSException *)raised reason] : raised;
        alert([NSString stringWithFormat:@"%@", reason]);
        interp = nil;
    }
    if (!interp || ![self _validateInterp:interp]) {
        _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
        // Nothing was shown, so no close will ever end a self-owning interactor.
        if ([self isReleasedWhenClosed] && !_running)
            [self autorelease];
        return 0;
    }
    [_window setTitle:[self _windowTitle]];
    [_window makeKeyAndOrderFront:nil];
    ZNAssert(_window != nil && _commandText != nil);
    if ([self savesHistory] > 0 && !(_wflags & ZNWInteractorHistoryLoaded)) {
        [self _loadHistory];
        _wflags |= ZNWInteractorHistoryLoaded;
    }
    id raised = ZNGuard([&] {
        [me->_commandText setPrompt0:[me _promptString:NO]];
        [me->_commandText setPrompt2:[me _promptString:YES]];
    });
    if (raised)
        ZNLog("interactor prompt: %s", [[raised description] UTF8String]);
    [_commandText setCommand:@""];
    _running++;
    if (modal) {
        BOOL edited = [_window isDocumentEdited];
        [_window setDocumentEdited:YES];
        [NSApp runModalForWindow:_window];
        [_window setDocumentEdited:edited];
        _iflags = (_iflags & ~ZNInteractorModal) | wasModal;
    }
    return _modalCode;
}

- (void)stopRunningWithCode:(int)code {
    BOOL modal = (_iflags & ZNInteractorModal) != 0;
    [super stopRunningWithCode:code];
    if (_running == 0)
        [_window orderOut:nil];
    if (modal && [NSApp modalWindow] == _window)
        [NSApp stopModal];
    _iflags &= ~ZNInteractorModal;
}

- (void)run:(id)sender {
    (void)sender;
    [self runModal:NO];
}

- (void)stop:(id)sender {
    (void)sender;
    [self stopRunningWithCode:0];
}

- (void)killCurrentCommand:(id)sender {
    [_commandText killCurrentCommand:sender];
}

- (void)clearOutput:(id)sender {
    [_commandText clearOutput:sender];
}

- (void)flushHistory:(id)sender {
    [_commandText flushHistory:sender];
}

- (void)closeWindow:(id)sender {
    [_window performClose:sender];
}

// The command text's delegate

// An interpreter that cannot answer (a remote one whose process ended) takes
// the command as complete: evaluating it then reports why in the window.
- (BOOL)isInputComplete:(NSString *)text {
    BOOL complete = YES;
    ZNWInteractor *me = self;
    if (ZNGuard([&] { complete = [me _isExpressionComplete:text]; }))
        return YES;
    return complete;
}

- (void)inputComplete:(NSString *)text {
    ZNWInteractor *me = self;
    if (id raised = ZNGuard([&] { [me _evaluateString:text]; })) {
        [self _printException:raised];
        // A window on another process stays, to show the error and to
        // reconnect on the next command.
        if (![_connectionName length])
            [self stopRunningWithCode:-1];
    }
}

- (NSString *)textStringForDroppedObject:(id)object {
    if (ZNId_RegisterRaw(object, nullptr) == ZNID_FAILED)
        ZNAssert(!"a dropped object registers");
    NSString *identifier = ZNId_ToString(object);
    id interp = [self interp];
    if (interp && [interp respondsToSelector:@selector(lookupObjectNameCommand:)]) {
        NSString *command = nil;
        if (!ZNGuard([&] { command = [interp lookupObjectNameCommand:identifier]; }) &&
            [command isKindOfClass:[NSString class]])
            return command;
    }
    return identifier;
}

// History

- (NSArray *)history {
    return [_commandText history];
}

- (void)setHistory:(NSArray *)history {
    [_commandText setHistory:history];
}

- (NSString *)historyFile {
    return KelAppKit_HistoryFile([self languageName]);
}

- (void)_saveHistory {
    KelAppKit_SaveHistory([self historyFile], [self history]);
}

- (void)_loadHistory {
    ZNUnregisteredScope unregistered;
    NSArray *history = KelAppKit_LoadHistory([self historyFile]);
    if ([history isKindOfClass:[NSArray class]])
        [self setHistory:history];
}

- (void)_appWillTerminate:(NSNotification *)note {
    (void)note;
    NSString *language = [self languageName];
    if ([self savesHistory] <= 0 || !language)
        return;
    // A window with no history of its own (none, or only what the file
    // holds) leaves the file to the window of its language that has some.
    NSArray *history = [self history];
    if (![history count] || [history isEqual:KelAppKit_LoadHistory([self historyFile])])
        return;
    if (KelAppKit_ClaimHistoryAtQuit(language))
        [self _saveHistory];
}

- (void)saveHistory:(id)sender {
    (void)sender;
    NSSavePanel *panel = [NSSavePanel savePanel];
    [panel setPrompt:@"File: "];
    [panel setTitle:@"Save history..."];
    NSString *path = KelAppKit_RunPathPanel(panel, nil);
    if (!path)
        return;
    NSData *data = [historyText([self history]) dataUsingEncoding:NSUTF8StringEncoding];
    if (!KelAppKit_WritePrivateFile(path, data))
        alert([NSString stringWithFormat:@"Could not save file %@", path]);
}

- (void)copyHistory:(id)sender {
    (void)sender;
    NSPasteboard *board = [NSPasteboard generalPasteboard];
    [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    [board setString:historyText([self history]) forType:NSStringPboardType];
}

- (void)setReleasedWhenClosed:(BOOL)flag {
    _wflags = flag ? (_wflags | ZNWInteractorReleasedWhenClosed)
                   : (_wflags & ~ZNWInteractorReleasedWhenClosed);
}

- (BOOL)isReleasedWhenClosed {
    return (_wflags & ZNWInteractorReleasedWhenClosed) != 0;
}

@end

@implementation ZNWInteractor (Convenience)

+ (id)interactorForInterp:(id)interp {
    ZNWInteractor *interactor = [[self alloc] init];
    [interactor setInterp:interp];
    [interactor setReleasedWhenClosed:YES];
    return interactor;
}

+ (id)runForInterp:(id)interp {
    ZNWInteractor *interactor = [self interactorForInterp:interp];
    [interactor runModal:NO];
    if ([NSApp respondsToSelector:@selector(isTestingInterface)] &&
        [NSApp performSelector:@selector(isTestingInterface)])
        [[NSNotificationCenter defaultCenter] addObserver:interactor
                                                 selector:@selector(closeWindow:)
                                                     name:@"IBWillEndTestingInterfaceNotification"
                                                   object:nil];
    return interactor;
}

@end

@implementation ZNWInteractor (Window)

- (NSString *)frameName {
    return @"AppKitInteractor";
}

- (void)_buildWindow {
    ZNUnregisteredScope unregistered;
    NSRect frame = NSMakeRect(100, 100, 520, 360);
    _window =
        [[NSWindow alloc] initWithContentRect:frame
                                    styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                              NSMiniaturizableWindowMask | NSResizableWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:NO];
    [_window setReleasedWhenClosed:NO];
    _commandText = (ZNCommandText *)[ZNWindowBuilder
        textViewOfClass:[ZNCommandText class]
                  frame:NSMakeRect(0, 0, frame.size.width, frame.size.height)
                 inView:[_window contentView]];
    [[_commandText enclosingScrollView]
        setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [_commandText setDelegate:self];
}

- (void)_initWindow:(BOOL)load {
    _wflags = 0;
    if (load) {
        NSString *name = [[self class] description];
        if (![ZNWindowBuilder loadWindowsNamed:name owner:self builder:@selector(_buildWindow)] &&
            !_window)
            [NSException raise:NSGenericException
                        format:@"Could not find nib file for %@", [self class]];
        ZNAssert(_window != nil && _commandText != nil);
        if (NSImage *image = [NSImage imageNamed:name])
            [_window setMiniwindowImage:image];
        [self _setInitialWindowFrame];
        [_commandText setOutputAttr:[self defaultAttr]];
    }
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_appWillTerminate:)
                                                 name:NSApplicationWillTerminateNotification
                                               object:nil];
    [_window makeFirstResponder:_commandText];
    [self setDoAutorelease:NO];
}

- (void)_setInitialWindowFrame {
    [_window setDelegate:self];
    [_window setMinSize:NSMakeSize(150, 100)];
    if ([self _restoreWindowAttributes]) {
        Class saved = cascadedClass;
        cascadedClass = [self class];
        NSWindow *other = nil;
        // Without a window manager the platform's order is not the stacking
        // order (or is empty), so the key and main windows, which are in
        // front, come first; then the newest window counts as the front one.
        NSMutableArray *windows = [NSMutableArray array];
        if ([NSApp keyWindow])
            [windows addObject:[NSApp keyWindow]];
        if ([NSApp mainWindow])
            [windows addObject:[NSApp mainWindow]];
        NSArray *ordered = [NSApp orderedWindows];
        [windows addObjectsFromArray:[ordered count]
                                         ? ordered
                                         : [[[NSApp windows] reverseObjectEnumerator] allObjects]];
        for (NSUInteger i = 0; i < [windows count] && !other; i++) {
            NSWindow *w = [windows objectAtIndex:i];
            if (w != _window && [w isVisible] && [w _isInteractor])
                other = w;
        }
        cascadedClass = saved;
        if (other) {
            NSRect f = [other frame];
            NSPoint topLeft = NSMakePoint(NSMinX(f), NSMaxY(f));
            restoringFrame = true;
            // One step down and right; the platform's cascade gives back the
            // same point here.  A step that would leave the screen starts
            // again at its top left corner.
            NSPoint next = NSMakePoint(topLeft.x + 20, topLeft.y - 20);
            NSRect visible = [[other screen] visibleFrame];
            NSSize size = [_window frame].size;
            if (!NSIsEmptyRect(visible) &&
                (next.y - size.height < NSMinY(visible) || next.x + size.width > NSMaxX(visible)))
                next = NSMakePoint(NSMinX(visible), NSMaxY(visible));
            [_window setFrameTopLeftPoint:next];
            restoringFrame = false;
        }
    }
    [_window setMenu:nil];
}

- (void)_saveWindowAttributes {
    if (!restoringFrame)
        [_window saveFrameUsingName:[self frameName]];
}

- (BOOL)_restoreWindowAttributes {
    restoringFrame = true;
    BOOL restored = [_window setFrameUsingName:[self frameName]];
    restoringFrame = false;
    return restored;
}

- (void)windowDidBecomeMain:(NSNotification *)note {
    (void)note;
    [self _saveWindowAttributes];
    if ([NSApp respondsToSelector:@selector(stopConnecting)])
        [NSApp performSelector:@selector(stopConnecting)];
}

- (void)windowDidResize:(NSNotification *)note {
    (void)note;
    [self _saveWindowAttributes];
}

- (void)windowDidMove:(NSNotification *)note {
    (void)note;
    [self _saveWindowAttributes];
}

- (BOOL)windowShouldClose:(id)sender {
    (void)sender;
    if (_iflags & (ZNInteractorModal | 0x01)) {
        alert(@"Escape from modal input first (e.g., hit RETURN).");
        return NO;
    }
    [self stopRunningWithCode:0];
    if ([self isReleasedWhenClosed])
        [self autorelease];
    return NO;
}

- (NSString *)_windowTitle {
    id interp = [self interp];
    NSString *title = nil;
    if ([interp respondsToSelector:@selector(shortDescription)])
        title = [interp performSelector:@selector(shortDescription)];
    if (![title isKindOfClass:[NSString class]])
        title = [NSString stringWithFormat:@"%@ interp", [self languageName]];
    if ([_connectionName length])
        title = [NSString stringWithFormat:@"%@ [%@:%@%s%@]", title, _interpName, _connectionName,
                                           [_hostName length] ? "@" : "",
                                           [_hostName length] ? _hostName : @""];
    return title;
}

- (void)_cleanUp:(NSView *)view {
    if ([view respondsToSelector:@selector(setDelegate:)])
        [(id)view setDelegate:nil];
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++)
        [self _cleanUp:[subviews objectAtIndex:i]];
}

@end

@implementation NSWindow (ZNInteractor)

- (id)_isInteractor {
    return cascadedClass && [[self delegate] class] == cascadedClass ? self : nil;
}

@end
