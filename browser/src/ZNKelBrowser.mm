// The controller of one browser window: its creation and window, the
// queries on its columns, the actions of its buttons and controls.  The
// columns, paths and the coalesced updates are in ZNKelBrowserColumns.mm,
// ZNKelBrowserPaths.mm and ZNKelBrowserUpdates.mm.

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBFiles.h>
#import <KelBrowser/ZNYBNeighbors.h>

#include <KelAppKit/ZNWindowBuilder.h>
#include "ZNKelBrowserPrivate.h"
#include "ZNYBImageNames.h"
#include "ZNYBMatrix.h"
#include "ZNYBRegistrationOff.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

NSString *const ZNYBBrowserAddedNotification = @"ZNYBBrowserAddedNotification";
NSString *const ZNYBBrowserRemovedNotification = @"ZNYBBrowserRemovedNotification";

namespace {
int sMinColumnWidth = 150;
int sMaxVisibleColumns = 5;
NSBundle *sBundle = nil;

// Cells and windows need the running application; without it nothing is made.
bool applicationRuns() {
    if (NSApp && [NSApp isRunning])
        return true;
    ZNLogFunction("NSApplication is not initialized/running.  You can run Vantor-Browser only "
                  "if NSApp is running.  To run NSApp, and start the browser on your object "
                  "obj, do (e.g., from Tcl): appkit::run { browse $obj }");
    return false;
}
} // namespace

@implementation ZNKelBrowser

+ (void)initialize {
    if (self != [ZNKelBrowser class])
        return;
    ZNYBRegistrationOff off;
    KelCore_Init();
    KelAppKit_Init();
    ZNTraceLog("KelBrowser %s", KelAppKit_VersionName());
    ZNTraceLog("  object browser of the running program");
    ZNTraceLog("  built %s", KelAppKit_BuildDate());
    sBundle = [[NSBundle bundleForClass:self] retain];
    [NSObject __load];
}

+ (void)setMinColumnWidth:(int)width {
    sMinColumnWidth = width;
}

+ (float)minColumnWidth {
    return (float)sMinColumnWidth;
}

+ (void)setMaxVisibleColumns:(int)count {
    sMaxVisibleColumns = count;
}

+ (int)maxVisibleColumns {
    return sMaxVisibleColumns;
}

+ (id)browseFromObject:(id)object path:(id)path {
    ZNKelBrowser *browser = [[self alloc] initForObject:object];
    if (!browser)
        return nil;
    BOOL selected = path ? [browser setPath:path fromColumn:0] : YES;
    [browser run];
    if (!selected)
        KelAppKit_Alert(
            "", [[NSString stringWithFormat:@"Could not select path \"%@\".", path] UTF8String]);
    return browser;
}

+ (id)browseFromObject:(id)object {
    return [self browseFromObject:object path:nil];
}

// The window made in code: the browser view over the two buttons.
- (void)_buildWindow {
    NSRect frame = NSMakeRect(100, 100, 760, 420);
    _window =
        [[NSWindow alloc] initWithContentRect:frame
                                    styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                              NSMiniaturizableWindowMask | NSResizableWindowMask
                                      backing:NSBackingStoreBuffered
                                        defer:NO];
    [_window setReleasedWhenClosed:NO];
    NSView *content = [_window contentView];
    _browser = [[ZNPopupBrowser alloc] initWithFrame:NSMakeRect(4, 36, 752, 380)];
    [_browser setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
    [_browser setDelegate:(id)self];
    [_browser setTarget:self];
    [_browser setAction:@selector(_doSelectCell:)];
    [content addSubview:_browser];
    [_browser release];
    _newBrowserButton = [ZNWindowBuilder buttonWithTitle:@"New Browser"
                                                   frame:NSMakeRect(4, 4, 120, 26)
                                                  target:self
                                                  action:@selector(newBrowserForSelectedCell:)
                                                  inView:content];
    _inspectorButton = [ZNWindowBuilder buttonWithTitle:@"Inspect"
                                                  frame:NSMakeRect(130, 4, 120, 26)
                                                 target:self
                                                 action:@selector(showInspector:)
                                                 inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Reload"
                               frame:NSMakeRect(256, 4, 120, 26)
                              target:self
                              action:@selector(fullReload:)
                              inView:content];
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    ZNYBRegistrationOff off;
    if (!applicationRuns()) {
        [self release];
        return nil;
    }
    _minRevCol = kNoRevalidation;
    _selCol = -1;
    [ZNWindowBuilder loadWindowsNamed:@"ZNKelBrowser" owner:self builder:@selector(_buildWindow)];
    if (!_browser) {
        [self release];
        return nil;
    }
    [_browser setMatrixClass:[ZNYBMatrix class]];
    [_browser setCellClass:[ZNYBCell class]];
    [_browser setMinColumnWidth:[ZNKelBrowser minColumnWidth]];
    [_browser setMaxVisibleColumns:[ZNKelBrowser maxVisibleColumns]];
    [_browser setHasHorizontalScroller:YES];
    [_browser setSeparatesColumns:YES];
    [_browser setTakesTitleFromPreviousColumn:NO];
    [_browser setTitled:YES];
    [_browser setAcceptsArrowKeys:YES];
    [_browser setSendsActionOnArrowKeys:YES];
    [_browser setDoubleAction:@selector(_doDoubleSelectCell:)];
    NSWindow *window = [self window];
    [window makeFirstResponder:_browser];
    [window setDelegate:(id)self];
    if (NSImage *image = [ZNKelBrowser getImageNamed:@"ZNKelBrowser"])
        [window setMiniwindowImage:image];
    if ([window setFrameUsingName:@"Browser"]) {
        NSArray *windows = [NSApp windows];
        for (NSUInteger i = 0; i < [windows count]; i++) {
            NSWindow *other = [windows objectAtIndex:i];
            if (other != window && [[other delegate] isKindOfClass:[ZNKelBrowser class]]) {
                NSRect frame = [window frame];
                [window setFrameOrigin:NSMakePoint(frame.origin.x + 24, frame.origin.y - 24)];
                break;
            }
        }
    }
    NSZone *zone = [self zone];
    _titleList = [[NSMutableArray allocWithZone:zone] init];
    _catListList = [[NSMutableArray allocWithZone:zone] init];
    _filterList = [[NSMutableArray allocWithZone:zone] init];
    _controlCache = [[NSMutableArray allocWithZone:zone] init];
    _columnControls = [[NSMutableArray allocWithZone:zone] init];
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNYBBrowserAddedNotification
                                                        object:self];
    return self;
}

- (id)initForObject:(id)object {
    ZNYBRegistrationOff off;
    if (!applicationRuns()) {
        [self release];
        return nil;
    }
    ZNYBCell *cell = nil;
    // Classes, metaclasses and objects outside NSObject are never paths
    // (the last two do not answer -isKindOfClass:).
    if (object && !ZNId_Check(object) && !class_isMetaClass(object_getClass(object)) &&
        class_respondsToSelector(object_getClass(object), @selector(isKindOfClass:)) &&
        [object isKindOfClass:[NSString class]] &&
        [[NSFileManager defaultManager] fileExistsAtPath:object])
        cell = [self _newFileCellForPath:object];
    if (object && !cell) {
        // A faulty pointer gets its invalid cell and is never sent a message.
        if (!ZNId_Check(object) && !class_isMetaClass(object_getClass(object)))
            _rootObject = [object retain];
        cell = [self newCellForObject:object];
        ZNAssert(cell != nil);
    }
    return [self initForCell:cell];
}

// A root for a file-system path: the file cell of that path.
- (ZNYBCell *)_newFileCellForPath:(NSString *)path {
    ZNYBCFile *file = [[[ZNYBCFile allocWithZone:[self zone]] init] autorelease];
    [file setFilePath:path];
    [file setStringValue:[file getCellName]];
    [file setBrowser:self];
    return file;
}

- (id)initForCell:(ZNYBCell *)cell {
    ZNYBRegistrationOff off;
    if (!cell && !applicationRuns()) {
        [self release];
        return nil;
    }
    if (!cell)
        cell = [ZNYBCRoot rootCell];
    [cell setBrowser:self];
    NSString *name = [cell getCellName];
    if (!(self = [self init]))
        return nil;
    _rootCell = [cell retain];
    [_rootCell setBrowser:self];
    [_rootCell loadCellAtRow:-1 inColumn:-1];
    [_rootCell setState:1];
    _flags |= kReleasedWhenClosed;
    [[self window] setTitle:[NSString stringWithFormat:@"Browsing: %@", name]];
    return self;
}

- (void)run {
    _flags |= kForceInspector;
    [self _update];
    [[self window] orderFront:nil];
}

- (void)setReleasedWhenClosed:(BOOL)flag {
    _flags = flag ? (_flags | kReleasedWhenClosed) : (_flags & ~kReleasedWhenClosed);
}

- (BOOL)isReleasedWhenClosed {
    return (_flags & kReleasedWhenClosed) != 0;
}

- (ZNYBCell *)rootCell {
    return _rootCell;
}

- (id)selectedCell {
    id cell = [_browser selectedCell];
    return cell ? cell : _rootCell;
}

- (ZNYBCCategory *)selectedCategory {
    return [self categoryInColumn:(int)[_browser selectedColumn] + 1];
}

- (id)parentOfColumn:(int)column {
    return column <= 0 ? (id)_rootCell : [self selectedCellInColumn:column - 1];
}

- (id)selectedCellInColumn:(int)column {
    return column < 0 ? (id)_rootCell : [_browser selectedCellInColumn:column];
}

- (ZNYBCCategory *)categoryInColumn:(int)column {
    NSArray *categories = entryAt(_catListList, column);
    NSString *title = [entryAt(_controlCache, column) title];
    return [self _categoryIn:categories titled:title];
}

- (NSString *)filterInColumn:(int)column {
    return [[entryAt(_controlCache, column) instantFilter] stringValue];
}

- (int)columnOfCell:(ZNYBCell *)cell {
    if (cell == _rootCell)
        return -1;
    if ([cell respondsToSelector:@selector(browser)] && [cell browser] != self)
        ZNAssert(0);
    int last = [self lastColumn];
    for (int c = 0; c <= last; c++)
        if ([[_browser matrixInColumn:c] _bmatrixGetRowOfCell:cell] != (int)NSNotFound)
            return c;
    return -2;
}

- (int)lastColumn {
    return (int)[_browser lastColumn];
}

- (NSWindow *)window {
    return [_browser window];
}

- (ZNPopupBrowser *)_browserView {
    return _browser;
}

- (id)newCellForObject:(id)object {
    return ZNYB_GetCellForKelBrowser(object, self);
}

+ (NSImage *)getImageNamed:(NSString *)name {
    if (!name)
        return nil;
    // A name found nowhere is searched for once: each search walks the
    // bundles and the file system, once per column control and cell.
    static NSMutableSet *missing = nil;
    if ([missing containsObject:name])
        return nil;
    if (ZNYB_ImageMayBeNamed(name))
        if (NSImage *image = [NSImage imageNamed:name])
            return image;
    if (!missing)
        missing = [[NSMutableSet alloc] init];
    NSMutableArray *bundles = [NSMutableArray array];
    if (Class cls = NSClassFromString(name))
        if (NSBundle *bundle = [NSBundle bundleForClass:cls])
            [bundles addObject:bundle];
    [bundles addObject:[NSBundle mainBundle]];
    if (sBundle)
        [bundles addObject:sBundle];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSBundle *bundle = [bundles objectAtIndex:i];
        NSString *path = [bundle pathForResource:name ofType:@"tiff"];
        if (!path)
            continue;
        NSImage *image = [[[NSImage alloc] initByReferencingFile:path] autorelease];
        [image setName:name];
        return image;
    }
    [missing addObject:[[name copy] autorelease]];
    return nil;
}

- (void)newBrowserForSelectedCell:(id)sender {
    (void)sender;
    ZNYBRegistrationOff off;
    id root = [[self selectedCell] copyNewRoot];
    if (!root) {
        NSBeep();
        return;
    }
    ZNKelBrowser *browser = [[[self class] allocWithZone:[self zone]] initForCell:root];
    if (!browser)
        return;
    [root setBrowser:browser];
    [browser setReleasedWhenClosed:YES];
    [browser run];
    [[browser window] makeKeyWindow];
}

- (void)showInspector:(id)sender {
    (void)sender;
    ZNYBRegistrationOff off;
    if (!_inspectDriver)
        _inspectDriver = [[ZNYBInspectDriver allocWithZone:[self zone]] initForBrowser:self];
    [_inspectDriver loadInspectorForCell:[self selectedCell]
                             forCategory:[self selectedCategory]
                                   force:YES];
    [_inspectDriver makeKeyAndOrderFront:self];
}

- (id)_inspectDriver {
    return _inspectDriver;
}

- (void)_doSelectCell:(id)sender {
    (void)sender;
    {
        ZNYBRegistrationOff off;
        id cell = [_browser selectedCell];
        if ([cell respondsToSelector:@selector(cellSelected)])
            [cell cellSelected];
    }
    [self _update];
}

- (void)_doDoubleSelectCell:(id)sender {
    (void)sender;
    ZNYBRegistrationOff off;
    [_inspectorButton performClick:self];
}

- (void)_doTitleChange:(id)sender {
    ZNYBRegistrationOff off;
    if (![sender isKindOfClass:[NSPopUpButton class]] ||
        ![[sender superview] isKindOfClass:[ZNYBColumnControl class]]) {
        ZNAssert(0);
        return;
    }
    [self setCategoryName:[sender titleOfSelectedItem]
                 inColumn:[(ZNYBColumnControl *)[sender superview] tag]];
}

- (void)_doFilterChange:(id)sender {
    ZNYBRegistrationOff off;
    if (![sender isKindOfClass:[ZNYBFilter class]]) {
        ZNAssert(0);
        return;
    }
    [self setFilter:[sender stringValue] inColumn:[(ZNYBFilter *)sender tag]];
}

- (void)dealloc {
    [[NSNotificationCenter defaultCenter] postNotificationName:ZNYBBrowserRemovedNotification
                                                        object:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [_browser setDelegate:nil];
    [[self window] setDelegate:nil];
    [_inspectDriver close];
    [_inspectDriver release];
    [_window release];
    [_rootCell release];
    [_rootObject release];
    [_titleList release];
    [_catListList release];
    [_filterList release];
    [_controlCache release];
    [_columnControls release];
    [_defaultCategory release];
    [super dealloc];
}

@end

@implementation NSMatrix (ZNKelBrowserCellPosition)
- (int)_bmatrixGetRowOfCell:(id)cell {
    NSInteger rows = [self numberOfRows];
    for (NSInteger row = 0; row < rows; row++) {
        for (id c = [self cellAtRow:row column:0]; c;
             c = [c respondsToSelector:@selector(_realCell)] ? [c _realCell] : nil)
            if (c == cell)
                return (int)row;
    }
    return (int)NSNotFound;
}
@end
