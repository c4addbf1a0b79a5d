// The connection inspector of dictionaries and interpreter objects: their
// key-value connectors, listed by key name; and its extra-variable
// subclass.  For an interpreter object a key names an action handler in
// its code, which the object keeps in step when it answers the messages.
#import "KelPaletteInspectors.h"
#import "KelPalettePrivate.h"

#import <InterfaceBuilder/IBApplicationAdditions.h>
#import <InterfaceBuilder/IBConnectors.h>
#import <InterfaceBuilder/IBDocuments.h>

#import <KelAppKit/KelAppKit.h>
#import <KelAppKit/ZNNibObjects.h>

#include <objc/message.h>
#include <objc/runtime.h>
#include <string.h>

@interface ZNKeyValueIBConnector (Compare)
- (NSComparisonResult)_compareKeyNames:(ZNKeyValueIBConnector *)other;
@end

@implementation ZNKeyValueIBConnector (Compare)
- (NSComparisonResult)_compareKeyNames:(ZNKeyValueIBConnector *)other {
    NSString *mine = [self keyName], *theirs = [other keyName];
    if (!mine || !theirs)
        return mine ? NSOrderedDescending : theirs ? NSOrderedAscending : NSOrderedSame;
    return [mine compare:theirs];
}
@end

// What interpreter objects answer about the handlers their keys name.
@interface NSObject (KelPaletteActionNames)
- (NSString *)keyNamePrefix;
- (void)removeActionName:(NSString *)name;
- (void)renameActionName:(NSString *)name toName:(NSString *)newName;
- (void)editActionName:(NSString *)name forObject:(id)destination;
@end

namespace {

enum { kConnect = 0, kDisconnect = 1, kNoSelection = 2 };

// Selecting a row makes the editor show the connection, which reverts the
// inspector: that revert keeps the selection.
bool skipRevert = false;

bool isFirstResponder(id object) {
    if (!object)
        return false;
    const char *name = class_getName(object_getClass(object));
    return strcmp(name, "IBFirstResponder") == 0 || strcmp(name, "GormFirstResponder") == 0;
}

BOOL isConnecting(void) {
    return [NSApp respondsToSelector:@selector(isConnecting)] && [NSApp isConnecting];
}

id connectDestination(void) {
    return [NSApp respondsToSelector:@selector(connectDestination)] ? [NSApp connectDestination]
                                                                    : nil;
}

void alert(const char *message) { KelAppKit_Alert("", message); }

// The editor's -displayConnectionBetween:and: ("and" is a word of C++).
void showConnection(id source, id destination) {
    SEL sel = sel_registerName("displayConnectionBetween:and:");
    if (![NSApp respondsToSelector:sel])
        return;
    IMP imp = objc_msg_lookup(NSApp, sel);
    auto generic = reinterpret_cast<void (*)(void)>(imp);
    reinterpret_cast<void (*)(id, SEL, id, id)>(generic)(NSApp, sel, source, destination);
}

} // namespace

@interface ZNKeyValueIBConnectInspector (Private)
- (void)_setButtonState:(int)state;
- (void)_reload;
- (id)_selectedConnector;
- (void)_proposeKeyName;
- (void)_connect;
- (void)_disconnect;
- (NSString *)_columnTitle;
@end

@implementation ZNKeyValueIBConnectInspector

+ (NSString *)nibName {
    return @"ZNKeyValueIBConnectInspector";
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = KelPalette_InspectorWindow(@"Connections");
    NSView *view = [window contentView];
    float top = IVH - IVB;
    browser = [[NSBrowser alloc] initWithFrame:NSMakeRect(8, 72, IVW - 16, top - 80)];
    [browser setMaxVisibleColumns:1];
    [browser setHasHorizontalScroller:NO];
    [browser setTitled:YES];
    [browser setDelegate:self];
    [browser setTarget:self];
    [browser setAction:@selector(selectConnection:)];
    [browser setDoubleAction:@selector(editConnection:)];
    [browser setAllowsEmptySelection:YES];
    [browser setAllowsMultipleSelection:NO];
    [browser setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [view addSubview:browser];
    [browser release];
    KelPalette_Label(view, @"Key:", NSMakeRect(8, 40, 40, 20));
    nameField = KelPalette_Field(view, NSMakeRect(48, 40, IVW - 56, 21), self,
                                 @selector(doConnectKeyName:));
    [nameField setAutoresizingMask:NSViewWidthSizable];
    connectButton = KelPalette_Button(view, @"No Selection", NSMakeRect(IVW - 108, 8, 100, 24),
                                      self, @selector(ok:));
    [connectButton setAutoresizingMask:NSViewMinXMargin];
    connectorList = [[NSMutableArray allocWithZone:[self zone]] init];
    [browser loadColumnZero];
    [self _setButtonState:kNoSelection];
    skipRevert = false;
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_connectionRemoved:)
                                                 name:IBDidRemoveConnectorNotification
                                               object:nil];
    return self;
}

- (void)dealloc {
    [browser setDelegate:nil];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [connectorList release];
    KelPalette_ReleaseWindow(&window);
    [super dealloc];
}

- (BOOL)isResizable {
    return YES;
}

- (BOOL)wantsButtons {
    return NO;
}

- (Class)connectorClass {
    return [ZNKeyValueIBConnector class];
}

- (NSString *)keyNamePrefix {
    id inspected = object;
    if ([inspected respondsToSelector:@selector(keyNamePrefix)]) {
        id prefix = [inspected keyNamePrefix];
        if ([prefix isKindOfClass:[NSString class]])
            return prefix;
    }
    return @"key";
}

- (BOOL)isConnected:(NSString *)keyName {
    for (NSUInteger i = 0; i < [connectorList count]; i++)
        if ([[[connectorList objectAtIndex:i] keyName] isEqual:keyName])
            return YES;
    return NO;
}

- (BOOL)isValidKeyName:(NSString *)keyName {
    if (![keyName length]) {
        alert("Not a valid key name.");
        return NO;
    }
    if ([self isConnected:keyName]) {
        alert("Key name already in use.  Disconnect or rename first.");
        return NO;
    }
    return YES;
}

- (void)_setButtonState:(int)state {
    NSString *titles[] = {@"Connect", @"Disconnect", @"No Selection"};
    [connectButton setTitle:titles[state]];
    [connectButton setTag:state];
    [connectButton setEnabled:state != kNoSelection];
}

- (void)_sort {
    [connectorList sortUsingSelector:@selector(_compareKeyNames:)];
}

- (void)_reload {
    [browser loadColumnZero];
}

- (id)_selectedConnector {
    NSInteger row = [[browser matrixInColumn:0] selectedRow];
    return row >= 0 && (NSUInteger)row < [connectorList count] ? [connectorList objectAtIndex:row]
                                                               : nil;
}

- (void)_proposeKeyName {
    [nameField setStringValue:[NSString stringWithFormat:@"%@%lu", [self keyNamePrefix],
                                                         (unsigned long)[connectorList count]]];
    [nameField selectText:self];
}

- (void)revert:(id)sender {
    if (skipRevert) {
        skipRevert = false;
        return;
    }
    [connectorList removeAllObjects];
    id document = KelPalette_ActiveDocument();
    if (object && [document respondsToSelector:@selector(connectorsForSource:)]) {
        NSArray *connectors = [document connectorsForSource:object];
        Class connectorClass = [self connectorClass];
        // Extra-variable connectors are key-value connectors too: each
        // inspector lists its own kind only.
        for (NSUInteger i = 0; i < [connectors count]; i++) {
            id connector = [connectors objectAtIndex:i];
            if ([connector isMemberOfClass:connectorClass])
                [connectorList addObject:connector];
        }
    }
    [self _sort];
    [self _reload];
    BOOL connecting = isConnecting();
    if (connecting) {
        id destination = connectDestination();
        NSUInteger row = NSNotFound;
        for (NSUInteger i = 0; i < [connectorList count] && row == NSNotFound; i++)
            if (destination && [[connectorList objectAtIndex:i] destination] == destination)
                row = i;
        if (row != NSNotFound) {
            [browser selectRow:row inColumn:0];
            [nameField setStringValue:[[connectorList objectAtIndex:row] keyName]];
            [self _setButtonState:kDisconnect];
        } else {
            [[browser matrixInColumn:0] deselectAllCells];
            [self _setButtonState:kConnect];
            [self _proposeKeyName];
        }
    } else {
        [[browser matrixInColumn:0] deselectAllCells];
        [self _setButtonState:kNoSelection];
    }
    [super revert:sender];
    if (connecting)
        [[browser window] makeKeyAndOrderFront:self];
}

- (void)_connect {
    NSString *keyName = [[[nameField stringValue] copy] autorelease];
    if (![self isValidKeyName:keyName])
        return;
    id destination = connectDestination();
    if (isFirstResponder(destination)) {
        alert("Cannot connect to the First Responder (abstract instance).");
        return;
    }
    id document = KelPalette_ActiveDocument();
    if (!object || !destination || ![document respondsToSelector:@selector(addConnector:)]) {
        NSBeep();
        return;
    }
    ZNKeyValueIBConnector *connector =
        [[[[self connectorClass] allocWithZone:[self zone]] init] autorelease];
    [connector setSource:object];
    [connector setDestination:destination];
    [connector setKeyName:keyName];
    [document addConnector:connector];
    [connectorList addObject:connector];
    [self _sort];
    [self _reload];
    [self _selectConnectionForKeyName:keyName];
    [self _setButtonState:kDisconnect];
    [super ok:connectButton];
}

- (void)_disconnect {
    id connector = [[[self _selectedConnector] retain] autorelease];
    if (!connector)
        return;
    if ([object respondsToSelector:@selector(removeActionName:)])
        [object removeActionName:[connector keyName]];
    [connectorList removeObjectIdenticalTo:connector];
    id document = KelPalette_ActiveDocument();
    if ([document respondsToSelector:@selector(removeConnector:)])
        [document removeConnector:connector];
    [self _reload];
    [[browser matrixInColumn:0] deselectAllCells];
    [self _setButtonState:kConnect];
    [super ok:connectButton];
}

- (void)ok:(id)sender {
    NSInteger tag = [sender respondsToSelector:@selector(tag)] ? [sender tag] : [connectButton tag];
    if (tag == kConnect)
        [self _connect];
    else if (tag == kDisconnect)
        [self _disconnect];
}

- (void)selectConnection:(id)sender {
    (void)sender;
    id connector = [self _selectedConnector];
    if (!connector)
        return;
    skipRevert = true;
    showConnection([connector source], [connector destination]);
    // A revert the editor did not make must not be skipped later.
    skipRevert = false;
    [nameField setStringValue:[connector keyName] ? [connector keyName] : @""];
    [nameField selectText:self];
    [self _setButtonState:kDisconnect];
}

- (void)editConnection:(id)sender {
    (void)sender;
    id connector = [self _selectedConnector];
    if (!connector)
        return;
    id inspected = object;
    if ([inspected isKindOfClass:[ZNInterpNibProxy class]] &&
        [inspected respondsToSelector:@selector(editActionName:forObject:)])
        [inspected editActionName:[connector keyName] forObject:[connector destination]];
}

- (void)doConnectKeyName:(id)sender {
    (void)sender;
    NSInteger tag = [connectButton tag];
    NSString *text = [[[nameField stringValue] copy] autorelease];
    if (tag == kConnect) {
        [connectButton performClick:self];
    } else if (tag == kDisconnect) {
        id connector = [self _selectedConnector];
        if (!connector || [text isEqual:[connector keyName]] || ![self isValidKeyName:text])
            return;
        if ([object respondsToSelector:@selector(renameActionName:toName:)])
            [object renameActionName:[connector keyName] toName:text];
        [connector setKeyName:text];
        [self _sort];
        [self _reload];
        [self _selectConnectionForKeyName:text];
    } else {
        [self _selectConnectionForKeyName:text];
    }
}

- (void)_selectConnectionForKeyName:(NSString *)keyName {
    for (NSUInteger i = 0; i < [connectorList count]; i++)
        if ([[[connectorList objectAtIndex:i] keyName] isEqual:keyName]) {
            [browser selectRow:i inColumn:0];
            [self selectConnection:browser];
            return;
        }
}

- (void)_connectionRemoved:(NSNotification *)notification {
    id connector = [notification object];
    if ([connectorList indexOfObjectIdenticalTo:connector] == NSNotFound)
        return;
    if ([object respondsToSelector:@selector(removeActionName:)])
        [object removeActionName:[connector keyName]];
    [self revert:self];
}

- (NSString *)_columnTitle {
    return @"Connections";
}

- (NSString *)browser:(NSBrowser *)sender titleOfColumn:(NSInteger)column {
    (void)sender;
    (void)column;
    return [self _columnTitle];
}

- (void)browser:(NSBrowser *)sender
    createRowsForColumn:(NSInteger)column
               inMatrix:(NSMatrix *)matrix {
    (void)sender;
    if (column != 0)
        return;
    for (NSUInteger i = 0; i < [connectorList count]; i++) {
        id connector = [connectorList objectAtIndex:i];
        [matrix addRow];
        id cell = [matrix cellAtRow:i column:0];
        [cell
            setStringValue:[NSString stringWithFormat:@"%@  -->  %@", [connector keyName],
                                                      [KelPalette
                                                          nameForObject:[connector destination]]]];
        [cell setLeaf:YES];
        [cell setLoaded:YES];
    }
}

@end

@implementation ZNXvarIBConnectInspector

- (NSString *)_columnTitle {
    return @"XVar Connections";
}

- (Class)connectorClass {
    return [ZNXvarIBConnector class];
}

@end
