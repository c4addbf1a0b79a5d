// "references" (the objects holding an object) and "symbols" (the ELF symbol
// tables of the loaded images, each image matched to the bundle whose class
// lies in its loaded span).
#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBFiles.h>
#import <KelBrowser/ZNYBSymbols.h>

#include "ZNYBElfSymbols.h"
#include "ZNYBRegistrationOff.h"

#include <KelCore/ZNClass.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNRef.h>

#include <objc/runtime.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {
// Appends the cells after the rows already present, in title order.
void appendSorted(NSMutableArray *rows, std::vector<std::pair<NSString *, ZNYBCell *>> &made) {
    std::stable_sort(made.begin(), made.end(), [](const auto &a, const auto &b) {
        return [a.first compare:b.first] == NSOrderedAscending;
    });
    for (auto &entry : made)
        [rows addObject:entry.second];
}

ZNYBCLabel *newLabel(NSZone *zone, NSString *text) {
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zone] init] autorelease];
    [label setStringValue:text];
    return label;
}

std::vector<id> classList() {
    // Live classes, each once (objc_getClassList also lists removed ones).
    std::vector<id> classes;
    ZNClass_Enumerate(
        &classes,
        [](void *data, Class cls, void *) {
            static_cast<std::vector<id> *>(data)->push_back((id)cls);
            return 0;
        },
        nullptr);
    return classes;
}
} // namespace

@implementation ZNYBCCReferences
- (void)setAllReferences:(BOOL)flag {
    _flags = flag ? (_flags | 1u) : (_flags & ~1u);
}
- (NSString *)stringValue {
    return (_flags & 1u) ? @"all references" : @"references";
}
- (NSString *)title {
    return @"direct references";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    ZNYBRegistrationOff off;
    id target = [parent object];
    ZNHashTable found;
    ZNHash_Init(&found, ZNHASH_ONE_WORD_KEYS);
    int flags = ZNREF_INTERPRETERS;
    if (ZNOpt_ExhaustiveReferenceSearch)
        flags |= ZNREF_CHECK | ZNREF_EXHAUSTIVE;
    if (target)
        ZNRef_FindReferrers(target, &found, flags);
    std::vector<std::pair<NSString *, ZNYBCell *>> made;
    ZNKelBrowser *browser = [parent browser];
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&found, &search); entry;
         entry = ZNHash_NextEntry(&search)) {
        id holder = (id)ZNHash_GetKey(entry);
        ZNYBCell *cell = [browser newCellForObject:holder];
        if (!cell)
            cell = ZNYB_GetCellForKelBrowser(holder, browser);
        NSString *title = ZNId_ToString(holder);
        [cell setStringValue:title];
        made.emplace_back(title, cell);
    }
    ZNHash_Delete(&found);
    NSUInteger start = [rows count];
    appendSorted(rows, made);
    [rows insertObject:newLabel([rows zone],
                                [NSString stringWithFormat:@"%d %@", (int)([rows count] - start),
                                                           [self title]])
               atIndex:start];
}
@end

@implementation ZNYBCCSymbols
- (void)setBundle:(NSBundle *)bundle {
    _bundle = bundle;
}
- (NSString *)stringValue {
    return @"symbols";
}
- (Class)_classInBundle:(NSBundle *)bundle {
    if (Class principal = [bundle principalClass])
        return principal;
    for (id each : classList())
        if ([bundle bundleHasClass:(Class)each])
            return (Class)each;
    return Nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    std::vector<ZNYBImage> images = ZNYB_LoadedImages();
    // Which bundle each image holds, by where its representative class lies.
    std::vector<NSBundle *> owners(images.size(), nil);
    NSArray *bundles =
        _bundle ? [NSArray arrayWithObject:_bundle]
                : [[NSBundle allBundles] arrayByAddingObjectsFromArray:[NSBundle allFrameworks]];
    for (NSUInteger i = 0; i < [bundles count]; i++) {
        NSBundle *bundle = [bundles objectAtIndex:i];
        Class cls = [self _classInBundle:bundle];
        if (const ZNYBImage *image = cls ? ZNYB_ImageHolding(images, (const void *)cls) : nullptr) {
            size_t index = (size_t)(image - images.data());
            if (!owners[index])
                owners[index] = bundle;
        }
    }
    NSZone *zone = [parent zone];
    for (size_t i = 0; i < images.size(); i++) {
        if (_bundle && owners[i] != _bundle)
            continue;
        std::vector<ZNYBSymbol> symbols =
            ZNYB_ReadElfSymbols(images[i].path.c_str(), images[i].bias);
        NSString *name = owners[i] ? [[owners[i] bundlePath] lastPathComponent] : @"symbols";
        [rows addObject:newLabel(zone, [NSString stringWithFormat:@"%d %@ 0x%lx-0x%lx",
                                                                  (int)symbols.size(), name,
                                                                  (unsigned long)images[i].low,
                                                                  (unsigned long)images[i].high])];
        std::vector<std::pair<NSString *, ZNYBCell *>> made;
        made.reserve(symbols.size());
        for (const ZNYBSymbol &symbol : symbols) {
            ZNYBCSymbol *cell = [[[ZNYBCSymbol allocWithZone:zone] init] autorelease];
            NSString *title = [NSString stringWithUTF8String:symbol.name.c_str()];
            if (!title)
                continue;
            [cell setBrowser:[parent browser]];
            [cell setStringValue:title];
            [cell setAddressRange:symbol.address length:symbol.size];
            made.emplace_back(title, cell);
        }
        appendSorted(rows, made);
    }
}
@end

@implementation ZNYBCSymbol
- (void)setAddressRange:(uintptr_t)location length:(size_t)length {
    _location = location;
    _length = length;
}
- (uintptr_t)address {
    return _location;
}
- (size_t)length {
    return _length;
}
- (NSString *)descriptionForInspector {
    return
        [NSString stringWithFormat:@"%@\n0x%lx-0x%lx", [self stringValue], (unsigned long)_location,
                                   (unsigned long)(_location + _length)];
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)category;
    [names addObject:@"ZNYBObjectDescriptionInspector"];
    return @"ZNYBObjectDescriptionInspector";
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"symbol"];
}
@end
