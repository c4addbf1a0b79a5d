// Collections browsed by their elements, property-key categories that show
// what one method answers, and strings named by their text.

#import <KelBrowser/ZNYBObjectCells.h>
#import <KelBrowser/ZNYBNeighbors.h>

#include "ZNYBCountText.h"

#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNProtocolCategory.h>
#include <KelCore/ZNVars.h>

#include <objc/runtime.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
NSZone *zoneOf(id object) { return object ? [object zone] : NSDefaultMallocZone(); }

void addLabel(NSMutableArray *rows, NSString *title, BOOL atTop) {
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zoneOf(rows)] init] autorelease];
    [label setStringValue:title];
    if (atTop)
        [rows insertObject:label atIndex:0];
    else
        [rows addObject:label];
}

NSString *displayName(id object, BOOL dictionaryKey) {
    if (object && !ZNId_Check(object)) {
        if (class_getInstanceMethod(object_getClass(object), @selector(ybGetName)))
            return [object ybGetName];
        if (dictionaryKey && [object isKindOfClass:[NSString class]])
            return object;
    }
    return ZNId_ToString(object);
}

ZNYBCell *cellFor(ZNKelBrowser *browser, id object) {
    ZNYBCell *cell = [browser newCellForObject:object];
    return cell ? cell : ZNYB_GetCellForKelBrowser(object, browser);
}

void addElement(NSMutableArray *rows, ZNKelBrowser *browser, id element, NSUInteger index) {
    ZNYBCell *cell = cellFor(browser, element);
    if ([cell isCellValid] && ![cell isKindOfClass:[ZNYBCIllegalId class]])
        [cell setStringValue:[NSString stringWithFormat:@"%d (%.100s)", (int)index,
                                                        [displayName(element, NO) UTF8String]]];
    [rows addObject:cell];
}

// The hook of the older list class, whose class the core does not export.
NSString *listCategories(id self, SEL _cmd, NSMutableArray *categories) {
    (void)_cmd;
    (void)self;
    ZNYBCCListContents *contents =
        [[[ZNYBCCListContents allocWithZone:zoneOf(categories)] init] autorelease];
    [categories insertObject:contents atIndex:0];
    return nil;
}
} // namespace

void ZNYB_PopulateArrayWithSubcellsForArrayInBrowser(NSMutableArray *rows, NSArray *array,
                                                     ZNKelBrowser *browser) {
    NSUInteger count = [array count];
    addLabel(rows, [NSString stringWithFormat:@"count: %d", (int)count], NO);
    for (NSUInteger i = 0; i < count; i++)
        addElement(rows, browser, [array objectAtIndex:i], i);
}

void ZNYB_PopulateArrayWithSubcellsForDictionaryInBrowser(NSMutableArray *rows,
                                                          NSDictionary *dictionary,
                                                          ZNKelBrowser *browser, BOOL keysOnly,
                                                          BOOL sorted) {
    NSMutableArray *made = [NSMutableArray array];
    NSEnumerator *keys = [dictionary keyEnumerator];
    while (id key = [keys nextObject]) {
        id value = [dictionary objectForKey:key];
        if (value == ZNNilObject)
            value = nil;
        if (value && ZNId_Check(value))
            continue;
        ZNYBCell *cell = cellFor(browser, value);
        NSString *title =
            keysOnly
                ? displayName(key, YES)
                : [NSString stringWithFormat:@"%.90s => %.90s", [displayName(key, YES) UTF8String],
                                             [displayName(value, NO) UTF8String]];
        [cell setStringValue:title];
        if (sorted)
            ZNYB_SortedInsertCellIntoArray(cell, made, 0);
        else
            [made addObject:cell];
    }
    int count = (int)[made count];
    [rows addObjectsFromArray:made];
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zoneOf(rows)] init] autorelease];
    [label setStringValue:ZNYB_CountText(count, @"items")];
    [rows insertObject:label atIndex:[rows count] - (NSUInteger)count];
}

@implementation ZNYBCCListContents
+ (void)load {
    if (Class list = objc_lookUpClass("List"))
        class_addMethod(list, @selector(ybPopulateArrayWithSubcellCategories:), (IMP)listCategories,
                        "@24@0:8@16");
}
- (NSString *)stringValue {
    return @"list contents";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    List *list = [parent object];
    if (!list || ![list respondsToSelector:@selector(objectAt:)])
        return;
    unsigned count = [list count];
    addLabel(rows, [NSString stringWithFormat:@"count: %d", (int)count], NO);
    for (unsigned i = 0; i < count; i++)
        addElement(rows, [parent browser], [list objectAt:i], i);
}
@end

@implementation ZNYBCCNSArrayContents
- (NSString *)stringValue {
    return @"array contents";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id array = [parent object];
    if (!array)
        return;
    if (![array isKindOfClass:[NSArray class]])
        addLabel(rows, @"Not an array!", NO);
    else
        ZNYB_PopulateArrayWithSubcellsForArrayInBrowser(rows, array, [parent browser]);
}
@end

@implementation ZNYBCCNSDictionaryContents
- (NSString *)stringValue {
    return @"dictionary contents";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id dictionary = [parent object];
    if (!dictionary)
        return;
    if (![dictionary isKindOfClass:[NSDictionary class]])
        addLabel(rows, @"Not a dictionary!", NO);
    else
        ZNYB_PopulateArrayWithSubcellsForDictionaryInBrowser(rows, dictionary, [parent browser], NO,
                                                             NO);
}
@end

@implementation ZNYBCCClassPropertyKeyMethod
- (void)setKey:(NSString *)value {
    [key autorelease];
    key = [value copy];
}
- (void)setSelector:(SEL)value {
    selector = value;
}
- (NSString *)stringValue {
    return key;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id object = [parent object];
    if (!object)
        return;
    if (!selector || !class_getInstanceMethod(object_getClass(object), selector)) {
        addLabel(rows,
                 [NSString stringWithFormat:@"No mathod %@!!",
                                            selector ? NSStringFromSelector(selector) : @"(null)"],
                 NO);
        return;
    }
    id result = [object performSelector:selector withObject:nil];
    ZNKelBrowser *browser = [parent browser];
    if (!result) {
        addLabel(rows, @"nil", NO);
    } else if (ZNId_Check(result)) {
        [rows addObject:cellFor(browser, result)];
    } else if ([result isKindOfClass:[NSArray class]]) {
        ZNYB_PopulateArrayWithSubcellsForArrayInBrowser(rows, result, browser);
    } else if ([result isKindOfClass:[NSDictionary class]]) {
        ZNYB_PopulateArrayWithSubcellsForDictionaryInBrowser(rows, result, browser, YES, YES);
    } else {
        ZNYBCell *cell = cellFor(browser, result);
        [cell setStringValue:displayName(result, NO)];
        [rows addObject:cell];
    }
}
- (void)dealloc {
    [key release];
    [super dealloc];
}
@end

@implementation NSArray (ZNYBContents)
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    [categories
        insertObject:[[[ZNYBCCNSArrayContents allocWithZone:zoneOf(categories)] init] autorelease]
             atIndex:0];
    return nil;
}
@end

@implementation NSDictionary (ZNYBContents)
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    [categories insertObject:[[[ZNYBCCNSDictionaryContents allocWithZone:zoneOf(categories)] init]
                                 autorelease]
                     atIndex:0];
    return nil;
}
@end

@implementation NSString (ZNYBName)
- (NSString *)ybGetName {
    return self;
}
@end

void ZNYB_AddPropertyKeyCategories(NSMutableArray *categories, id object) {
    if (!object || ZNId_Check(object))
        return;
    [NSObject __load]; // "neighbors" is a key of every object, also before a browser starts
    BOOL isClass = class_isMetaClass(object_getClass(object));
    Class owner = isClass ? (Class)object : object_getClass(object);
    if (!class_getClassMethod(owner, @selector(cvarGet:)))
        return;
    std::vector<std::pair<NSString *, id>> collected;
    NSMutableSet *seen = [NSMutableSet set];
    for (Class cls = owner; cls; cls = class_getSuperclass(cls)) {
        NSArray *keys = ZNCVar_Dictionary(cls, @"__yb__PropertyMethods__");
        if (![keys isKindOfClass:[NSArray class]])
            continue;
        for (NSUInteger i = 0; i < [keys count]; i++) {
            id key = [keys objectAtIndex:i];
            if (![key isKindOfClass:[NSString class]] || [seen containsObject:key])
                continue;
            BOOL found = NO;
            id value = ZNCVar_Lookup(owner, key, &found);
            if (found && value) {
                [seen addObject:key];
                collected.emplace_back(key, value);
            }
        }
    }
    for (auto &entry : collected) {
        if (entry.second == ZNNilObject || ![entry.second isKindOfClass:[NSString class]])
            continue;
        SEL selector = NSSelectorFromString(entry.second);
        if (!selector || !class_getInstanceMethod(object_getClass(object), selector))
            continue;
        ZNYBCCClassPropertyKeyMethod *category =
            [[[ZNYBCCClassPropertyKeyMethod allocWithZone:zoneOf(categories)] init] autorelease];
        [category setKey:entry.first];
        [category setSelector:selector];
        [categories addObject:category];
    }
}
