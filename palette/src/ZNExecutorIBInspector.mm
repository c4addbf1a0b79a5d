// The executor inspector: the language of an object that runs code, or the
// interpreter of another process it talks to; and its interactor subclass.
#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBDocuments.h>

#import <KelAppKit/KelAppKit.h>
#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNInterp.h>

namespace {

NSString *const kUnknown = @"Unknown";

// What the object answers to a string accessor, or nil when it has none.
NSString *stringAnswer(id object, SEL accessor) {
    if (![object respondsToSelector:accessor])
        return nil;
    id value = [object performSelector:accessor];
    return [value isKindOfClass:[NSString class]] ? value : nil;
}

void sendString(id object, SEL setter, NSString *value) {
    if ([object respondsToSelector:setter])
        [object performSelector:setter withObject:value];
}

NSString *orEmpty(NSString *text) { return text ? text : @""; }

// The interpreter object a connection labelled "interp" links the object to.
id connectedInterp(id object) {
    id document = KelPalette_ActiveDocument();
    if (!object || ![document respondsToSelector:@selector(connectorsForSource:)])
        return nil;
    NSArray *connectors = [document connectorsForSource:object];
    for (NSUInteger i = 0; i < [connectors count]; i++) {
        id connector = [connectors objectAtIndex:i];
        if ([connector respondsToSelector:@selector(label)] &&
            [[connector label] isEqual:@"interp"])
            return [connector destination];
    }
    return nil;
}

void setField(NSFormCell *field, NSString *text, BOOL enabled) {
    [field setStringValue:orEmpty(text)];
    [field setEnabled:enabled];
}

} // namespace

@implementation ZNExecutorIBInspector

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = KelPalette_InspectorWindow(@"Executor");
    NSView *view = [window contentView];
    float top = IVH - IVB;
    KelPalette_Label(view, @"Language:", NSMakeRect(8, top - 32, 80, 20));
    languagePopup = [[NSPopUpButton alloc] initWithFrame:NSMakeRect(92, top - 34, 168, 24)
                                               pullsDown:NO];
    [languagePopup addItemWithTitle:kUnknown];
    [languagePopup setTarget:self];
    [languagePopup setAction:@selector(ok:)];
    [view addSubview:languagePopup];
    [languagePopup release];

    remoteSwitch = KelPalette_Switch(view, @"Interpreter of another process",
                                     NSMakeRect(8, top - 64, 256, 20), self, @selector(ok:));
    // The remote names: one form, its cells in this order; return in a cell
    // applies the settings.
    form = [[NSForm alloc] initWithFrame:NSMakeRect(24, top - 144, 236, 73)];
    [form setCellSize:NSMakeSize(236, 21)];
    [form setIntercellSpacing:NSMakeSize(0, 5)];
    NSString *labels[] = {@"Connection:", @"Interpreter:", @"Host:"};
    NSFormCell **fields[] = {&connectionNameField, &interpNameField, &hostNameField};
    for (int i = 0; i < 3; i++)
        *fields[i] = [form addEntry:labels[i]];
    [form setTitleAlignment:NSRightTextAlignment];
    [form sizeToCells];
    [form setTarget:self];
    [form setAction:@selector(ok:)];
    [form setDelegate:self];
    [view addSubview:form];
    [form release];
    // Room for the three lines of the longest comment.
    commentField = KelPalette_Label(view, @"", NSMakeRect(8, top - 216, 256, 60));
    [[commentField cell] setWraps:YES];
    return self;
}

- (void)dealloc {
    [form setDelegate:nil];
    KelPalette_ReleaseWindow(&window);
    [super dealloc];
}

- (BOOL)wantsButtons {
    return NO;
}

- (NSView *)_extrasView {
    return [window contentView];
}

- (float)_extrasTop {
    return IVH - IVB - 212;
}

- (void)_loadLanguages {
    NSArray *languages = [[ZNInterp allLoadedLanguages] allKeys];
    for (NSUInteger i = 0; i < [languages count]; i++) {
        id language = [languages objectAtIndex:i];
        if ([language isKindOfClass:[NSString class]] && ![languagePopup itemWithTitle:language])
            [languagePopup addItemWithTitle:language];
    }
}

- (void)revert:(id)sender {
    [self _loadLanguages];
    id inspected = object;
    NSString *language = nil;
    if (id interp = connectedInterp(inspected)) {
        [languagePopup setEnabled:NO];
        setField(connectionNameField, nil, NO);
        setField(interpNameField, nil, NO);
        setField(hostNameField, nil, NO);
        [remoteSwitch setState:NSOffState];
        [remoteSwitch setEnabled:NO];
        language = stringAnswer(interp, @selector(languageName));
        if ([language length])
            sendString(inspected, @selector(setLanguageName:), language);
        [commentField
            setStringValue:[NSString stringWithFormat:@"Connected to a %@ interpreter.  Use the "
                                                      @"connections inspector to disconnect.",
                                                      [language length] ? language : @"[BAD]"]];
    } else {
        [commentField setStringValue:@"Use the connections inspector to connect interactor to a "
                                     @"specific interpreter instance."];
        NSString *connection = stringAnswer(inspected, @selector(connectionName));
        BOOL remote = [connection length] > 0;
        setField(connectionNameField, connection, remote);
        setField(interpNameField, stringAnswer(inspected, @selector(interpName)), remote);
        setField(hostNameField, stringAnswer(inspected, @selector(hostName)), remote);
        [languagePopup setEnabled:!remote];
        [remoteSwitch setEnabled:YES];
        [remoteSwitch setState:remote ? NSOnState : NSOffState];
        if (!remote)
            language = stringAnswer(inspected, @selector(languageName));
    }
    if (![language length])
        [languagePopup selectItemAtIndex:0];
    else {
        if (![languagePopup itemWithTitle:language])
            [languagePopup addItemWithTitle:language];
        [languagePopup selectItemWithTitle:language];
    }
    [super revert:sender];
}

// Remote settings keep the rules of remote interpreters: plain names, and
// other hosts only when the setting allows them.  Others are refused and
// change nothing.
- (BOOL)_applyRemote {
    id inspected = object;
    NSString *interpName = stringAnswer(inspected, @selector(interpName));
    NSString *typed = interpNameField ? [interpNameField stringValue] : nil;
    if ([stringAnswer(inspected, @selector(connectionName)) length] || [typed length]) {
        if (interpNameField)
            interpName = typed;
    } else {
        NSString *language = [languagePopup titleOfSelectedItem];
        if (![language length] || [language isEqual:kUnknown])
            language = stringAnswer(inspected, @selector(languageName));
        interpName = [language length] && ![language isEqual:kUnknown]
                         ? [NSString stringWithFormat:@"Kel%@Interp", language]
                         : @"MyInterp";
    }
    NSString *connection = [connectionNameField stringValue];
    if (![connection length])
        connection = @"MyApp";
    NSString *host =
        hostNameField ? [hostNameField stringValue] : stringAnswer(inspected, @selector(hostName));
    NSString *problem = [ZNExecutor problemWithRemoteName:connection
                                               interpName:interpName
                                                 hostName:host];
    if (problem) {
        NSString *message =
            [NSString stringWithFormat:@"Cannot use these remote settings: %@.", problem];
        KelAppKit_Alert("Remote Interpreter", [message UTF8String]);
        return NO;
    }
    sendString(inspected, @selector(setInterpName:), interpName);
    sendString(inspected, @selector(setConnectionName:), connection);
    sendString(inspected, @selector(setHostName:), [host length] ? host : nil);
    return YES;
}

- (void)_applyLocal {
    id inspected = object;
    NSString *title = [languagePopup titleOfSelectedItem];
    if (title)
        sendString(inspected, @selector(setLanguageName:), [title isEqual:kUnknown] ? nil : title);
    sendString(inspected, @selector(setConnectionName:), nil);
    sendString(inspected, @selector(setHostName:), nil);
    sendString(inspected, @selector(setInterpName:), nil);
}

- (void)ok:(id)sender {
    // A name still being typed counts as entered.
    [form validateEditing];
    BOOL remote = remoteSwitch && [remoteSwitch state] == NSOnState;
    if (!remote)
        [self _applyLocal];
    if (!remote || [self _applyRemote])
        [super ok:sender];
    [self revert:sender];
}

@end

@implementation ZNInteractorIBInspector
@end
