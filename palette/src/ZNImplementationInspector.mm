#import "ZNImplementationInspector.h"

#import "KelPalettePrivate.h"
#import "ZNNibCodePersistence.h"

#import <InterfaceBuilder/InterfaceBuilder.h>

#import <KelAppKit/KelAppKit.h>
#import <KelPalette/KelPaletteEditTables.h>
#import <KelAppKit/ZNEditWInteractor.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNRegexCategories.h>

NSString *const ZNImplementationInspectMode = @"ZNImplementationInspectMode";

@interface NSObject (KelPaletteInspectedObject)
- (id)inspectedObject;
- (id)nibImplementation:(BOOL)create;
- (void)stopConnecting;
@end

@interface ZNImplementationInspector ()
- (void)_fetchSourceCode;
- (void)_storeSourceCode;
- (void)_startEditing;
- (void)_stopEditing;
- (void)_startWatching:(id)implementation;
- (void)_stopWatching;
@end

namespace {
const NSSize kSize = {272, 360};
const float kOrdering = 6.0f;

enum : unsigned int { kEditing = 1u << 0, kWatching = 1u << 1 };

NSTextView *codeView(NSView *parent, NSRect frame) {
    NSScrollView *scroll = [[[NSScrollView alloc] initWithFrame:frame] autorelease];
    [scroll setHasVerticalScroller:YES];
    [scroll setBorderType:NSBezelBorder];
    [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    NSSize inner = [scroll contentSize];
    ZNEditText *text = [[[ZNEditText alloc]
        initWithFrame:NSMakeRect(0, 0, inner.width, inner.height)] autorelease];
    [text setAutoresizingMask:NSViewWidthSizable];
    [text setVerticallyResizable:YES];
    [scroll setDocumentView:text];
    [parent addSubview:scroll];
    return text;
}

NSBox *box(NSRect frame) {
    NSBox *b = [[NSBox alloc] initWithFrame:frame];
    [b setTitlePosition:NSNoTitle];
    [b setBorderType:NSNoBorder];
    [b setContentViewMargins:NSMakeSize(0, 0)];
    [b setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    return b;
}

NSFont *buttonFont(bool hasCode) {
    return hasCode ? [NSFont messageFontOfSize:12] : [NSFont controlContentFontOfSize:12];
}

bool isImplementation(id object) { return [object isKindOfClass:[ZNNibImplementation class]]; }

bool sameCode(NSString *a, NSString *b) {
    return a == b || (![a length] && ![b length]) || ([a length] && [a isEqualToString:b]);
}
} // namespace

@implementation ZNImplementationInspector

+ (void)_initializeInKelPalette {
    static bool observing = false;
    if (observing)
        return;
    observing = true;
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_willInspectObject:)
                                                 name:IBWillInspectObjectNotification
                                               object:nil];
}

+ (void)_willInspectObject:(NSNotification *)notification {
    IBInspectorManager *manager = [IBInspectorManager sharedInspectorManager];
    // The editor answers the number of modes for an identifier it does not
    // have (not NSNotFound), and starts each object with its stock modes.
    unsigned int index = [manager indexOfModeWithIdentifier:ZNImplementationInspectMode];
    unsigned int missing = [manager indexOfModeWithIdentifier:@"KelPaletteNoSuchMode"];
    if (index != (unsigned int)NSNotFound && index < missing)
        return;
    // The editor's manager does not answer inspectedObject: the
    // notification names the object about to be inspected.
    id object = [manager respondsToSelector:@selector(inspectedObject)]
                    ? [manager performSelector:@selector(inspectedObject)]
                    : [notification object];
    if (!object)
        object = [manager valueForKey:@"selectedObject"];
    [manager addInspectorModeWithIdentifier:ZNImplementationInspectMode
                                  forObject:object
                             localizedLabel:@"Implementation"
                         inspectorClassName:@"ZNImplementationInspector"
                                   ordering:kOrdering];
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    window = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, kSize.width, kSize.height)
                                         styleMask:NSBorderlessWindowMask
                                           backing:NSBackingStoreBuffered
                                             defer:YES];
    [window setReleasedWhenClosed:NO];
    NSView *content = [window contentView];
    NSRect whole = NSMakeRect(0, 0, kSize.width, kSize.height);
    controlBox = box(whole);
    messageBox = box(whole);
    objectsBox = box(whole);

    NSView *controls = [controlBox contentView];
    nameField = [[[NSTextField alloc]
        initWithFrame:NSMakeRect(4, kSize.height - 28, kSize.width - 8, 22)] autorelease];
    [nameField setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [nameField setTarget:self];
    [nameField setAction:@selector(renameObject:)];
    [controls addSubview:nameField];

    NSButtonCell *prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSOnOffButton];
    buttonMatrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(4, kSize.height - 56, 0, 22)
                                               mode:NSRadioModeMatrix
                                          prototype:prototype
                                       numberOfRows:1
                                    numberOfColumns:1] autorelease];
    [buttonMatrix setAutoresizingMask:NSViewMinYMargin];
    [buttonMatrix setCellSize:NSMakeSize(52, 22)];
    [buttonMatrix setIntercellSpacing:NSMakeSize(2, 0)];
    while ([buttonMatrix numberOfColumns])
        [buttonMatrix removeColumn:0];
    NSArray *languages = [ZNInterp availableLanguageNames];
    for (NSUInteger i = 0; i < [languages count]; i++) {
        NSString *language = [languages objectAtIndex:i];
        [buttonMatrix addColumn];
        NSButtonCell *cell = [buttonMatrix cellAtRow:0 column:(NSInteger)i];
        [cell setTitle:[language isEqual:ZNLanguageWebScript] ? @"WOS" : language];
        [cell setRepresentedObject:language];
        [cell setTarget:self];
        [cell setAction:@selector(editSourceCodeForLanguage:)];
    }
    [buttonMatrix setTarget:self];
    [buttonMatrix setAction:@selector(editSourceCodeForLanguage:)];
    [buttonMatrix sizeToCells];
    [controls addSubview:buttonMatrix];

    plusButton = [[[NSButton alloc]
        initWithFrame:NSMakeRect(kSize.width - 28, kSize.height - 56, 24, 22)] autorelease];
    [plusButton setTitle:@"+"];
    [plusButton setAutoresizingMask:NSViewMinXMargin | NSViewMinYMargin];
    [plusButton setTarget:self];
    [plusButton setAction:@selector(addMethod:)];
    [controls addSubview:plusButton];

    textView = codeView(controls, NSMakeRect(4, 4, kSize.width - 8, kSize.height - 64));
    [textView awakeFromNib];
    [textView setDelegate:self];
    [window makeFirstResponder:textView];

    status = [[[NSTextField alloc]
        initWithFrame:NSMakeRect(4, kSize.height / 2 - 11, kSize.width - 8, 22)] autorelease];
    [status setEditable:NO];
    [status setBezeled:NO];
    [status setDrawsBackground:NO];
    [status setAlignment:NSCenterTextAlignment];
    [status setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin | NSViewMaxYMargin];
    [[messageBox contentView] addSubview:status];

    NSView *objects = [objectsBox contentView];
    objectBrowser = [[[NSBrowser alloc]
        initWithFrame:NSMakeRect(4, kSize.height / 2, kSize.width - 8, kSize.height / 2 - 4)]
        autorelease];
    [objectBrowser setMaxVisibleColumns:1];
    [objectBrowser setHasHorizontalScroller:NO];
    [objectBrowser setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
    [objectBrowser setTarget:self];
    [objectBrowser setAction:@selector(selectObject:)];
    [objectBrowser setDelegate:self];
    [objects addSubview:objectBrowser];
    previewText = codeView(objects, NSMakeRect(4, 4, kSize.width - 8, kSize.height / 2 - 8));
    [previewText setEditable:NO];
    [previewText setBackgroundColor:[NSColor colorWithCalibratedWhite:5.0f / 6.0f alpha:1.0]];

    [content addSubview:controlBox];
    return self;
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [textView setDelegate:nil];
    [objectBrowser setDelegate:nil];
    [controlBox release];
    [messageBox release];
    [objectsBox release];
    [selectedLanguage release];
    [window release];
    window = nil;
    [super dealloc];
}

- (BOOL)isResizable {
    return YES;
}

- (BOOL)wantsButtons {
    return NO;
}

- (id)_document {
    return KelPalette_ActiveDocument();
}

- (NSString *)isNotEditableObject {
    if (!object)
        return @"No Selection";
    // The document's root (its owner) and the first-responder stand-in.
    id document = [self _document];
    if (object == [document firstResponder] || object == [document filesOwner] ||
        ![document containsObject:object])
        return @"Not Applicable";
    return nil;
}

- (id)nibImplementation:(BOOL)create {
    ZNAssert(object != nil);
    if (!object)
        return nil;
    if (isImplementation(object))
        return object;
    if ([object respondsToSelector:@selector(nibImplementation:)])
        return [object nibImplementation:create];
    id document = [self _document];
    ZNAssert(document != nil && selectedLanguage != nil);
    if (!document || !selectedLanguage)
        return nil;
    id implementation = KelPalette_ImplementationOf(document, object, selectedLanguage);
    if (implementation || !create)
        return implementation;
    return KelPalette_AttachImplementation(document, object, selectedLanguage);
}

- (NSString *)updateControls {
    id document = [self _document];
    [plusButton setEnabled:YES];
    NSInteger columns = [buttonMatrix numberOfColumns];
    if (isImplementation(object)) {
        NSString *language = [object languageName];
        id parent = [document parentOfObject:object];
        bool attached = parent && parent != [document filesOwner];
        bool connected = [object connectedInterp] != nil;
        [nameField setEnabled:!attached];
        for (NSInteger i = 0; i < columns; i++) {
            NSButtonCell *cell = [buttonMatrix cellAtRow:0 column:i];
            [cell setFont:buttonFont([[cell representedObject] isEqual:language])];
            [cell setEnabled:!attached && !connected];
        }
        return language;
    }
    [nameField setEnabled:YES];
    [buttonMatrix setEnabled:YES];
    bool proxy = [object isKindOfClass:[ZNInterpNibProxy class]];
    NSString *own = proxy ? [object languageName] : nil;
    if (proxy)
        [plusButton setEnabled:NO];
    NSString *result = nil;
    for (NSInteger i = columns; i-- > 0;) {
        NSButtonCell *cell = [buttonMatrix cellAtRow:0 column:i];
        NSString *language = [cell representedObject];
        bool hasCode = document && KelPalette_ImplementationOf(document, object, language);
        [cell setFont:buttonFont(hasCode)];
        if (hasCode)
            result = language;
        [cell setEnabled:proxy ? [language isEqual:own] : YES];
    }
    return result ? result : own;
}

- (void)_showBox:(NSBox *)shown {
    NSBox *boxes[] = {controlBox, messageBox, objectsBox};
    NSView *superview = nil;
    NSRect frame = NSZeroRect;
    for (NSBox *b : boxes)
        if (!superview && [b superview]) {
            superview = [b superview];
            frame = [b frame];
        }
    ZNAssert(superview != nil);
    if (!superview) {
        superview = [window contentView];
        frame = [superview bounds];
    }
    for (NSBox *b : boxes)
        [b removeFromSuperview];
    [shown setFrame:frame];
    [superview addSubview:shown];
}

- (void)revert:(id)sender {
    [self _stopWatching];
    NSString *message = [self isNotEditableObject];
    if (!object) {
        [self _showBox:objectsBox];
        [objectBrowser loadColumnZero];
        [previewText setString:@""];
    } else if (message) {
        [self _showBox:messageBox];
        [status setStringValue:message];
    } else {
        [self _showBox:controlBox];
        NSString *language = [self updateControls];
        if (!language)
            language = [ZNInterp favoriteLanguageName];
        if (!language)
            language = ZNLanguagePython;
        [selectedLanguage release];
        selectedLanguage = [language copy];
        id document = [self _document];
        NSString *name = [nameField isEnabled] ? [ZNNibImplementation nameForObject:object]
                                               : [document nameForObject:object];
        ZNAssert(name != nil);
        [nameField setStringValue:name ? name : @""];
        for (NSInteger i = [buttonMatrix numberOfColumns]; i-- > 0;)
            if ([[[buttonMatrix cellAtRow:0
                                   column:i] representedObject] isEqual:selectedLanguage]) {
                [buttonMatrix selectCellAtRow:0 column:i];
                break;
            }
        [self _fetchSourceCode];
    }
    [super revert:sender];
}

- (void)ok:(id)sender {
    id document = [self _document];
    ZNAssert(document != nil);
    NSString *code = [[[textView string] copy] autorelease];
    id implementation = [self nibImplementation:YES];
    ZNAssert(implementation != nil);
    if (implementation && implementation != object && ![code length]) {
        [self _stopWatching];
        [document detachObject:implementation];
    } else if (implementation) {
        [self _stopWatching];
        [self setName:[nameField stringValue] forObject:object];
        [implementation setSourceCode:code];
        [self _startWatching:implementation];
    }
    [self _stopEditing];
    [super ok:sender];
    [self updateControls];
}

- (void)setName:(NSString *)name forObject:(id)target {
    id document = [self _document];
    if (![name length] || !document)
        return;
    KelPalette_SetDocumentName(document, name, target);
    NSString *unique = [ZNNibImplementation nameForObject:target];
    if (![unique isEqual:[document nameForObject:target]])
        KelPalette_SetDocumentName(document, unique, target);
}

- (void)renameObject:(id)sender {
    [self setName:[sender stringValue] forObject:object];
}

- (void)editSourceCodeForLanguage:(id)sender {
    ZNAssert(object != nil && [sender isKindOfClass:[NSMatrix class]]);
    if (!object || ![sender isKindOfClass:[NSMatrix class]])
        return;
    NSString *language = [[sender selectedCell] representedObject];
    if (!language || [language isEqual:selectedLanguage])
        return;
    if (isImplementation(object)) {
        [selectedLanguage release];
        selectedLanguage = [language copy];
        [object setLanguageName:language];
        [self updateControls];
        [window makeFirstResponder:textView];
        return;
    }
    [self _storeSourceCode];
    [selectedLanguage release];
    selectedLanguage = [language copy];
    [self _fetchSourceCode];
    [self updateControls];
}

- (NSRange)_getLocation:(NSString *)key forLanguage:(NSString *)language in:(NSString *)code {
    NSString *pattern = [KelPalette_EditTable(language) objectForKey:key];
    NSRange found = pattern ? [code rangeOfRegex:pattern] : NSMakeRange(NSNotFound, 0);
    if (found.location == NSNotFound)
        return NSMakeRange([code length], 0);
    return found;
}

- (void)addMethod:(id)sender {
    (void)sender;
    [self _storeSourceCode];
    ZNNibImplementation *implementation = [self nibImplementation:YES];
    ZNAssert(implementation != nil);
    if (!implementation)
        return;
    if ([implementation languageName] != selectedLanguage)
        [implementation setLanguageName:selectedLanguage];
    NSString *language = [implementation languageName];
    NSDictionary *table = KelPalette_EditTable(language);
    NSString *methodTemplate = [table objectForKey:@"MethodTemplate"];
    ZNAssert(table != nil && methodTemplate != nil);
    if (!methodTemplate)
        return;
    NSString *code = [implementation sourceCode];
    if (![code length])
        code = [table objectForKey:@"Template"];
    NSMutableString *text = [NSMutableString stringWithString:code ? code : @""];
    NSRange method = [self _getLocation:@"MethodInsertLocation" forLanguage:language in:text];
    if (!method.length) {
        NSRange action = [self _getLocation:@"ActionInsertLocation" forLanguage:language in:text];
        NSString *extend = [table objectForKey:@"ExtendSelfTemplate"];
        [text insertString:extend ? extend : @"" atIndex:action.location];
        method = [self _getLocation:@"MethodInsertLocation" forLanguage:language in:text];
        ZNAssert(method.length != 0);
    }
    NSUInteger at = method.location + method.length;
    [text insertString:methodTemplate atIndex:at];
    [self _stopWatching];
    [implementation setSourceCode:text];
    [self _startWatching:implementation];
    [self _fetchSourceCode];
    NSRange inserted = NSMakeRange(at, [methodTemplate length]);
    [textView setSelectedRange:inserted];
    [textView scrollRangeToVisible:inserted];
}

- (void)selectObject:(id)sender {
    ZNAssert([sender isKindOfClass:[NSBrowser class]]);
    if (![sender isKindOfClass:[NSBrowser class]])
        return;
    id implementation = [[sender selectedCell] representedObject];
    // "and" is a C++ keyword: the selector is named by its string.
    SEL display = NSSelectorFromString(@"displayConnectionBetween:and:");
    if (implementation) {
        id parent = [implementation _setParentObject];
        if ([NSApp respondsToSelector:display])
            [NSApp performSelector:display withObject:parent withObject:parent];
        NSString *code = [implementation sourceCode];
        [previewText setString:code ? code : @""];
    } else {
        [previewText setString:@""];
        if ([NSApp respondsToSelector:@selector(stopConnecting)])
            [NSApp stopConnecting];
    }
}

- (void)browser:(NSBrowser *)browser
    createRowsForColumn:(NSInteger)column
               inMatrix:(NSMatrix *)matrix {
    (void)browser;
    ZNAssert(column == 0);
    while ([matrix numberOfRows])
        [matrix removeRow:0];
    if (column != 0)
        return;
    NSArray *objects = [[self _document] objects];
    NSDictionary *extensions = [ZNInterp defaultExtensionsForLanguageNames];
    NSMutableArray *rows = [NSMutableArray array];
    for (NSUInteger i = 0; i < [objects count]; i++) {
        id implementation = [objects objectAtIndex:i];
        if (!isImplementation(implementation))
            continue;
        [implementation _setParentObject];
        NSString *name = [implementation parentName];
        ZNAssert(name != nil);
        NSString *extension = [extensions objectForKey:[implementation languageName]];
        name = [NSString stringWithFormat:@"%@.%@", name ? name : @"", extension ? extension : @""];
        [rows addObject:[NSArray arrayWithObjects:name, implementation, nil]];
    }
    [rows sortUsingFunction:[](id a, id b, void *) -> NSInteger {
        return [[a objectAtIndex:0] compare:[b objectAtIndex:0]];
    }
                    context:nullptr];
    for (NSUInteger i = 0; i < [rows count]; i++) {
        [matrix addRow];
        NSBrowserCell *cell = [matrix cellAtRow:(NSInteger)i column:0];
        [cell setStringValue:[[rows objectAtIndex:i] objectAtIndex:0]];
        [cell setRepresentedObject:[[rows objectAtIndex:i] objectAtIndex:1]];
        [cell setLeaf:YES];
        [cell setLoaded:YES];
    }
}

- (void)textDidChange:(NSNotification *)notification {
    (void)notification;
    [self _startEditing];
    [self touch:self];
}

- (void)didUninstall {
    [self _stopWatching];
    [self _stopEditing];
}

- (void)_fetchSourceCode {
    ZNAssert(!(_flags & kEditing));
    [self _stopWatching];
    id implementation = [self nibImplementation:NO];
    NSString *code = [implementation sourceCode];
    if (implementation)
        [self _startWatching:implementation];
    id delegate = [textView delegate];
    [textView setDelegate:nil];
    [textView setString:code ? code : @""];
    [textView setDelegate:delegate];
    [window makeFirstResponder:textView];
}

- (void)_storeSourceCode {
    if (!(_flags & kEditing))
        return;
    ZNAssert([self isNotEditableObject] == nil);
    [self _stopEditing];
    if ([self isNotEditableObject])
        return;
    NSString *code = [[[self nibImplementation:NO] sourceCode] retain];
    NSString *shown = [textView string];
    bool same = sameCode(shown, code);
    [code release];
    if (!same)
        [self ok:nil];
}

- (void)_startEditing {
    if (_flags & kEditing)
        return;
    _flags |= kEditing;
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    NSString *names[] = {IBWillInspectObjectNotification, IBWillSaveDocumentNotification,
                         IBWillBeginTestingInterfaceNotification, IBWillCloseDocumentNotification};
    for (NSString *name : names)
        [center addObserver:self selector:@selector(_saveNowNotification:) name:name object:nil];
    [center addObserver:self
               selector:@selector(_saveNowNotification:)
                   name:NSWindowDidResignKeyNotification
                 object:window];
}

- (void)_stopEditing {
    if (!(_flags & kEditing))
        return;
    _flags &= ~kEditing;
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    NSString *names[] = {IBWillInspectObjectNotification, IBWillSaveDocumentNotification,
                         IBWillBeginTestingInterfaceNotification, IBWillCloseDocumentNotification,
                         NSWindowDidResignKeyNotification};
    for (NSString *name : names)
        [center removeObserver:self name:name object:nil];
}

- (void)_startWatching:(id)implementation {
    ZNAssert(!(_flags & kWatching));
    if (_flags & kWatching)
        [self _stopWatching];
    _flags |= kWatching;
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_sourceCodeDidChangeNotification:)
                                                 name:ZNNibImplementationDidChange
                                               object:implementation];
}

- (void)_stopWatching {
    if (!(_flags & kWatching))
        return;
    _flags &= ~kWatching;
    [[NSNotificationCenter defaultCenter] removeObserver:self
                                                    name:ZNNibImplementationDidChange
                                                  object:nil];
}

- (void)_saveNowNotification:(NSNotification *)notification {
    (void)notification;
    [self _storeSourceCode];
}

- (void)_sourceCodeDidChangeNotification:(NSNotification *)notification {
    (void)notification;
    if (!(_flags & kEditing))
        [self _fetchSourceCode];
}

@end
