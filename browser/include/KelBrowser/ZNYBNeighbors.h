// Neighbours: the objects a class names by message in its neighbour lists.
#pragma once

#import <AppKit/AppKit.h>
#import <KelBrowser/KelBrowser.h>

// Neighbour name -> selector name for a class (its superclasses' lists first).
ZN_EXPORT NSMutableDictionary *ZNYB_NeighborMethods(Class cls);
// Neighbour name -> object (ZNNilObject for nil, the exception when it raised).
ZN_EXPORT NSMutableDictionary *ZNYB_Neighbors(id object);

@interface NSObject (ZNYBNeighbors)
+ (void)__load;
- (NSDictionary *)ybNeighbors;
@end
