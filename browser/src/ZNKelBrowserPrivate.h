// What the files of the browser window's controller share: the messages
// they send one another, the bits of its flags and small helpers (inline:
// each file uses some of them).
#pragma once

#import <KelBrowser/KelBrowser.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/ZNLog.h>

// Joins the parts of the browser window's controller: a path or column change in one part can call
// the category, filter and update messages implemented in another. The helpers sit in an unnamed
// namespace, so each including source has its own copy. The list helpers keep arrays free of gaps
// by growing only at the end, and the exception helpers accept raised objects that are not
// NSException.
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
    // Clears the bit even if it was already set on entry, so an inner scope on the same bit ends
    // the outer one's hold too.
    ~FlagBit() { flags_ &= ~bit_; }
    FlagBit(const FlagBit &) = delete;
    FlagBit &operator=(const FlagBit &) = delete;

  private:
    unsigned &flags_;
    unsigned bit_;
};

inline NSArray *modes() {
    // With the modal and tracking modes included, work scheduled in these modes also runs while a
    // modal panel is up or the mouse is being tracked.
    return [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode,
                                     NSEventTrackingRunLoopMode, nil];
}

inline NSString *reasonOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}
inline NSString *nameOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name] : @"exception";
}
// The bytes belong to an autoreleased string, so copy them to keep them; nil text gives NULL.
inline const char *cstr(id text) { return [[text description] UTF8String]; }

inline void alertException(id raised) {
    KelAppKit_Alert("Exception", [[NSString stringWithFormat:@"%@: %@", nameOf(raised),
                                                             reasonOf(raised)] UTF8String]);
}

// Stores value at index: replaced below the count, appended at it.
inline void storeAt(NSMutableArray *list, id value, int index) {
    if (index < 0 || !value) {
        ZNAssert(0);
        return;
    }
    // With three entries, index 2 replaces the last, 3 appends and 4 asserts.
    if ((NSUInteger)index < [list count])
        [list replaceObjectAtIndex:index withObject:value];
    else if ((NSUInteger)index == [list count])
        [list addObject:value];
    else
        ZNAssert(0);
}

inline id entryAt(NSArray *list, int index) {
    // The sign is tested before the cast, which would turn -1 into a huge index.
    return index >= 0 && (NSUInteger)index < [list count] ? [list objectAtIndex:index] : nil;
}

inline void truncateFrom(NSMutableArray *list, int index) {
    if (index < 0)
        index = 0;
    // With five entries and index 2, the range (2, 3) goes and two entries stay; an index at or
    // past the count removes nothing.
    if ((NSUInteger)index < [list count])
        [list removeObjectsInRange:NSMakeRange(index, [list count] - index)];
}
} // namespace
