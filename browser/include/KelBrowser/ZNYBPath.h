// A browser path: per step from a starting column on, the category chosen in
// the column, its filter and the title of the cell selected in it, with a
// text form "category[~filter][:cell]/..." that has no quoting.
#pragma once

#import <KelCore/ZNObject.h>

@class NSMutableArray, NSString;

@interface ZNYBPath : ZNObject {
    NSMutableArray *_cellTitleList;
    NSMutableArray *_categoryTitleList;
    NSMutableArray *_filterList;
}

// Autoreleased; nil when the text is not a path.
+ (instancetype)pathWithString:(NSString *)text;
- (instancetype)initWithString:(NSString *)text;
- (instancetype)init;

// The text form; steps after one without a category are left out.
- (NSString *)description;

- (unsigned)categoryCount;
- (unsigned)cellCount;

// nil when the index is not below the list's count.
- (NSString *)selectedCategoryNameAtIndex:(unsigned)index;
- (NSString *)filterAtIndex:(unsigned)index;
- (NSString *)selectedCellNameAtIndex:(unsigned)index;

// Replace below the count, append at it, ignore beyond it.
- (void)setSelectedCategoryName:(NSString *)name atIndex:(unsigned)index;
- (void)setFilter:(NSString *)filter atIndex:(unsigned)index;
- (void)setSelectedCellName:(NSString *)name atIndex:(unsigned)index;

@end
