// The controller of one browser window: per column the category, the
// category list, the filter and the control; filling columns through the
// cell and category protocols; paths; the coalesced update and revalidation.

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBFiles.h>
#import <KelBrowser/ZNYBNeighbors.h>

#include "ZNWindowBuilder.h"
#include "ZNYBImageNames.h"
#include "ZNYBMatrix.h"
#include "ZNYBRegistrationOff.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNRegexCategories.h>
#include <KelCore/ZNRegex.h>
#include <KelCore/ZNString.h>

#include <objc/runtime.h>

#include <cstdlib>
#include <cstring>
#include <string>

NSString *const ZNYBBrowserAddedNotification = @"ZNYBBrowserAddedNotification";
NSString *const ZNYBBrowserRemovedNotification = @"ZNYBBrowserRemovedNotification";

@interface ZNKelBrowser (Private)
- (ZNYBCCategory *)_categoryIn:(NSArray *)categories titled:(NSString *)title;
- (ZNYBCCategory *)_categoryTitled:(NSString *)title inColumn:(int)column;
- (BOOL)_setCategoryName:(NSString *)name inColumn:(int)column;
- (BOOL)_setFilter:(NSString *)text inColumn:(int)column;
- (BOOL)_selectPath:(ZNYBPath *)path fromColumn:(int)column;
- (void)_buildWindow;
- (void)_updateNow;
- (void)_revalidateNow;
- (ZNYBCell *)_newFileCellForPath:(NSString *)path;
@end

@interface ZNPopupBrowser (ZNKelBrowserPrivate)
- (void)_setControl:(ZNYBColumnControl *)control forColumn:(int)column;
@end

namespace {
int sMinColumnWidth = 150;
int sMaxVisibleColumns = 5;
NSBundle *sBundle = nil;
const int kNoRevalidation = 1000000;
const int kRevalidated = 10000000;
enum : unsigned {
    kForceInspector = 1,
    kReleasedWhenClosed = 2,
    kShowReloading = 4,
    kUpdating = 64,
    kRevalidating = 128,
};

// Sets a bit of the flags for a scope.
class FlagBit {
  public:
    FlagBit(unsigned &flags, unsigned bit) : flags_(flags), bit_(bit) { flags_ |= bit_; }
    ~FlagBit() { flags_ &= ~bit_; }
    FlagBit(const FlagBit &) = delete;
    FlagBit &operator=(const FlagBit &) = delete;

  private:
    unsigned &flags_;
    unsigned bit_;
};

NSArray *modes() {
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                     NSEventTrackingRunLoopMode, nil];
}

NSString *reasonOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}
NSString *nameOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name] : @"exception";
}
const char *cstr(id text) { return [[text description] UTF8String]; }

void alertException(id raised) {
    KelAppKit_Alert("Exception", [[NSString stringWithFormat:@"%@: %@", nameOf(raised),
                                                             reasonOf(raised)] UTF8String]);
}

// Stores value at index: replaced below the count, appended at it.
void storeAt(NSMutableArray *list, id value, int index) {
    if (index < 0 || !value) {
        ZNAssert(0);
        return;
    }
    if ((NSUInteger)index < [list count])
        [list replaceObjectAtIndex:index withObject:value];
    else if ((NSUInteger)index == [list count])
        [list addObject:value];
    else
        ZNAssert(0);
}

id entryAt(NSArray *list, int index) {
    return index >= 0 && (NSUInteger)index < [list count] ? [list objectAtIndex:index] : nil;
}

void truncateFrom(NSMutableArray *list, int index) {
    if (index < 0)
        index = 0;
    if ((NSUInteger)index < [list count])
        [list removeObjectsInRange:NSMakeRange(index, [list count] - index)];
}

// A leading integer greater than 0 of a label's text, else 0.
long leadingCount(NSString *text) {
    const char *s = [text UTF8String];
    if (!s)
        return 0;
    char *end = nullptr;
    long n = strtol(s, &end, 10);
    return end != s && n > 0 ? n : 0;
}

// The column filter: a glob "*text*" or a case-sensitive regular expression.
class RowFilter {
  public:
    RowFilter(NSString *text, bool regex) {
        if (![text length])
            return;
        if (regex) {
            regex_ = ZNRegex_New(text, 0);
        } else {
            glob_ = [[NSString stringWithFormat:@"*%@*", text] UTF8String];
        }
        active_ = true;
    }
    ~RowFilter() { ZNRegex_Free(regex_); }
    RowFilter(const RowFilter &) = delete;
    RowFilter &operator=(const RowFilter &) = delete;
    bool active() const { return active_; }
    bool keeps(NSString *title) const {
        // Most titles fit the stack buffer: no string is made per row.
        char buffer[512];
        const char *s = buffer;
        if (![title getCString:buffer maxLength:sizeof buffer encoding:NSUTF8StringEncoding])
            s = [title UTF8String];
        if (!s)
            s = "";
        if (regex_)
            return znre_search_pattern(regex_, s, (int)strlen(s), 0, (int)strlen(s), nullptr) >= 0;
        return ZNString_Match(s, glob_.c_str()) != 0;
    }

  private:
    struct re_pattern_buffer *regex_ = nullptr;
    std::string glob_;
    bool active_ = false;
};

// Cells and windows need the running application; without it nothing is made.
bool applicationRuns() {
    if (NSApp && [NSApp isRunning])
        return true;
    ZNLogFunction("NSApplication is not initialized/running.  You can run Vantor-Browser only "
                  "if NSApp is running.  To run NSApp, and start the browser on your object "
                  "obj, do (e.g., from Tcl): appkit::run { browse $obj }");
    return false;
}

bool regexFilterPreferred() {
    id value = [[ZNPreferences sharedPreferences] objectForKey:@"BrowserRegexFilter"];
    return [value respondsToSelector:@selector(intValue)] && [value intValue] != 0;
}

// Rewrites a section label "N ..." to "M of N ..." when rows were dropped.
void relabel(ZNYBCell *label, int dropped) {
    if (!label || !dropped)
        return;
    long n = leadingCount([label stringValue]);
    ZNAssert(dropped <= n);
    [label setStringValue:[NSString stringWithFormat:@"%d of %@", (int)(n - dropped),
                                                     [label stringValue]]];
}

// The popup's items, one per title, with the item of the title given
// selected (the first when the title is not among them).  The popup's own
// way of adding an item changes it four times on the menu, and the menu's
// view sizes all its items again at each change: about 12 ms for the 14
// categories of a class, and as much again to select one.  Only the first
// item is added that way; the others are copies of it made off the menu,
// each of which joins it with one notice; the selected item is chosen as
// soon as it is in, before the items after it (which leave the highlighted
// item where it is) join.
void fillCategoryPopup(NSPopUpButton *popup, NSArray *given, NSString *selected) {
    // A title given twice keeps its last place, as with addItemWithTitle:.
    NSMutableArray *titles = [NSMutableArray arrayWithCapacity:[given count]];
    for (NSUInteger i = 0; i < [given count]; i++) {
        NSString *title = [given objectAtIndex:i];
        [titles removeObject:title];
        [titles addObject:title];
    }
    [popup removeAllItems];
    NSUInteger count = [titles count];
    if (!count)
        return;
    NSUInteger chosen = selected ? [titles indexOfObject:selected] : (NSUInteger)NSNotFound;
    if (chosen == NSNotFound)
        chosen = 0;
    [popup addItemWithTitle:[titles objectAtIndex:0]];
    NSMenuItem *model = [[popup itemAtIndex:0] retain];
    NSMenu *menu = [popup menu];
    auto copyTitled = [&](NSString *title) {
        NSMenuItem *item = [[model copy] autorelease];
        [item setMenu:nil];
        [item setTitle:title];
        [item setState:NSOffState];
        return item;
    };
    for (NSUInteger i = 1; i <= chosen; i++)
        [menu addItem:copyTitled([titles objectAtIndex:i])];
    [popup selectItemAtIndex:(NSInteger)chosen];
    for (NSUInteger i = chosen + 1; i < count; i++)
        [menu addItem:copyTitled([titles objectAtIndex:i])];
    [model release];
    [popup synchronizeTitleAndSelectedItem];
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

// ---- Queries ----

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
- (ZNYBCCategory *)_categoryIn:(NSArray *)categories titled:(NSString *)title {
    for (NSUInteger i = 0; i < [categories count]; i++)
        if ([[[categories objectAtIndex:i] stringValue] isEqual:title])
            return [categories objectAtIndex:i];
    return nil;
}
- (ZNYBCCategory *)_categoryTitled:(NSString *)title inColumn:(int)column {
    return [self _categoryIn:entryAt(_catListList, column) titled:title];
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

- (ZNYBPath *)pathFromColumn:(int)column {
    ZNYBPath *path = [[[ZNYBPath alloc] init] autorelease];
    int last = [self lastColumn];
    unsigned step = 0;
    for (int c = column < 0 ? 0 : column; c <= last; c++, step++) {
        NSString *title = entryAt(_titleList, c);
        [path setSelectedCategoryName:title ? title : @"" atIndex:step];
        NSString *filter = entryAt(_filterList, c);
        if (!filter)
            filter = @"";
        ZNYBFilter *field = [entryAt(_controlCache, c) instantFilter];
        if (field && ![[field stringValue] isEqual:filter])
            [field setStringValue:filter];
        [path setFilter:filter atIndex:step];
        if (id cell = [_browser selectedCellInColumn:c])
            [path setSelectedCellName:[cell stringValue] atIndex:step];
    }
    return path;
}

// ---- Changes ----

- (BOOL)_setCategoryName:(NSString *)name inColumn:(int)column {
    if ([entryAt(_titleList, column) isEqual:name] || ![self _categoryTitled:name inColumn:column])
        return NO;
    [[entryAt(_controlCache, column) popupButton] selectItemWithTitle:name];
    storeAt(_titleList, name, column);
    [_defaultCategory autorelease];
    _defaultCategory = [name copy];
    return YES;
}

- (BOOL)_setFilter:(NSString *)text inColumn:(int)column {
    if (!text)
        text = @"";
    [[entryAt(_controlCache, column) instantFilter] setStringValue:text];
    storeAt(_filterList, text, column);
    return YES;
}

- (void)setCategoryName:(NSString *)name inColumn:(int)column {
    if ([self _setCategoryName:name inColumn:column]) {
        [self reloadFromColumn:column - 1];
        _selCol = column;
        [self _update];
    }
}

- (void)setFilter:(NSString *)filter inColumn:(int)column {
    if ([self _setFilter:filter inColumn:column]) {
        [self reloadFromColumn:column - 1];
        _selCol = column;
        [self _update];
    }
}

- (BOOL)_selectPath:(ZNYBPath *)path fromColumn:(int)c {
    int last = [self lastColumn];
    unsigned n = [path categoryCount], k = [path cellCount];
    ZNAssert(c >= 0);
    ZNAssert(c <= last || (c == 0 && last < 0));
    ZNAssert(k == n || k + 1 == n);
    if (c < 0 || c > last + 1)
        return NO;
    _selCol = c;
    if (n == 0)
        return YES;
    [_defaultCategory autorelease];
    _defaultCategory = [[path selectedCategoryNameAtIndex:0] copy];
    storeAt(_filterList, [path filterAtIndex:0], c);
    if (c == 0) {
        BOOL existed = last >= 0 && entryAt(_controlCache, 0) != nil;
        [_browser loadColumnZero];
        if (existed) {
            [[entryAt(_controlCache, 0) instantFilter] setStringValue:[path filterAtIndex:0]];
            [self _setCategoryName:[path selectedCategoryNameAtIndex:0] inColumn:0];
        }
    } else {
        NSInteger row = [_browser selectedRowInColumn:c - 1];
        [_browser setLastColumn:c - 1];
        if (row >= 0)
            [_browser selectRow:row inColumn:c - 1];
    }
    NSString *category = [path selectedCategoryNameAtIndex:0];
    if ([category length] && ![category isEqual:[entryAt(_controlCache, c) title]])
        return NO;
    for (unsigned i = 0; i < k; i++) {
        NSString *cellName = [path selectedCellNameAtIndex:i];
        NSString *nextCategory = [path selectedCategoryNameAtIndex:i + 1];
        NSString *nextFilter = [path filterAtIndex:i + 1];
        c++;
        _selCol = c;
        [_defaultCategory autorelease];
        _defaultCategory = [nextCategory copy];
        storeAt(_filterList, nextFilter ? nextFilter : @"", c);
        if (![_browser selectCellNamed:cellName inColumn:c - 1])
            return NO;
        if (ZNYBColumnControl *control = entryAt(_controlCache, c)) {
            if ([nextCategory length] && ![nextCategory isEqual:[control title]])
                return NO;
        } else {
            return i + 1 == k;
        }
    }
    return YES;
}

- (BOOL)setPath:(id)path fromColumn:(int)column {
    if (!path)
        return YES;
    ZNYBRegistrationOff off;
    ZNYBPath *parsed = nil;
    if ([path isKindOfClass:[NSString class]]) {
        if (![path length])
            return YES;
        parsed = [ZNYBPath pathWithString:path];
        if (!parsed) {
            ZNLogFunction("illegal YB path: %s", cstr(path));
            return NO;
        }
    } else if ([path isKindOfClass:[ZNYBPath class]]) {
        parsed = path;
    } else {
        ZNAssert(0);
        return NO;
    }
    NSString *saved = [_defaultCategory retain];
    _selCol = column;
    BOOL result = NO;
    id raised = ZNGuard([&] { result = [self _selectPath:parsed fromColumn:column]; });
    if (raised) {
        ZNLogFunction("Exception [%s] during path selection: %s", cstr(nameOf(raised)),
                      cstr(reasonOf(raised)));
        result = NO;
    }
    [self _update];
    [_browser browserDidScroll:self];
    [_defaultCategory release];
    _defaultCategory = saved;
    return result;
}

- (int)selectPath:(ZNYBPath *)path {
    ZNYBRegistrationOff off;
    int last = [self lastColumn];
    NSWindow *window = [self window];
    NSString *title = [[[window title] retain] autorelease];
    if ([path categoryCount] && last >= 0) {
        [self _setCategoryName:[path selectedCategoryNameAtIndex:0] inColumn:last];
        [self _setFilter:[path filterAtIndex:0] inColumn:last];
    }
    int selected = 0;
    for (unsigned i = 0; i < [path cellCount]; i++) {
        if (_flags & kShowReloading) {
            [window setTitle:[NSString stringWithFormat:@"Reloading column %d", (int)i]];
            [window display];
        }
        [_defaultCategory autorelease];
        _defaultCategory = [[path selectedCategoryNameAtIndex:i + 1] copy];
        NSString *name = [path selectedCellNameAtIndex:i];
        if (!name || ![_browser selectCellNamed:name inColumn:last + (int)i]) {
            break;
        }
        NSString *filter = [path filterAtIndex:i + 1];
        if (filter && [filter length])
            [self _setFilter:filter inColumn:last + (int)i + 1];
        selected++;
    }
    if (_flags & kShowReloading) {
        [window setTitle:title];
        _flags &= ~kShowReloading;
    }
    [self _update];
    [_browser browserDidScroll:self];
    [window performSelector:@selector(display) withObject:nil afterDelay:0 inModes:modes()];
    return selected;
}

- (void)loadColumnZero {
    ZNYBRegistrationOff off;
    [_browser loadColumnZero];
    [self _update];
}

- (void)setLastColumn:(int)column {
    if (column < 0)
        column = 0;
    NSString *saved = [_defaultCategory retain];
    [_defaultCategory release];
    _defaultCategory = [[[self categoryInColumn:column] stringValue] copy];
    if (column == 0) {
        [_browser loadColumnZero];
    } else {
        [_browser setLastColumn:column];
        [[_browser matrixInColumn:column] deselectAllCells];
    }
    [_defaultCategory release];
    _defaultCategory = saved;
    [self _update];
}

- (void)setLastColumn0:(int)column {
    if (column < 0)
        column = 0;
    [_browser setLastColumn:column];
    [[_browser matrixInColumn:column] deselectAllCells];
    [self _update];
}

- (void)reloadFromColumn:(int)column {
    if (column < 0)
        column = 0;
    if (column < _minRevCol)
        _minRevCol = column;
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_doDelayedRevalidate)
                                               object:nil];
    [self performSelector:@selector(_doDelayedRevalidate)
               withObject:nil
               afterDelay:0
                  inModes:modes()];
}

- (void)fullReload:(id)sender {
    (void)sender;
    _flags |= kShowReloading;
    [self reloadFromColumn:0];
}

- (void)moveBack:(id)sender {
    ZNYBRegistrationOff off;
    int last = [self lastColumn];
    if (last >= 1)
        [self setLastColumn0:last - 1];
    else
        [[_browser matrixInColumn:0] deselectAllCells];
    if (last > 1)
        [self _update];
    else
        [self fullReload:sender];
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

// ---- Update and revalidation ----

- (void)_update {
    [NSObject cancelPreviousPerformRequestsWithTarget:self
                                             selector:@selector(_doDelayedUpdateNow)
                                               object:nil];
    [self performSelector:@selector(_doDelayedUpdateNow)
               withObject:nil
               afterDelay:0.05
                  inModes:modes()];
}

- (void)_updateNow {
    if ([_inspectDriver isVisible])
        [_inspectDriver loadInspectorForCell:[self selectedCell]
                                 forCategory:[self selectedCategory]
                                       force:(_flags & kForceInspector) != 0];
    _flags &= ~kForceInspector;
    [_newBrowserButton setEnabled:[[self selectedCell] canBeRootCell]];
}

// The platform fires a delayed message again from a modal run that the
// message itself started (an inspector asking for an interpreter) when the
// message is due in that run's mode too: the nested update waits for the
// first one to end.
- (void)_doDelayedUpdateNow {
    if (_flags & kUpdating) {
        [self _update];
        return;
    }
    ZNYBRegistrationOff off;
    id raised = nil;
    {
        FlagBit busy(_flags, kUpdating);
        raised = ZNGuard([&] { [self _updateNow]; });
    }
    if (raised) {
        ZNLogFunction("Exception [%s] during update: %s", cstr(nameOf(raised)),
                      cstr(reasonOf(raised)));
        alertException(raised);
    }
    [[self window] display];
    if (_selCol >= 0) {
        [[entryAt(_controlCache, _selCol) instantFilter] selectText:self];
        _selCol = -1;
    }
}

- (void)_reselectFromColumn:(int)column {
    ZNYBRegistrationOff off;
    int first = (int)[_browser firstVisibleColumn];
    ZNYBPath *path = [self pathFromColumn:column];
    [self setLastColumn:column];
    [self selectPath:path];
    int now = (int)[_browser firstVisibleColumn];
    if (now != first)
        [_browser scrollColumnsRightBy:now - first];
}

- (void)_revalidateNow {
    [self _reselectFromColumn:_minRevCol >= kNoRevalidation ? 0 : _minRevCol];
    _flags |= kForceInspector;
    [self _update];
}

// Fired again from the alert's modal run (see _doDelayedUpdateNow), a
// second revalidation would alert and release the browser twice.
- (void)_doDelayedRevalidate {
    if (_flags & kRevalidating)
        return;
    ZNYBRegistrationOff off;
    FlagBit busy(_flags, kRevalidating);
    if (![_rootCell isCellValid]) {
        if (_flags & kReleasedWhenClosed) {
            KelAppKit_Alert("Alert", "Root browser cel is invalid.  Closing browser.");
            [_rootObject release];
            _rootObject = nil;
            [[self window] orderOut:nil];
            [self autorelease];
        } else {
            KelAppKit_Alert("Alert", "Root browser cel is invalid.");
        }
        return;
    }
    id raised = ZNGuard([&] { [self _revalidateNow]; });
    _minRevCol = kRevalidated;
    if (raised)
        ZNLogFunction("Exception [%s] during revalidate: %s", cstr(nameOf(raised)),
                      cstr(reasonOf(raised)));
}

// ---- Actions ----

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

// ---- Columns ----

- (ZNYBColumnControl *)_newControlForColumn:(int)column
                                 parentCell:(id)parent
                                    default:(NSString *)title {
    ZNYBRegistrationOff off;
    ZNAssert(parent == [self parentOfColumn:column]);
    // Each column keeps the control it once had, also through the reloads
    // that drop it for a while: its filter may be the field being edited,
    // which the field editor and the events under way (the reload may run
    // in a run loop nested in them) still reach.
    id kept = entryAt(_columnControls, column);
    ZNYBColumnControl *control = [kept isKindOfClass:[ZNYBColumnControl class]] ? kept : nil;
    if (!control) {
        float width = NSWidth([_browser frameOfColumn:column]);
        control = [[[ZNYBColumnControl allocWithZone:[self zone]]
            initWithFrame:NSMakeRect(0, 0, width > 10 ? width : 150, [ZNYBColumnControl height])]
            autorelease];
        while ((int)[_columnControls count] < column)
            [_columnControls addObject:[NSNull null]];
        storeAt(_columnControls, control, column);
    }
    [control setTag:column];
    NSPopUpButton *popup = [control popupButton];
    [popup setTarget:self];
    [popup setAction:@selector(_doTitleChange:)];
    ZNYBFilter *filter = [control instantFilter];
    [filter setTag:column];
    [filter setTarget:self];
    [filter setAction:@selector(_doFilterChange:)];
    [filter setPreviousFilter:[entryAt(_controlCache, column - 1) instantFilter]];
    NSString *text = entryAt(_filterList, column);
    if (!text) {
        text = @"";
        storeAt(_filterList, text, column);
    }
    // Setting the text ends an edit in progress: only a new text is set.
    if (![[filter stringValue] isEqual:text])
        [filter setStringValue:text];

    NSMutableArray *categories = [NSMutableArray array];
    NSString *preferred = nil;
    id raised =
        ZNGuard([&] { preferred = [parent populateArrayWithSubcellCategories:categories]; });
    if (raised) {
        ZNLogFunction("[%s populateArrayWithSubcellCategories:] raised [%s]: %s",
                      cstr([parent respondsToSelector:@selector(objectName)]
                               ? [parent objectName]
                               : [parent description]),
                      cstr(nameOf(raised)), cstr(reasonOf(raised)));
        alertException(raised);
    }
    NSMutableArray *titles = [NSMutableArray arrayWithCapacity:[categories count]];
    for (NSUInteger i = 0; i < [categories count]; i++)
        [titles addObject:[[categories objectAtIndex:i] stringValue]];
    if ([categories count] == 0)
        [titles addObject:@"none"];
    fillCategoryPopup(popup, titles,
                      title && [titles containsObject:title]           ? title
                      : preferred && [titles containsObject:preferred] ? preferred
                                                                       : nil);
    [popup setEnabled:[categories count] != 0];
    storeAt(_catListList, categories, column);
    [control loadForCell:parent];
    [[self window] setViewsNeedDisplay:YES];
    storeAt(_controlCache, control, column);
    [_browser _setControl:control forColumn:column];
    return control;
}

- (void)browser:(NSBrowser *)sender createRowsForColumn:(NSInteger)col inMatrix:(NSMatrix *)matrix {
    ZNYBRegistrationOff off;
    int column = (int)col;
    int last = [self lastColumn];
    id parent = [self parentOfColumn:column];
    ZNYBCCategory *category = nil;
    if (column > last || (NSUInteger)column >= [_titleList count]) {
        truncateFrom(_catListList, column);
        ZNYBColumnControl *control = [self _newControlForColumn:column
                                                     parentCell:parent
                                                        default:_defaultCategory];
        category = [self _categoryTitled:[control title] inColumn:column];
        truncateFrom(_titleList, column);
        [_titleList addObject:[control title] ? [control title] : @"none"];
    } else {
        NSString *title = entryAt(_titleList, column);
        [self _newControlForColumn:column parentCell:parent default:title];
        category = [self _categoryTitled:title inColumn:column];
    }
    truncateFrom(_controlCache, column + 1);

    NSMutableArray *rows = [NSMutableArray array];
    id raised = ZNGuard([&] { [parent populateArray:rows withSubcellsForCategory:category]; });
    if (raised) {
        ZNLogFunction("[%s populateArray:withSubcellsForCategory:%s] raised [%s]: %s",
                      cstr([parent respondsToSelector:@selector(objectName)]
                               ? [parent objectName]
                               : [parent description]),
                      cstr([category description]), cstr(nameOf(raised)), cstr(reasonOf(raised)));
        alertException(raised);
    }

    NSString *filterText = entryAt(_filterList, column);
    NSMutableArray *kept = rows;
    raised = ZNGuard([&] {
        RowFilter filter(filterText, [filterText length] && regexFilterPreferred());
        if (!filter.active()) {
            for (NSUInteger i = 0; i < [rows count]; i++)
                [[rows objectAtIndex:i] _preload];
            return;
        }
        kept = [NSMutableArray arrayWithCapacity:[rows count]];
        ZNYBCell *section = nil;
        int dropped = 0;
        NSUInteger total = [rows count];
        for (NSUInteger i = 0; i < total; i++) {
            ZNYBCell *cell = [rows objectAtIndex:i];
            [cell _preload];
            if ([cell isFilterable]) {
                if (!filter.keeps([cell stringValue])) {
                    dropped++;
                    continue;
                }
            } else if ([cell isKindOfClass:[ZNYBCLabel class]] &&
                       leadingCount([cell stringValue])) {
                relabel(section, dropped);
                dropped = 0;
                section = cell;
            }
            [kept addObject:cell];
        }
        relabel(section, dropped);
    });
    if (raised) {
        // A filter that does not compile shows the column unfiltered.
        ZNLogFunction("Filter \"%s\" of column %d: %s", cstr(filterText), column,
                      cstr(reasonOf(raised)));
        kept = rows;
    }
    [[entryAt(_controlCache, column) instantFilter] setBadFilter:raised != nil];

    ZNYBMatrix_SetCells(matrix, kept);
    // Each row knows whether it is a leaf before it is drawn: the platform
    // asks the delegate to load only the rows it hands out itself, so new
    // rows would show the branch arrow of an unloaded cell.
    if (id failed = ZNGuard([&] {
            NSUInteger count = [kept count];
            for (NSUInteger row = 0; row < count; row++) {
                id cell = [kept objectAtIndex:row];
                if (![cell isLoaded] && [cell respondsToSelector:@selector(loadCellAtRow:
                                                                                inColumn:)])
                    [cell loadCellAtRow:(int)row inColumn:column];
            }
        }))
        ZNLogFunction("Loading the rows of column %d: %s", column, cstr(reasonOf(failed)));
    if ([_browser respondsToSelector:@selector(browser:createRowsForColumn:inMatrix:)])
        [_browser browser:sender createRowsForColumn:col inMatrix:matrix];
}

- (void)browser:(NSBrowser *)sender
    willDisplayCell:(id)cell
              atRow:(NSInteger)row
             column:(NSInteger)column {
    (void)sender;
    ZNYBRegistrationOff off;
    if ([cell respondsToSelector:@selector(loadCellAtRow:inColumn:)])
        [cell loadCellAtRow:(int)row inColumn:(int)column];
}

- (ZNYBColumnControl *)browser:(NSBrowser *)sender controlForColumn:(int)column {
    (void)sender;
    ZNYBRegistrationOff off;
    ZNYBColumnControl *control = entryAt(_controlCache, column);
    ZNAssert(control != nil);
    return control;
}

- (float)titleHeightForBrowser:(NSBrowser *)sender {
    (void)sender;
    return [ZNYBColumnControl height];
}

- (void)browserDidScroll:(NSBrowser *)sender {
    ZNYBRegistrationOff off;
    [_browser browserDidScroll:sender];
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
