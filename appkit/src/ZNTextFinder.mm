// The shared find panel and its searches.
#include <KelAppKit/ZNTextFinder.h>

#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

namespace {
const NSInteger kEntireTextTag = 42;
NSString *const kPasteboardServer = @"GNUstepGSPasteboardServer";

NSString *localized(NSString *key) {
    return [[NSBundle mainBundle] localizedStringForKey:key value:key table:@"ZNFindPanel"];
}

// The find pasteboard, or nil when no pasteboard server runs: asking the
// platform then would start one.  Said once.
NSPasteboard *findPasteboard() {
    static int state = -1;
    if (state < 0) {
        state = [[NSMessagePortNameServer sharedInstance] portForName:kPasteboardServer] != nil;
        if (!state)
            ZNLog("no pasteboard server: the find string stays in this application");
    }
    return state ? [NSPasteboard pasteboardWithName:NSFindPboard] : nil;
}
} // namespace

NSPasteboard *ZNTextFinder_FindPasteboard(void) { return findPasteboard(); }

@implementation NSString (ZNStringTextFinding)

- (NSRange)znFindString:(NSString *)string
          selectedRange:(NSRange)selection
                options:(unsigned)options
                   wrap:(BOOL)wrap {
    NSUInteger length = [self length];
    if (![string isKindOfClass:[NSString class]] || [string length] == 0 ||
        NSMaxRange(selection) > length)
        return NSMakeRange(0, 0);
    NSRange after = NSMakeRange(NSMaxRange(selection), length - NSMaxRange(selection));
    NSRange before = NSMakeRange(0, selection.location);
    BOOL backwards = (options & NSBackwardsSearch) != 0;
    NSRange first = backwards ? before : after;
    NSRange second = backwards ? after : before;
    NSRange found = [self rangeOfString:string options:options range:first];
    if (found.length == 0 && wrap)
        found = [self rangeOfString:string options:options range:second];
    if (found.location == NSNotFound)
        found = NSMakeRange(0, 0);
    return found;
}

@end

@interface ZNTextFinder (Private)
- (void)buildPanel;
- (void)setStatus:(NSString *)text;
- (unsigned)searchOptions;
- (void)takeFindStringFromField;
@end

@implementation ZNTextFinder

+ (id)sharedInstance {
    static ZNTextFinder *shared = nil;
    if (!shared) {
        ZNUnregisteredScope unregistered;
        shared = [[self allocWithZone:[NSApp zone]] init];
    }
    return shared;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    NSNotificationCenter *centre = [NSNotificationCenter defaultCenter];
    [centre addObserver:self
               selector:@selector(appDidActivate:)
                   name:NSApplicationDidBecomeActiveNotification
                 object:NSApp];
    [centre addObserver:self
               selector:@selector(addWillDeactivate:)
                   name:NSApplicationWillResignActiveNotification
                 object:NSApp];
    // The window searched stays known while the application is not active
    // (another program has the focus, or no window manager makes it main).
    [centre addObserver:self
               selector:@selector(windowDidBecomeCurrent:)
                   name:NSWindowDidBecomeMainNotification
                 object:nil];
    [centre addObserver:self
               selector:@selector(windowDidBecomeCurrent:)
                   name:NSWindowDidBecomeKeyNotification
                 object:nil];
    [centre addObserver:self
               selector:@selector(windowWillClose:)
                   name:NSWindowWillCloseNotification
                 object:nil];
    lastWindow = [NSApp mainWindow] ? [NSApp mainWindow] : [NSApp keyWindow];
    findString = @"";
    [self loadFindStringFromPasteboard];
    return self;
}

- (void)dealloc {
    if (self == [ZNTextFinder sharedInstance])
        return;
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [findString release];
    [panel release];
    [super dealloc];
}

- (void)appDidActivate:(NSNotification *)note {
    (void)note;
    [self loadFindStringFromPasteboard];
}

- (void)addWillDeactivate:(NSNotification *)note {
    (void)note;
    [self loadFindStringToPasteboard];
}

- (void)windowDidBecomeCurrent:(NSNotification *)note {
    NSWindow *window = [note object];
    if (window != panel && ![window isKindOfClass:[NSPanel class]])
        lastWindow = window;
}

- (void)windowWillClose:(NSNotification *)note {
    if ([note object] == lastWindow)
        lastWindow = nil;
}

- (NSString *)findString {
    return findString;
}

- (void)setFindString:(NSString *)string {
    if (![string isKindOfClass:[NSString class]] || [string isEqualToString:findString])
        return;
    [findString release];
    findString = [string copy];
    if (findTextField) {
        [findTextField setStringValue:findString];
        [findTextField selectText:nil];
    }
    findStringChangedSinceLastPasteboardUpdate = YES;
}

- (void)loadFindStringFromPasteboard {
    NSPasteboard *board = findPasteboard();
    if (!board)
        return;
    NSString *text = nil;
    id raised = ZNGuard([&] {
        if ([[board types] containsObject:NSStringPboardType])
            text = [board stringForType:NSStringPboardType];
    });
    if (!raised && [text length]) {
        [self setFindString:text];
        findStringChangedSinceLastPasteboardUpdate = NO;
    }
}

- (void)loadFindStringToPasteboard {
    if (!findStringChangedSinceLastPasteboardUpdate)
        return;
    NSPasteboard *board = findPasteboard();
    findStringChangedSinceLastPasteboardUpdate = NO;
    if (!board)
        return;
    NSString *text = findString;
    ZNGuard([&] {
        [board declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
        [board setString:text forType:NSStringPboardType];
    });
}

- (void)loadUI {
    if (panel)
        return;
    [ZNWindowBuilder loadWindowsNamed:@"ZNFindPanel" owner:self builder:@selector(buildPanel)];
    if (!panel) {
        ZNLog("Failed to load FindPanel.nib");
        NSBeep();
        return;
    }
    [panel retain];
    if (self == [ZNTextFinder sharedInstance]) {
        // A frame saved by an older layout gives its place, never its size.
        NSSize built = [panel frame].size;
        [panel setFrameAutosaveName:@"ZNFind"];
        NSRect saved = [panel frame];
        if (!NSEqualSizes(saved.size, built))
            [panel setFrame:NSMakeRect(NSMinX(saved), NSMaxY(saved) - built.height, built.width,
                                       built.height)
                    display:NO];
    }
    [findTextField setStringValue:findString];
}

// The same objects and connections as the resource, made in code.
- (void)buildPanel {
    ZNUnregisteredScope unregistered;
    panel = [ZNWindowBuilder panelWithTitle:@"Find" size:NSMakeSize(480, 190)];
    NSView *v = [panel contentView];
    [ZNWindowBuilder labelWithString:@"Find:" frame:NSMakeRect(10, 155, 90, 20) inView:v];
    findTextField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(105, 155, 365, 22) inView:v];
    [findTextField setTarget:self];
    [findTextField setAction:@selector(findNextAndOrderFindPanelOut:)];
    [ZNWindowBuilder labelWithString:@"Replace with:" frame:NSMakeRect(10, 125, 90, 20) inView:v];
    replaceTextField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(105, 125, 365, 22) inView:v];
    ignoreCaseButton = [ZNWindowBuilder buttonWithTitle:@"Ignore case"
                                                  frame:NSMakeRect(105, 95, 120, 22)
                                                 target:nil
                                                 action:NULL
                                                 inView:v];
    [ignoreCaseButton setButtonType:NSSwitchButton];
    [ignoreCaseButton setState:NSOnState];

    NSButtonCell *prototype = [[[NSButtonCell alloc] init] autorelease];
    [prototype setButtonType:NSRadioButton];
    replaceAllScopeMatrix = [[[NSMatrix alloc] initWithFrame:NSMakeRect(280, 75, 190, 44)
                                                        mode:NSRadioModeMatrix
                                                   prototype:prototype
                                                numberOfRows:2
                                             numberOfColumns:1] autorelease];
    [[replaceAllScopeMatrix cellAtRow:0 column:0] setTitle:@"Entire text"];
    [[replaceAllScopeMatrix cellAtRow:0 column:0] setTag:kEntireTextTag];
    [[replaceAllScopeMatrix cellAtRow:1 column:0] setTitle:@"Selection"];
    [[replaceAllScopeMatrix cellAtRow:1 column:0] setTag:0];
    [replaceAllScopeMatrix selectCellAtRow:0 column:0];
    [v addSubview:replaceAllScopeMatrix];

    statusField = [ZNWindowBuilder labelWithString:@"" frame:NSMakeRect(10, 45, 200, 20) inView:v];
    struct {
        NSString *title;
        SEL action;
        CGFloat x, width;
    } buttons[] = {{@"Replace All", @selector(replaceAll:), 10, 95},
                   {@"Replace", @selector(replace:), 110, 75},
                   {@"Replace & Find", @selector(replaceAndFind:), 190, 120},
                   {@"Previous", @selector(findPrevious:), 315, 75},
                   {@"Next", @selector(findNext:), 395, 75}};
    for (auto &b : buttons) {
        NSButton *button = [ZNWindowBuilder buttonWithTitle:b.title
                                                      frame:NSMakeRect(b.x, 10, b.width, 24)
                                                     target:self
                                                     action:b.action
                                                     inView:v];
        if (b.action == @selector(findNext:))
            findNextButton = button;
    }
    [panel setDefaultButtonCell:[findNextButton cell]];
}

- (NSPanel *)findPanel {
    [self loadUI];
    return panel;
}

- (id)searchTarget {
    NSWindow *window = [NSApp mainWindow];
    if (!window || window == panel)
        window = [lastWindow isVisible] ? lastWindow : nil;
    id responder = [window firstResponder];
    SEL search = @selector(znFindString:options:wrap:);
    if ([responder respondsToSelector:search])
        return responder;
    if ([[window delegate] respondsToSelector:search])
        return [window delegate];
    if ([responder isKindOfClass:[NSTextView class]])
        return responder;
    return nil;
}

- (NSString *)statusText {
    return statusField ? [statusField stringValue] : @"";
}

- (void)setStatus:(NSString *)text {
    [statusField setStringValue:text ? text : @""];
}

- (unsigned)searchOptions {
    return [ignoreCaseButton state] == NSOnState ? NSCaseInsensitiveSearch : 0;
}

- (void)takeFindStringFromField {
    if (findTextField)
        [self setFindString:[findTextField stringValue]];
}

- (BOOL)find:(BOOL)forward {
    unsigned options = [self searchOptions] | (forward ? 0 : NSBackwardsSearch);
    lastFindWasSuccessful = NO;
    id target = [self searchTarget];
    if ([target respondsToSelector:@selector(znFindString:options:wrap:)]) {
        lastFindWasSuccessful = [target znFindString:findString options:options wrap:YES];
    } else if ([target isKindOfClass:[NSTextView class]] && [[target string] length]) {
        NSRange found = [[target string] znFindString:findString
                                        selectedRange:[target selectedRange]
                                              options:options
                                                 wrap:YES];
        if (found.length) {
            [target setSelectedRange:found];
            [target scrollRangeToVisible:found];
            lastFindWasSuccessful = YES;
        }
    }
    if (lastFindWasSuccessful) {
        [self setStatus:@""];
    } else {
        NSBeep();
        [self setStatus:localized(@"Not found")];
    }
    return lastFindWasSuccessful;
}

- (BOOL)_replace {
    [self setStatus:@""];
    id target = [self searchTarget];
    if (![target isKindOfClass:[NSTextView class]]) {
        NSBeep();
        return NO;
    }
    if (![target isEditable]) {
        NSBeep();
        [self setStatus:localized(@"Not editable")];
        return NO;
    }
    NSString *replacement = replaceTextField ? [replaceTextField stringValue] : @"";
    NSRange sel = [target selectedRange];
    BOOL replaced = NO;
    id raised = ZNGuard([&] {
        if ([target shouldChangeTextInRange:sel replacementString:replacement]) {
            [[target textStorage] replaceCharactersInRange:sel withString:replacement];
            [target setSelectedRange:NSMakeRange(sel.location + [replacement length], 0)];
            [target didChangeText];
            replaced = YES;
        }
    });
    if (raised) {
        NSString *name = [raised respondsToSelector:@selector(name)] ? [raised name] : @"Error";
        NSString *reason =
            [raised respondsToSelector:@selector(reason)] ? [raised reason] : [raised description];
        KelAppKit_Alert([name UTF8String], [[NSString stringWithFormat:@"%@", reason] UTF8String]);
        return NO;
    }
    return replaced;
}

- (void)orderFrontFindPanel:(id)sender {
    (void)sender;
    NSPanel *p = [self findPanel];
    if (!p)
        return;
    [findTextField selectText:nil];
    [p makeKeyAndOrderFront:nil];
}

- (void)performFindPanelAction:(id)sender {
    NSInteger tag = [sender respondsToSelector:@selector(tag)]
                        ? [sender tag]
                        : (NSInteger)NSFindPanelActionShowFindPanel;
    switch (tag) {
    case NSFindPanelActionNext: [self findNext:sender]; break;
    case NSFindPanelActionPrevious: [self findPrevious:sender]; break;
    case NSFindPanelActionReplaceAll: [self replaceAll:sender]; break;
    case NSFindPanelActionReplace: [self replace:sender]; break;
    case NSFindPanelActionReplaceAndFind: [self replaceAndFind:sender]; break;
    case NSFindPanelActionSetFindString: {
        id target = [self searchTarget];
        if ([target isKindOfClass:[NSTextView class]] && [target selectedRange].length)
            [self setFindString:[[target string] substringWithRange:[target selectedRange]]];
        else
            NSBeep();
        break;
    }
    default: [self orderFrontFindPanel:sender];
    }
}

- (void)findNext:(id)sender {
    (void)sender;
    [self takeFindStringFromField];
    [self find:YES];
}

- (void)findPrevious:(id)sender {
    (void)sender;
    [self takeFindStringFromField];
    [self find:NO];
}

- (void)findNextAndOrderFindPanelOut:(id)sender {
    (void)sender;
    [findNextButton performClick:self];
    if (lastFindWasSuccessful)
        [panel orderOut:self];
    else
        [findTextField selectText:nil];
}

- (void)replace:(id)sender {
    (void)sender;
    [self _replace];
}

- (void)replaceAndFind:(id)sender {
    if ([self _replace])
        [self findNext:sender];
}

- (void)replaceAll:(id)sender {
    (void)sender;
    id target = [self searchTarget];
    if (![target isKindOfClass:[NSTextView class]]) {
        NSBeep();
        return;
    }
    if (![target isEditable]) {
        NSBeep();
        [self setStatus:localized(@"Not editable")];
        return;
    }
    NSTextView *view = target;
    NSString *text = [view string];
    BOOL entire =
        !replaceAllScopeMatrix || [[replaceAllScopeMatrix selectedCell] tag] == kEntireTextTag;
    NSRange scope = entire ? NSMakeRange(0, [text length]) : [view selectedRange];
    [self takeFindStringFromField];
    NSString *replacement = replaceTextField ? [replaceTextField stringValue] : @"";
    unsigned options = NSBackwardsSearch | [self searchOptions];
    int count = 0;
    NSTextStorage *storage = [view textStorage];
    if ([findString length]) {
        // From the end backwards: the occurrences still to come keep their places.
        for (;;) {
            NSRange found = [[view string] rangeOfString:findString options:options range:scope];
            if (found.length == 0 || found.location == NSNotFound)
                break;
            if ([view shouldChangeTextInRange:found replacementString:replacement]) {
                if (count++ == 0)
                    [storage beginEditing];
                [storage replaceCharactersInRange:found withString:replacement];
            }
            scope.length = found.location - scope.location;
        }
    }
    if (count) {
        [storage endEditing];
        [view didChangeText];
        [self setStatus:[NSString stringWithFormat:localized(@"%d replaced"), count]];
    } else {
        NSBeep();
        [self setStatus:localized(@"Not found")];
    }
}

@end
