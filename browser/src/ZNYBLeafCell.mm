// The leaf row: loaded at once, no categories, no sub-items, always valid.
#import <KelBrowser/ZNYBSymbols.h>

@implementation ZNYBCLeaf
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self setLeaf:YES];
    [self setLoaded:YES];
    return YES;
}
- (BOOL)isCellValid {
    return YES;
}
- (BOOL)canBeRootCell {
    return NO;
}
- (id)copyNewRoot {
    return nil;
}
- (id)infoForInspector {
    return self;
}
- (NSString *)getCellName {
    return [self stringValue];
}
- (NSString *)dragData {
    return [self stringValue];
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    (void)categories;
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    (void)rows;
    (void)category;
}
@end
