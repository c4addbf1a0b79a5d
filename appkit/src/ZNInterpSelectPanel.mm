// The interpreter selection panel and its remote-interpreter panel.
#include <KelAppKit/ZNInterpSelectPanel.h>

#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNExecutor.h>
#include <KelCore/ZNInterp.h>
#include <KelCore/ZNLog.h>

namespace {
_ZNInterpSelectPanel *sharedPanel = nil;
NSString *const kRemoteKey = @"RemoteInterp";
// Between the rows and the title, and above the title.
const CGFloat kTitleGap = 8;
const CGFloat kTopMargin = 10;

void alert(NSString *message) { KelAppKit_Alert("", [message UTF8String]); }

NSString *keyEquivalentFor(NSString *language) {
    static NSDictionary *keys = nil;
    if (!keys) {
        ZNUnregisteredScope unregistered;
        keys = [[NSDictionary alloc]
            initWithObjectsAndKeys:@"p", @"Py", @"t", @"Tcl", @"l", @"Perl", @"w", @"WebScript",
                                   @"j", @"JavaScript", @"a", @"AppleScript", nil];
    }
    NSString *key = [keys objectForKey:language];
    return key ? key : @"";
}

NSString *shownName(NSString *language) {
    return [language isEqualToString:@"Py"] ? @"Python" : language;
}

// Ends the window's modal run; outside one (the actions sent directly)
// stopping would raise.
void endModal(NSWindow *window, int code) {
    if ([NSApp modalWindow] == window)
        [NSApp stopModalWithCode:code];
}
NSComboBox *comboBox(NSString *label, CGFloat y, NSView *view) {
    [ZNWindowBuilder labelWithString:label frame:NSMakeRect(10, y, 80, 22) inView:view];
    NSComboBox *box = [[[NSComboBox alloc] initWithFrame:NSMakeRect(90, y, 200, 24)] autorelease];
    [view addSubview:box];
    return box;
}
} // namespace

@interface _ZNInterpSelectPanel (Build)
- (void)_build;
- (NSCell *)_addRow:(NSString *)title represented:(id)represented key:(NSString *)key;
@end

@implementation _ZNInterpSelectPanel

+ (_ZNInterpSelectPanel *)sharedPanel {
    if (!sharedPanel) {
        ZNUnregisteredScope unregistered;
        sharedPanel = [[self alloc] init];
    }
    return sharedPanel;
}

+ (id)getInterpByRunningModalWithTitle:(NSString *)title forClient:(id)client {
    _ZNInterpSelectPanel *me = [self sharedPanel];
    if (!me)
        return nil;
    [me->_result release];
    me->_result = nil;
    [me setTitle:title ? title : @""];
    me->_client = client;
    int code = [me runModal];
    me->_client = nil;
    id result = [me->_result autorelease];
    me->_result = nil;
    return code == 1 ? result : nil;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    [ZNWindowBuilder loadWindowsNamed:@"_ZNInterpSelectPanel" owner:self builder:@selector(_build)];
    if (!panel || !matrix) {
        ZNWarning("interpreter selection panel: failed internal check (no panel)");
        return self;
    }
    [connBox setCompletes:YES];
    [interpBox setCompletes:YES];
    [hostBox setCompletes:YES];
    [panel makeFirstResponder:matrix];
    return self;
}

// The same objects as the resource, made in code.
- (void)_build {
    panel = [[ZNWindowBuilder panelWithTitle:@"Interpreter" size:NSMakeSize(220, 120)] retain];
    [panel setReleasedWhenClosed:NO];
    NSView *v = [panel contentView];
    titleField = [ZNWindowBuilder labelWithString:@"" frame:NSMakeRect(10, 90, 200, 20) inView:v];
    NSButtonCell *prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setBezelStyle:NSRoundedBezelStyle];
    matrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(10, 10, 200, 70)
                                         mode:NSHighlightModeMatrix
                                    prototype:prototype
                                 numberOfRows:0
                              numberOfColumns:1] autorelease];
    [matrix setCellSize:NSMakeSize(200, 24)];
    [matrix setAutoresizingMask:NSViewMinYMargin];
    [matrix setTarget:self];
    [matrix setAction:@selector(selectLanguage:)];
    [v addSubview:matrix];

    remotePanel = [[ZNWindowBuilder panelWithTitle:@"Remote Interpreter"
                                              size:NSMakeSize(300, 140)] retain];
    [remotePanel setReleasedWhenClosed:NO];
    NSView *r = [remotePanel contentView];
    connBox = comboBox(@"Connection:", 104, r);
    interpBox = comboBox(@"Interpreter:", 74, r);
    hostBox = comboBox(@"Host:", 44, r);
    [ZNWindowBuilder buttonWithTitle:@"Cancel"
                               frame:NSMakeRect(120, 8, 80, 24)
                              target:self
                              action:@selector(cancelRemote:)
                              inView:r];
    [ZNWindowBuilder buttonWithTitle:@"Connect"
                               frame:NSMakeRect(210, 8, 80, 24)
                              target:self
                              action:@selector(connectRemote:)
                              inView:r];
}

- (void)dealloc {
    ZNWarning("interpreter selection panel: failed internal check (the panel is freed)");
    [_defaultDict release];
    [_result release];
    [panel release];
    [remotePanel release];
    [super dealloc];
}

- (void)setTitle:(NSString *)title {
    [titleField setStringValue:title];
}

- (int)runModal {
    [self _setup:YES];
    int code = (int)[NSApp runModalForWindow:panel];
    [panel orderOut:nil];
    if (_result && ![_result isProxy])
        [NSApp initVantorStuff];
    return code;
}

- (NSCell *)_addRow:(NSString *)title represented:(id)represented key:(NSString *)key {
    [matrix addRow];
    NSButtonCell *cell = [matrix cellAtRow:[matrix numberOfRows] - 1 column:0];
    [cell setTitle:title];
    [cell setRepresentedObject:represented];
    [cell setKeyEquivalent:key];
    [cell setTarget:self];
    [cell setAction:@selector(selectLanguage:)];
    return cell;
}

- (void)_setup:(BOOL)selectFirst {
    while ([matrix numberOfRows])
        [matrix removeRow:0];
    NSDictionary *loaded = [ZNInterp allLoadedLanguages];
    NSCell *firstLoaded = nil;
    NSArray *languages = [ZNInterp availableLanguageNames];
    for (NSUInteger i = 0; i < [languages count]; i++) {
        NSString *language = [languages objectAtIndex:i];
        BOOL isLoaded = [loaded objectForKey:language] != nil;
        NSString *title = isLoaded ? shownName(language)
                                   : [NSString stringWithFormat:@"Load %@...", shownName(language)];
        NSCell *cell = [self _addRow:title represented:language key:keyEquivalentFor(language)];
        if (isLoaded && !firstLoaded)
            firstLoaded = cell;
    }
    if (_client)
        [self _addRow:@"Remote..." represented:@"Remote" key:@"r"];
    [self _addRow:@"Cancel" represented:nil key:@""];
    [matrix sizeToCells];
    // The panel grows or shrinks at its bottom by as much as the rows'
    // height changed; the title sits just above the rows, whatever the
    // matrix's height was before its rows were made and whatever the
    // title's autoresizing says.
    NSRect rows = [matrix frame], title = [titleField frame];
    CGFloat wanted = NSMaxY(rows) + kTitleGap + NSHeight(title) + kTopMargin;
    CGFloat grown = wanted - NSHeight([[panel contentView] frame]);
    if (grown != 0) {
        NSRect frame = [panel frame];
        frame.origin.y -= grown;
        frame.size.height += grown;
        [panel setFrame:frame display:NO];
        [matrix setFrameOrigin:rows.origin];
    }
    [titleField setFrameOrigin:NSMakePoint(NSMinX(title), NSMaxY([matrix frame]) + kTitleGap)];
    if (selectFirst && firstLoaded)
        [matrix performSelector:@selector(setKeyCell:)
                     withObject:firstLoaded
                     afterDelay:0
                        inModes:[NSArray arrayWithObject:NSModalPanelRunLoopMode]];
}

- (void)selectLanguage:(id)sender {
    NSCell *cell = [sender isKindOfClass:[NSMatrix class]] ? [sender selectedCell] : sender;
    if (![cell isKindOfClass:[NSCell class]])
        return;
    [matrix setKeyCell:cell];
    id language = [cell representedObject];
    if ([language isEqual:@"Remote"]) {
        [_result release];
        _result = nil;
        if ([self _runModalRemote] == 1)
            endModal(panel, 1);
        return;
    }
    if (![language isKindOfClass:[NSString class]]) {
        [self cancel:sender];
        return;
    }
    if ([[ZNInterp allLoadedLanguages] objectForKey:language]) {
        id interp = nil;
        if (ZNGuard(
                [&] { interp = [[ZNInterp getClassForLanguageName:language] getDefaultInterp]; }))
            interp = nil;
        if (!interp) {
            alert([NSString stringWithFormat:@"Could not get default Kel%@ interpeter", language]);
            [self _setup:NO];
            return;
        }
        [_result release];
        _result = [interp retain];
        endModal(panel, 1);
        return;
    }
    BOOL ok = NO;
    if (ZNGuard([&] { ok = [ZNInterp loadLanguageName:language]; }))
        ok = NO;
    if (!ok)
        alert([NSString stringWithFormat:@"Could not load Kel%@ framework", language]);
    else
        [cell setTitle:shownName(language)];
}

- (void)cancel:(id)sender {
    (void)sender;
    endModal(panel, 0);
}

// The remote panel

- (void)_setupRemote {
    id stored = [[ZNPreferences sharedPreferences] objectForKey:kRemoteKey];
    if (![stored isKindOfClass:[NSDictionary class]]) {
        NSMutableArray *interps = [NSMutableArray array];
        NSArray *languages = [ZNInterp availableLanguageNames];
        for (NSUInteger i = 0; i < [languages count]; i++)
            [interps
                addObject:[NSString stringWithFormat:@"Kel%@Interp", [languages objectAtIndex:i]]];
        stored =
            [NSDictionary dictionaryWithObjectsAndKeys:[NSArray array], @"Conn", [NSArray array],
                                                       @"Host", interps, @"Interp",
                                                       [NSDictionary dictionary], @"Last", nil];
    }
    [_defaultDict release];
    _defaultDict = [stored retain];
    id last = [_defaultDict objectForKey:@"Last"];
    NSComboBox *boxes[] = {connBox, interpBox, hostBox};
    NSString *keys[] = {@"Conn", @"Interp", @"Host"};
    for (int i = 0; i < 3; i++) {
        NSComboBox *box = boxes[i];
        [box setUsesDataSource:NO];
        [box removeAllItems];
        id items = [_defaultDict objectForKey:keys[i]];
        NSUInteger n = [items isKindOfClass:[NSArray class]] ? [items count] : 0;
        for (NSUInteger j = 0; j < n; j++)
            if ([[items objectAtIndex:j] isKindOfClass:[NSString class]])
                [box addItemWithObjectValue:[items objectAtIndex:j]];
        id chosen = [last isKindOfClass:[NSDictionary class]] ? [last objectForKey:keys[i]] : nil;
        [box setStringValue:[chosen isKindOfClass:[NSString class]] ? chosen : @""];
        if (chosen && [box indexOfItemWithObjectValue:chosen] != NSNotFound)
            [box selectItemWithObjectValue:chosen];
    }
}

- (void)_saveRemote {
    NSMutableDictionary *d = [NSMutableDictionary dictionaryWithDictionary:_defaultDict];
    NSComboBox *boxes[] = {connBox, interpBox, hostBox};
    NSString *keys[] = {@"Conn", @"Interp", @"Host"};
    NSMutableDictionary *last = [NSMutableDictionary dictionary];
    for (int i = 0; i < 3; i++) {
        NSString *text = [boxes[i] stringValue];
        if (!text)
            text = @"";
        [last setObject:text forKey:keys[i]];
        id items = [d objectForKey:keys[i]];
        NSMutableArray *list = [NSMutableArray
            arrayWithArray:[items isKindOfClass:[NSArray class]] ? items : [NSArray array]];
        if ([text length] && ![list containsObject:text]) {
            [list addObject:text];
            [list sortUsingSelector:@selector(compare:)];
        }
        [d setObject:list forKey:keys[i]];
    }
    [d setObject:last forKey:@"Last"];
    [[ZNPreferences sharedPreferences] setObject:d forKey:kRemoteKey];
    [_defaultDict release];
    _defaultDict = [d copy];
}

- (int)_runModalRemote {
    [self _setupRemote];
    int code = (int)[NSApp runModalForWindow:remotePanel];
    if (code == 1)
        [self _saveRemote];
    [remotePanel orderOut:nil];
    return code;
}

- (void)connectRemote:(id)sender {
    (void)sender;
    NSString *conn = [connBox stringValue], *name = [interpBox stringValue],
             *host = [hostBox stringValue];
    id interp = nil;
    id client = _client;
    if (id raised = ZNGuard([&] {
            interp = [ZNExecutor connectToRemoteName:conn
                                          interpName:name
                                            hostName:host
                                              client:client];
        })) {
        if ([raised isKindOfClass:[NSException class]])
            alert([NSString stringWithFormat:@"%@: %@", [raised name], [raised reason]]);
        else
            alert([NSString stringWithFormat:@"%@", raised]);
        return;
    }
    if (!interp)
        return;
    if ([_client respondsToSelector:@selector(setConnectionName:)])
        [_client setConnectionName:conn];
    if ([_client respondsToSelector:@selector(setInterpName:)])
        [_client setInterpName:name];
    if ([_client respondsToSelector:@selector(setHostName:)])
        [_client setHostName:host];
    [_result release];
    _result = [interp retain];
    endModal(remotePanel, 1);
}

- (void)cancelRemote:(id)sender {
    (void)sender;
    endModal(remotePanel, 0);
}

@end
