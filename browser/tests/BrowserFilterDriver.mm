// The column filter gives the rows it gave when every row's cell was made
// and then filtered: each case's column is compared with the rule applied
// to the same column unfiltered.  The fixtures are the rows a filter that
// tests names before making cells could get wrong: an object whose cells
// the filter keeps anyway, one whose cell is titled anew before it is
// shown, a category that retitles the rows of the listing it extends, and
// a browser that makes cells of its own.
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNRegex.h>
#include <KelCore/ZNRegexCategories.h>
#include <KelCore/ZNString.h>

#include "BrowserScenario.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

@interface ZNKelBrowser (FilterAccess)
- (BOOL)_setFilter:(NSString *)text inColumn:(int)column;
@end

@interface KelFilterItem : NSObject
@end
@implementation KelFilterItem
@end

// Its cells are of a class the filter keeps whatever their title.
@interface KelFilterUnfiltered : KelFilterItem
@end
@interface KelFilterKeptCell : ZNYBCell
@end
@implementation KelFilterKeptCell
- (BOOL)isFilterable {
    return NO;
}
@end
@implementation KelFilterUnfiltered
- (NSString *)ybGetCellClassName {
    return @"KelFilterKeptCell";
}
@end

// Its own cell, titled anew before the column shows it.
@interface KelFilterRetitled : KelFilterItem
@end
@interface KelFilterRetitledCell : ZNYBCell
@end
@implementation KelFilterRetitledCell
- (void)_preload {
    [self setStringValue:@"Retitled row"];
}
@end
@implementation KelFilterRetitled
- (ZNYBCell *)ybNewCellForBrowser:(ZNKelBrowser *)browser {
    KelFilterRetitledCell *cell = [[[KelFilterRetitledCell alloc] init] autorelease];
    [cell setObject:self];
    [cell setBrowser:browser];
    return cell;
}
@end

// The listing of all subinstances, each row marked after the base listing.
@interface KelFilterMarkedInstances : ZNYBCCInstances
@end
@implementation KelFilterMarkedInstances
- (NSString *)stringValue {
    return @"marked instances";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    [super populateArray:rows withSubcellsForCell:parent];
    for (NSUInteger i = 0; i < [rows count]; i++) {
        ZNYBCell *cell = [rows objectAtIndex:i];
        if (![cell isKindOfClass:[ZNYBCLabel class]])
            [cell setStringValue:[[cell stringValue] stringByAppendingString:@" marked"]];
    }
}
@end

@implementation KelFilterItem (Categories)
+ (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    KelFilterMarkedInstances *marked = [[[KelFilterMarkedInstances alloc] init] autorelease];
    [marked setAllInstances:YES];
    [categories addObject:marked];
    return nil;
}
@end

// A browser whose rows are all cells the filter keeps.
@interface KelFilterBrowser : ZNKelBrowser
@end
@implementation KelFilterBrowser
- (id)newCellForObject:(id)object {
    KelFilterKeptCell *cell = [[[KelFilterKeptCell alloc] init] autorelease];
    [cell setObject:object];
    [cell setBrowser:self];
    return cell;
}
@end

using namespace KelGui;

namespace {
const int kPlainItems = 5;
std::vector<id> items;

long leadingCount(const std::string &text) {
    char *end = nullptr;
    long n = strtol(text.c_str(), &end, 10);
    return end != text.c_str() && n > 0 ? n : 0;
}

// The filter's rule applied to a column's rows as shown unfiltered: a
// filterable row is kept when its title matches; a count label starts a
// section, whose label says "<left> of <label>" when rows of it were dropped.
std::string filtered(ZNKelBrowser *browser, const std::string &text, bool regex) {
    NSMatrix *matrix = [[browser _browserView] matrixInColumn:0];
    struct re_pattern_buffer *re =
        regex ? ZNRegex_New([NSString stringWithUTF8String:text.c_str()], 0) : nullptr;
    std::string glob = "*" + text + "*";
    std::vector<std::string> kept;
    long section = -1, dropped = 0;
    auto relabel = [&] {
        if (section >= 0 && dropped)
            kept[section] =
                std::to_string(leadingCount(kept[section]) - dropped) + " of " + kept[section];
    };
    for (NSInteger row = 0; row < [matrix numberOfRows]; row++) {
        ZNYBCell *cell = [matrix cellAtRow:row column:0];
        std::string title = str([cell stringValue]);
        if ([cell isFilterable]) {
            bool match = re ? znre_search_pattern(re, title.c_str(), (int)title.size(), 0,
                                                  (int)title.size(), nullptr) >= 0
                            : ZNString_Match(title.c_str(), glob.c_str()) != 0;
            if (!match) {
                dropped++;
                continue;
            }
        } else if ([cell isKindOfClass:[ZNYBCLabel class]] && leadingCount(title)) {
            relabel();
            dropped = 0;
            section = (long)kept.size();
        }
        kept.push_back(title);
    }
    relabel();
    ZNRegex_Free(re);
    std::string joined;
    for (size_t i = 0; i < kept.size(); i++)
        joined += (i ? "|" : "") + kept[i];
    return joined;
}

// A case: the category of column 0, the filter, glob or expression, and how
// many rows (the label among them) the filtered column shows.
struct FilterCase {
    bool ownCells; // in the browser that makes cells of its own
    const char *category;
    std::string filter;
    bool regex;
    int rows;
};
} // namespace

@interface KelFilterScenario : KelStepScenario {
  @public
    ZNKelBrowser *browser;
    ZNKelBrowser *ownCellsBrowser;
}
- (BOOL)sameStep:(int)s;
@end

@implementation KelFilterScenario
- (BOOL)sameStep:(int)s {
    (void)s;
    browser = [ZNKelBrowser browseFromObject:[KelFilterItem class] path:@"all subinstances"];
    ownCellsBrowser = [[KelFilterBrowser alloc] initForObject:[KelFilterItem class]];
    [ownCellsBrowser setReleasedWhenClosed:NO];
    [ownCellsBrowser run];
    char address[32];
    snprintf(address, sizeof address, "%p", (void *)items[2]);
    // 5 plain items, one with cells the filter keeps, one retitled.
    const FilterCase cases[] = {
        {false, "all subinstances", "Item:", false, 7},
        {false, "all subinstances", "Retitled row", false, 3},
        {false, "all subinstances", address, false, 3},
        {false, "all subinstances", "", false, 8},
        {false, "all subinstances", "Item:0x[0-9a-f]+>$", true, 7},
        {false, "all subinstances", "^Nothing", true, 2},
        {false, "marked instances", "marked", false, 7},
        {false, "all subclasses", "Retitled", false, 2},
        {true, "all subinstances", "NoSuchRow", false, 8},
    };
    for (const FilterCase &c : cases) {
        ZNKelBrowser *b = c.ownCells ? ownCellsBrowser : browser;
        std::string what = std::string(c.category) + " ~ \"" + c.filter + "\"" +
                           (c.regex ? " (expression)" : "") + (c.ownCells ? " (own cells)" : "");
        [[ZNPreferences sharedPreferences] setObject:[NSNumber numberWithInt:c.regex]
                                              forKey:@"BrowserRegexFilter"];
        [b _setFilter:@"" inColumn:0];
        check([b setPath:[NSString stringWithUTF8String:c.category] fromColumn:0],
              what + ": the category selects");
        std::string expected = filtered(b, c.filter, c.regex);
        [b _setFilter:[NSString stringWithUTF8String:c.filter.c_str()] inColumn:0];
        [b setLastColumn:0];
        std::string rows = rowsOf(b, 0);
        check(rows == expected, what + ": " + rows + " as unfiltered then filtered: " + expected);
        long shown = (long)[[[b _browserView] matrixInColumn:0] numberOfRows];
        check(shown == c.rows, what + ": " + std::to_string(shown) + " rows");
    }
    return NO;
}
@end

int main(int argc, const char **argv) {
    (void)argc;
    (void)argv;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    start("same");
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    for (int i = 0; i < kPlainItems; i++)
        items.push_back([[KelFilterItem alloc] init]);
    items.push_back([[KelFilterUnfiltered alloc] init]);
    items.push_back([[KelFilterRetitled alloc] init]);
    for (id item : items)
        ZNId_RegisterRaw(item, nullptr);
    KelFilterScenario *scenario = [[KelFilterScenario alloc] init];
    [scenario next:0.2];
    [NSApp run];
    [pool release];
    return 0;
}
