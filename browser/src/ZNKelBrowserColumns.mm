// The browser window's columns: per column the category, the category
// list, the filter and the control; filling a column through the cell and
// category protocols, filtered; the browser view's delegate.

#import <KelBrowser/KelBrowser.h>

#include "ZNKelBrowserPrivate.h"
#include "ZNYBMatrix.h"
#include "ZNYBRegistrationOff.h"
#include "ZNYBRowFilter.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <cstdlib>
#include <optional>

namespace {
// A leading integer greater than 0 of a label's text, else 0.
long leadingCount(NSString *text) {
    const char *s = [text UTF8String];
    if (!s)
        return 0;
    char *end = nullptr;
    long n = strtol(s, &end, 10);
    return end != s && n > 0 ? n : 0;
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

@implementation ZNKelBrowser (Columns)

- (ZNYBCCategory *)_categoryIn:(NSArray *)categories titled:(NSString *)title {
    for (NSUInteger i = 0; i < [categories count]; i++)
        if ([[[categories objectAtIndex:i] stringValue] isEqual:title])
            return [categories objectAtIndex:i];
    return nil;
}

- (ZNYBCCategory *)_categoryTitled:(NSString *)title inColumn:(int)column {
    return [self _categoryIn:entryAt(_catListList, column) titled:title];
}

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

    // The filter is made first and lent while the rows are gathered, so
    // that a category can leave out rows it would drop (ZNYBRowFilter.h).
    NSString *filterText = entryAt(_filterList, column);
    std::optional<ZNYBRowFilter> made;
    id badFilter =
        ZNGuard([&] { made.emplace(filterText, [filterText length] && regexFilterPreferred()); });
    ZNYBRowFilter *filter = made ? &*made : nullptr;
    if (badFilter)
        // A filter that does not compile shows the column unfiltered.
        ZNLogFunction("Filter \"%s\" of column %d: %s", cstr(filterText), column,
                      cstr(reasonOf(badFilter)));

    NSMutableArray *rows = [NSMutableArray array];
    id raised = ZNGuard([&] {
        ZNYBRowFilter::Lent lent(filter, rows);
        [parent populateArray:rows withSubcellsForCategory:category];
    });
    if (raised) {
        ZNLogFunction("[%s populateArray:withSubcellsForCategory:%s] raised [%s]: %s",
                      cstr([parent respondsToSelector:@selector(objectName)]
                               ? [parent objectName]
                               : [parent description]),
                      cstr([category description]), cstr(nameOf(raised)), cstr(reasonOf(raised)));
        alertException(raised);
    }

    NSMutableArray *kept = rows;
    raised = ZNGuard([&] {
        if (!filter || !filter->active()) {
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
                if (!filter->keeps([cell stringValue])) {
                    dropped++;
                    continue;
                }
            } else if ([cell isKindOfClass:[ZNYBCLabel class]] &&
                       leadingCount([cell stringValue])) {
                relabel(section, dropped);
                // The rows its category left out belong to this section.
                dropped = filter->skippedUnder(cell);
                section = cell;
            }
            [kept addObject:cell];
        }
        relabel(section, dropped);
    });
    if (raised) {
        ZNLogFunction("Filter \"%s\" of column %d: %s", cstr(filterText), column,
                      cstr(reasonOf(raised)));
        kept = rows;
    }
    raised = raised ? raised : badFilter;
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

@end
