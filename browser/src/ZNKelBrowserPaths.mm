// Browser paths: selecting one from a column on, and the path the columns
// show from a column on.

#import <KelBrowser/KelBrowser.h>

#include "ZNKelBrowserPrivate.h"
#include "ZNYBRegistrationOff.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

@implementation ZNKelBrowser (Paths)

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

@end
