// The column filter and its loan to the categories that fill the column.

#include "ZNYBRowFilter.h"

#import <KelBrowser/KelBrowser.h>

#include <KelCore/ZNRegex.h>
#include <KelCore/ZNRegexCategories.h>
#include <KelCore/ZNString.h>

#include <objc/runtime.h>

#include <cstring>

namespace {
// One column is filled at a time on the main thread; a nested fill (from a
// modal run inside a category) lends its own filter and gives the outer one
// back.
thread_local ZNYBRowFilter *lentFilter = nullptr;
thread_local NSMutableArray *lentRows = nil;
} // namespace

ZNYBRowFilter::ZNYBRowFilter(NSString *text, bool regex) {
    if (![text length])
        return;
    if (regex)
        regex_ = ZNRegex_New(text, 0);
    else
        glob_ = [[NSString stringWithFormat:@"*%@*", text] UTF8String];
    active_ = true;
}

ZNYBRowFilter::~ZNYBRowFilter() { ZNRegex_Free(regex_); }

bool ZNYBRowFilter::keepsText(const char *s, size_t length) const {
    if (regex_)
        return znre_search_pattern(regex_, s, (int)length, 0, (int)length, nullptr) >= 0;
    return ZNString_Match(s, glob_.c_str()) != 0;
}

bool ZNYBRowFilter::keeps(NSString *title) const {
    // Most titles fit the stack buffer: no string is made per row.
    char buffer[512];
    const char *s = buffer;
    if (![title getCString:buffer maxLength:sizeof buffer encoding:NSUTF8StringEncoding])
        s = [title UTF8String];
    if (!s)
        s = "";
    return keepsText(s, strlen(s));
}

void ZNYBRowFilter::noteSkipped(ZNYBCell *label, int count) {
    if (label && count > 0)
        skipped_.emplace_back(label, count);
}

int ZNYBRowFilter::skippedUnder(ZNYBCell *label) const {
    for (auto &entry : skipped_)
        if (entry.first == label)
            return entry.second;
    return 0;
}

ZNYBRowFilter *ZNYBRowFilter::forRows(NSMutableArray *rows) {
    return rows && rows == lentRows && lentFilter && lentFilter->active() ? lentFilter : nullptr;
}

ZNYBRowFilter::Lent::Lent(ZNYBRowFilter *filter, NSMutableArray *rows)
    : savedFilter_(lentFilter), savedRows_(lentRows) {
    lentFilter = filter;
    lentRows = rows;
}

ZNYBRowFilter::Lent::~Lent() {
    lentFilter = savedFilter_;
    lentRows = savedRows_;
}

bool ZNYB_CategoryMayPrefilter(ZNYBCCategory *category, Class listing, ZNKelBrowser *browser) {
    if (!category || !browser)
        return false;
    // A subclass that fills rows its own way may change what the base
    // listing made; a browser subclass may make other cells.
    SEL fill = @selector(populateArray:withSubcellsForCell:);
    SEL make = @selector(newCellForObject:);
    return class_getMethodImplementation(object_getClass(category), fill) ==
               class_getMethodImplementation(listing, fill) &&
           class_getMethodImplementation(object_getClass(browser), make) ==
               class_getMethodImplementation([ZNKelBrowser class], make);
}
