// "views" rows and the inspectors a view offers.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBViews.h>

#include <KelCore/ZNId.h>

namespace {
NSString *nameOf(id object) {
    if ([object respondsToSelector:@selector(ybGetName)])
        return [object performSelector:@selector(ybGetName)];
    return ZNId_ToString(object);
}
} // namespace

@implementation ZNYBCCViewSubviews
- (NSString *)stringValue {
    return @"views";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    NSView *view = [parent object];
    if (![view isKindOfClass:[NSView class]])
        return;
    ZNKelBrowser *browser = [parent browser];
    NSView *superview = [view superview];
    ZNYBCell *first = nil;
    if (superview) {
        first = ZNYB_GetCellForKelBrowser(superview, browser);
        [first setStringValue:[NSString stringWithFormat:@"super (%@)", nameOf(superview)]];
    } else {
        first = [[[ZNYBCNil allocWithZone:[parent zone]] init] autorelease];
        [first setBrowser:browser];
        [first setStringValue:@"super (nil)"];
    }
    [rows addObject:first];
    NSArray *subviews = [view subviews];
    for (NSUInteger i = 0; i < [subviews count]; i++) {
        id sub = [subviews objectAtIndex:i];
        ZNYBCell *cell = ZNYB_GetCellForKelBrowser(sub, browser);
        [cell setStringValue:[NSString stringWithFormat:@"sub %d (%@)", (int)i, nameOf(sub)]];
        [rows addObject:cell];
    }
}
@end

@implementation NSView (YBStuff)
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    [categories
        insertObject:[[[ZNYBCCViewSubviews allocWithZone:[categories zone]] init] autorelease]
             atIndex:0];
    return nil;
}
- (NSString *)ybPopulateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    [super ybPopulateArray:names withInspectorClassNamesForCategory:category];
    if (![names containsObject:@"ZNYBViewInspector"])
        [names insertObject:@"ZNYBViewInspector" atIndex:0];
    return nil;
}
@end
