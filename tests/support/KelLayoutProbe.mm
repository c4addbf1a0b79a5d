// The layout check for scripts: a bundle that a graphical test's tclsh or
// the interface editor loads, answering a window's faults as strings.
#import <AppKit/AppKit.h>

#include "LayoutCheck.h"

@interface KelLayoutProbe : NSObject
+ (NSArray *)faultsOfWindow:(NSWindow *)window;
@end

@implementation KelLayoutProbe
+ (NSArray *)faultsOfWindow:(NSWindow *)window {
    NSMutableArray *found = [NSMutableArray array];
    for (const std::string &fault : KelLayout::faults(window))
        [found addObject:[NSString stringWithUTF8String:fault.c_str()]];
    return found;
}
@end
