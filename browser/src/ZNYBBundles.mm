// The loaded bundles of the process, the categories a bundle offers and the
// bundle-membership test of class and symbol listings.
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBFiles.h>
#import <KelBrowser/ZNYBSymbols.h>

#include "ZNYBCountText.h"

#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>

#include <objc/runtime.h>

#include <mutex>
#include <unordered_map>

namespace {
// A system framework of this program: hidden unless the expert option is set.
bool isOwnFramework(NSString *name) {
    return [name hasPrefix:@"Kel"] && [name hasSuffix:@".framework"];
}
// A library's resources (".../<name>/Versions/<v>/Resources") show the library's name.
NSString *titleOf(NSString *path) {
    NSArray *parts = [path pathComponents];
    NSUInteger n = [parts count];
    if (n > 3 && [[parts objectAtIndex:n - 1] isEqual:@"Resources"] &&
        [[parts objectAtIndex:n - 3] isEqual:@"Versions"])
        return [parts objectAtIndex:n - 4];
    return [path lastPathComponent];
}
} // namespace

@implementation ZNYBCCBundles
- (NSString *)stringValue {
    return @"bundles";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    NSMutableArray *bundles = [NSMutableArray arrayWithArray:[NSBundle allBundles]];
    [bundles addObjectsFromArray:[NSBundle allFrameworks]];
    NSMutableSet *seen = [NSMutableSet set];
    ZNKelBrowser *browser = [parent browser];
    NSUInteger start = [rows count];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSBundle *bundle = [bundles objectAtIndex:i];
        NSString *path = [bundle bundlePath];
        if (!path || [seen containsObject:path])
            continue;
        [seen addObject:path];
        NSString *title = titleOf(path);
        if (!ZNOpt_Expert && isOwnFramework(title))
            continue;
        ZNYBCell *cell = [browser newCellForObject:bundle];
        if (!cell)
            cell = ZNYB_GetCellForKelBrowser(bundle, browser);
        [cell setStringValue:title];
        ZNYB_SortedInsertCellIntoArray(cell, rows, (int)start);
    }
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:[rows zone]] init] autorelease];
    [label setStringValue:ZNYB_CountText((int)([rows count] - start), [self stringValue])];
    [rows insertObject:label atIndex:start];
}
@end

@implementation NSBundle (YBStuff)
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    NSZone *zone = [categories zone];
    NSUInteger at = 0;
    NSString *preferred = nil;
    for (int filter : {0, 2}) {
        ZNYBCCClasses *classes = [[[ZNYBCCClasses allocWithZone:zone] init] autorelease];
        [classes setForBundle:YES];
        [classes setFilter:filter];
        [categories insertObject:classes atIndex:at++];
        if (!preferred)
            preferred = [classes stringValue];
    }
    [categories insertObject:[[[ZNYBCCBundleFileContent allocWithZone:zone] init] autorelease]
                     atIndex:at++];
    if (ZNOpt_Expert > 3) {
        ZNYBCCSymbols *symbols = [[[ZNYBCCSymbols allocWithZone:zone] init] autorelease];
        [symbols setBundle:self];
        [categories insertObject:symbols atIndex:at++];
    }
    return preferred;
}
@end

@implementation NSBundle (ZNPrivate)
// Filled once per class and never refreshed: a class does not change bundle.
- (BOOL)bundleHasClass:(Class)cls {
    if (!cls)
        return NO;
    if (!class_isMetaClass(object_getClass((id)cls))) {
        ZNAssert(0);
        return NO;
    }
    const char *name = class_getName(cls);
    if (!name || name[0] == '@')
        return NO;
    static std::mutex lock;
    static std::unordered_map<Class, NSBundle *> bundles;
    NSBundle *bundle = nil;
    {
        std::lock_guard<std::mutex> hold(lock);
        auto found = bundles.find(cls);
        if (found != bundles.end())
            return found->second == self;
    }
    bundle = [NSBundle bundleForClass:cls];
    std::lock_guard<std::mutex> hold(lock);
    if (bundles.emplace(cls, bundle).second)
        [bundle retain];
    return bundle && bundle == self;
}
@end

@implementation NSObject (ZNYBBundle)
- (NSBundle *)ybBundle {
    Class own = object_getClass(self);
    return [NSBundle bundleForClass:class_isMetaClass(own) ? (Class)self : own];
}
@end
