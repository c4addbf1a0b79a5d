// Column categories: the base class, the root cell of the process, and the
// class and instance listings over the runtime and the core's registry.

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBDatum.h>
#import <KelBrowser/ZNYBFiles.h>
#import <KelBrowser/ZNYBObjectCells.h>

#include "ZNYBCellFactory.h"
#include "ZNYBCountText.h"
#include "ZNYBRowFilter.h"

#include <KelCore/ZNClass.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

#include <initializer_list>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
enum : unsigned { kAll = 4, kRoot = 8, kBundle = 16 };

// The class an instance counts as: a generated '@' class shows its superclass.
Class listedClassOf(id object) {
    Class cls = object_getClass(object);
    const char *name = class_getName(cls);
    if (name && name[0] == '@' && class_getSuperclass(cls))
        cls = class_getSuperclass(cls);
    return cls;
}

bool descendsFrom(Class cls, Class ancestor, bool orIs) {
    for (Class c = orIs ? cls : class_getSuperclass(cls); c; c = class_getSuperclass(c))
        if (c == ancestor)
            return true;
    return false;
}

std::vector<id> allClasses() {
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

std::vector<id> liveInstances() {
    std::vector<id> instances;
    ZNId_Enumerate(
        &instances,
        [](void *context, id object, void *) {
            if (object && !ZNId_IsClass(object))
                static_cast<std::vector<id> *>(context)->push_back(object);
            return 0;
        },
        nullptr);
    return instances;
}

// One row being listed: its cell, its title and the title's UTF-8 bytes.
struct ListedRow {
    ZNYBCell *cell;
    NSString *title;
    size_t offset; // of the bytes in the shared buffer
    bool ascii;
};

bool isAscii(const char *s, size_t length) {
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)s[i] >= 0x80)
            return false;
    return true;
}

// The rows appended to sorted order build faster than one insert each: sort
// once.  Two ASCII titles compare by their bytes, which is the order of
// -compare: for them; any other pair is asked of -compare:.  With the
// column's filter lent, a row whose title it drops is not made at all when
// its cell would be the plain one; the answer is the number of those rows.
int addSortedRows(NSMutableArray *rows, ZNYBCell *parent, const std::vector<id> &objects,
                  const ZNYBRowFilter *filter) {
    std::vector<ListedRow> made;
    made.reserve(filter ? objects.size() / 8 : objects.size());
    std::string bytes;
    bytes.reserve((filter ? objects.size() / 8 : objects.size()) * 32);
    ZNKelBrowser *browser = [parent browser];
    // The answer depends on the object's class only, and instances of one
    // class come in runs: the last answer is kept.
    Class lastClass = Nil;
    bool lastPlain = false;
    auto makesPlainCell = [&](id object) {
        if (ZNId_Check(object))
            return false;
        Class cls = object_getClass(object);
        if (cls != lastClass) {
            lastClass = cls;
            lastPlain = ZNYB_ObjectMakesPlainCell(object);
        }
        return lastPlain;
    };
    int skipped = 0;
    ZNDStrHolder name;
    for (id object : objects) {
        ZNDStr_SetLength(name.get(), 0);
        ZNId_AppendName(object, name.get());
        if (filter && !filter->keepsText(name.c_str(), (size_t)name.length()) &&
            makesPlainCell(object)) {
            skipped++;
            continue;
        }
        ZNYBCell *cell = [browser newCellForObject:object];
        if (!cell)
            cell = ZNYB_GetCellForKelBrowser(object, browser);
        NSString *title = [NSString stringWithUTF8String:name.c_str()];
        [cell setStringValue:title];
        made.push_back({cell, title, bytes.size(), isAscii(name.c_str(), (size_t)name.length())});
        bytes.append(name.c_str(), (size_t)name.length() + 1);
    }
    const char *base = bytes.data();
    std::stable_sort(made.begin(), made.end(), [base](const ListedRow &a, const ListedRow &b) {
        if (a.ascii && b.ascii)
            return strcmp(base + a.offset, base + b.offset) < 0;
        return [a.title compare:b.title] == NSOrderedAscending;
    });
    bool insert = [rows count] != 0;
    for (auto &entry : made) {
        if (insert)
            ZNYB_SortedInsertCellIntoArray(entry.cell, rows, 0);
        else
            [rows addObject:entry.cell];
    }
    return skipped;
}

// The label counts the rows left out unmade too; the filter learns of them.
void insertCountLabel(NSMutableArray *rows, ZNYBCell *parent, NSString *title, int skipped = 0,
                      ZNYBRowFilter *filter = nullptr) {
    NSZone *zone = parent ? [parent zone] : NSDefaultMallocZone();
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zone] init] autorelease];
    [label setStringValue:ZNYB_CountText((int)[rows count] + skipped, title)];
    [rows insertObject:label atIndex:0];
    if (filter)
        filter->noteSkipped(label, skipped);
}

// The column's filter when this listing may leave rows out by it.
ZNYBRowFilter *lentFilter(ZNYBCCategory *category, Class listing, NSMutableArray *rows,
                          ZNYBCell *parent) {
    ZNYBRowFilter *filter = ZNYBRowFilter::forRows(rows);
    return filter && ZNYB_CategoryMayPrefilter(category, listing, [parent browser]) ? filter
                                                                                    : nullptr;
}
} // namespace

@implementation ZNYBCCategory
- (void)setStringValue:(NSString *)title {
    NSString *old = stringValue;
    stringValue = [title copy];
    [old autorelease];
}
- (NSString *)stringValue {
    return stringValue;
}
- (NSString *)title {
    return [self stringValue];
}
- (NSString *)description {
    return [NSString stringWithFormat:@"<CAT: %@>", [self stringValue]];
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    (void)rows;
    (void)parent;
}
- (void)dealloc {
    [stringValue release];
    [super dealloc];
}
@end

@implementation ZNYBCRoot
+ (id)rootCell {
    return [[[self alloc] init] autorelease];
}
- (id)init {
    return [self initTextCell:@"Root"];
}
- (NSString *)getCellName {
    return [[NSProcessInfo processInfo] processName];
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"root"];
}
- (NSString *)dragData {
    return [self getCellName];
}
- (id)dragDataForEvent:(NSEvent *)event {
    (void)event;
    return [self dragData];
}
- (NSString *)description {
    return @"<Root YBCell>";
}
- (BOOL)isCellValid {
    return YES;
}
- (BOOL)canBeRootCell {
    return YES;
}
- (id)copyNewRoot {
    return self;
}
- (id)infoForInspector {
    return nil;
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    if (category && !ZNId_Check(category))
        [category populateArray:rows withSubcellsForCell:self];
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    NSZone *zone = [categories zone];
    [categories addObject:[[[ZNYBCCBundles allocWithZone:zone] init] autorelease]];
    for (int filter : {0, 2}) {
        ZNYBCCClasses *classes = [[[ZNYBCCClasses allocWithZone:zone] init] autorelease];
        [classes setRoot:YES];
        [classes setFilter:filter];
        [categories addObject:classes];
    }
    ZNYBCCInstances *instances = [[[ZNYBCCInstances allocWithZone:zone] init] autorelease];
    [instances setRoot:YES];
    [categories addObject:instances];
    [categories addObject:[[[ZNYBCCObjectProtocols allocWithZone:zone] init] autorelease]];
    [categories addObject:[[[ZNYBCCSelectors allocWithZone:zone] init] autorelease]];
    ZNYB_AddDatumCategories(categories);
    return nil;
}
@end

@implementation ZNYBCCClasses
- (void)setFilter:(int)filter {
    _flags = (_flags & ~3u) | (filter & 3);
}
- (void)setAllSubclasses:(BOOL)flag {
    _flags = flag ? (_flags | kAll) : (_flags & ~kAll);
}
- (void)setRoot:(BOOL)flag {
    _flags = flag ? (_flags | kRoot) : (_flags & ~kRoot);
}
- (void)setForBundle:(BOOL)flag {
    _flags = flag ? (_flags | kBundle) : (_flags & ~kBundle);
}
- (int)_filter {
    return (int)(_flags & 3);
}
- (BOOL)_all {
    return (_flags & kAll) != 0;
}
- (BOOL)_root {
    return (_flags & kRoot) != 0;
}
- (BOOL)_bundle {
    return (_flags & kBundle) != 0;
}

- (NSString *)_titleFor:(BOOL)inPopup {
    switch ([self _filter]) {
    case 0:
        if ([self _root])
            return @"root classes";
        if ([self _all])
            return inPopup ? @"all subclasses" : @"subclasses";
        if ([self _bundle])
            return @"classes";
        return inPopup ? @"subclasses" : @"direct subclasses";
    case 2:
        if ([self _root] || [self _bundle])
            return @"instantiated classes";
        if ([self _all])
            return inPopup ? @"all instantiated subclasses" : @"instantiated subclasses";
        return inPopup ? @"instantiated subclasses" : @"direct instantiated subclasses";
    case 3: return @"ancestor classes";
    default: ZNAssert(0); return nil;
    }
}
- (NSString *)stringValue {
    return [self _titleFor:YES];
}
- (NSString *)title {
    return [self _titleFor:NO];
}

- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id x = [parent object];
    if ([self _root]) {
        ZNAssert(x == nil || [parent isKindOfClass:[ZNYBCRoot class]]);
        x = nil;
    } else if ([self _bundle]) {
        if (![x isKindOfClass:[NSBundle class]]) {
            ZNAssert(0);
            return;
        }
    } else if (!ZNId_IsClass(x) && !(x && class_isMetaClass((Class)x))) {
        return; // nil or an ordinary instance: no rows, no label
    }
    BOOL xIsMeta = ![self _root] && ![self _bundle] && class_isMetaClass((Class)x);
    if ([self _filter] == 3) {
        std::vector<id> chain;
        for (Class c = (Class)x; c; c = class_getSuperclass(c))
            chain.insert(chain.begin(), (id)c);
        for (id c : chain) {
            ZNYBCell *cell = [[parent browser] newCellForObject:c];
            if (!cell)
                cell = ZNYB_GetCellForKelBrowser(c, [parent browser]);
            [cell setStringValue:ZNId_ToString(c)];
            [rows addObject:cell];
        }
        insertCountLabel(rows, parent, [self title]);
        return;
    }
    std::vector<id> listed;
    if ([self _filter] == 0) {
        for (id each : allClasses()) {
            Class cls = (Class)each;
            Class c = xIsMeta ? object_getClass((id)cls) : cls;
            if ([self _root]) {
                if (!class_getSuperclass(c))
                    listed.push_back((id)c);
            } else if ([self _bundle]) {
                if ([x bundleHasClass:c])
                    listed.push_back((id)c);
            } else if ([self _all] ? descendsFrom(c, (Class)x, false)
                                   : class_getSuperclass(c) == (Class)x) {
                listed.push_back((id)c);
            }
        }
    } else {
        std::unordered_set<id> seen;
        std::vector<id> instantiated;
        for (id object : liveInstances()) {
            Class c = listedClassOf(object);
            if (seen.insert((id)c).second)
                instantiated.push_back((id)c);
        }
        if ([self _root]) {
            for (id c : instantiated)
                listed.push_back((id)c);
        } else if ([self _bundle]) {
            for (id c : instantiated)
                if ([NSBundle bundleForClass:(Class)c] == x)
                    listed.push_back((id)c);
        } else if ([self _all]) {
            for (id c : instantiated)
                if (descendsFrom((Class)c, (Class)x, false))
                    listed.push_back((id)c);
        } else {
            std::unordered_set<id> collected;
            for (id c : instantiated) {
                if (!descendsFrom((Class)c, (Class)x, false))
                    continue;
                for (Class a = (Class)c; a && a != (Class)x; a = class_getSuperclass(a))
                    if (!collected.insert((id)a).second)
                        break;
            }
            for (id c : collected)
                if (class_getSuperclass((Class)c) == (Class)x)
                    listed.push_back((id)c);
        }
    }
    ZNYBRowFilter *filter = lentFilter(self, [ZNYBCCClasses class], rows, parent);
    int skipped = addSortedRows(rows, parent, listed, filter);
    insertCountLabel(rows, parent, [self title], skipped, filter);
}
@end

@implementation ZNYBCCInstances
- (void)setAllInstances:(BOOL)flag {
    _flags = flag ? (_flags | 1u) : (_flags & ~1u);
}
- (void)setRoot:(BOOL)flag {
    _flags = flag ? (_flags | 2u) : (_flags & ~2u);
}
- (BOOL)_all {
    return (_flags & 1u) != 0;
}
- (BOOL)_root {
    return (_flags & 2u) != 0;
}
- (NSString *)stringValue {
    return [self _root] ? @"live instances" : ([self _all] ? @"all subinstances" : @"instances");
}
- (NSString *)title {
    return [self _root] ? @"known instances" : ([self _all] ? @"subinstances" : @"instances");
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id x = [parent object];
    if (![self _root]) {
        if (!ZNId_IsClass(x) || class_isMetaClass((Class)x)) {
            ZNAssert(0);
            return;
        }
    }
    std::vector<id> listed;
    for (id object : liveInstances()) {
        if ([self _root]) {
            listed.push_back(object);
            continue;
        }
        Class c = listedClassOf(object);
        if ([self _all] ? descendsFrom(c, (Class)x, true) : c == (Class)x)
            listed.push_back(object);
    }
    ZNYBRowFilter *filter = lentFilter(self, [ZNYBCCInstances class], rows, parent);
    int skipped = addSortedRows(rows, parent, listed, filter);
    insertCountLabel(rows, parent, [self title], skipped, filter);
}
@end
