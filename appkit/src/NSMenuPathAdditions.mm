// Adding a menu item by a path of titles ("Tcl/Open...").
#include "KelAppKitPrivate.h"

@implementation NSMenu (ZNKelSysMenuAdditions)

- (void)addItemWithPath:(NSString *)path
                 target:(id)target
                 action:(SEL)action
          keyEquivalent:(NSString *)key {
    NSRange slash = [path rangeOfString:@"/"];
    if (slash.location == NSNotFound) {
        NSMenuItem *item = (NSMenuItem *)[self addItemWithTitle:path
                                                         action:action
                                                  keyEquivalent:key ? key : @""];
        [item setTarget:target];
        [self sizeToFit];
        return;
    }
    NSString *title = [path substringToIndex:slash.location];
    NSInteger index = [self indexOfItemWithTitle:title];
    if (index < 0 || ![[self itemAtIndex:index] hasSubmenu])
        return;
    [[[self itemAtIndex:index] submenu] addItemWithPath:[path substringFromIndex:NSMaxRange(slash)]
                                                 target:target
                                                 action:action
                                          keyEquivalent:key];
}

@end
