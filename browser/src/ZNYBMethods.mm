// Methods of a class chain, the protocols a class adopts, every selector of
// the process, and the implementors of a selector or a protocol.

#import <KelBrowser/ZNYBObjectCells.h>

#include "ZNYBCountText.h"

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNProtocolCategory.h>

#include <objc/runtime.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
NSZone *zoneOf(id object) { return object ? [object zone] : NSDefaultMallocZone(); }

bool isProtocolObject(id object) {
    if (!object || class_isMetaClass(object_getClass(object)))
        return false;
    Class protocolClass = objc_getClass("Protocol");
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == protocolClass)
            return true;
    return false;
}

bool isPerObjectClass(Class cls) {
    const char *name = class_getName(cls);
    return name && name[0] == '@';
}

void addLabel(NSMutableArray *rows, NSString *title, NSUInteger at) {
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zoneOf(rows)] init] autorelease];
    [label setStringValue:title];
    if (at == NSNotFound)
        [rows addObject:label];
    else
        [rows insertObject:label atIndex:at];
}

ZNYBCell *cellFor(ZNKelBrowser *browser, id object, NSString *title) {
    ZNYBCell *cell = [browser newCellForObject:object];
    if (!cell)
        cell = ZNYB_GetCellForKelBrowser(object, browser);
    [cell setStringValue:title];
    return cell;
}

// Rows made in any order, inserted in title order once.
void appendSorted(NSMutableArray *rows, std::vector<std::pair<NSString *, ZNYBCell *>> &made) {
    std::stable_sort(made.begin(), made.end(), [](const auto &a, const auto &b) {
        return [a.first compare:b.first] == NSOrderedAscending;
    });
    bool insert = [rows count] != 0;
    for (auto &entry : made) {
        if (insert)
            ZNYB_SortedInsertCellIntoArray(entry.second, rows, 0);
        else
            [rows addObject:entry.second];
    }
}

// Whether the class's own method lists (not its superclasses') hold the selector.
bool ownListsHold(Class cls, const char *name) {
    unsigned count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    bool found = false;
    for (unsigned i = 0; i < count && !found; i++)
        found = strcmp(sel_getName(method_getName(methods[i])), name) == 0;
    free(methods);
    return found;
}

bool ownProtocolsName(Class cls, const char *name) {
    unsigned count = 0;
    Protocol **protocols = class_copyProtocolList(cls, &count);
    bool found = false;
    for (unsigned i = 0; i < count && !found; i++)
        found = strcmp(protocol_getName(protocols[i]), name) == 0;
    free(protocols);
    return found;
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
} // namespace

@implementation ZNYBCCMethods
- (void)setMethodType:(int)type {
    methodType = type;
}
- (int)methodType {
    return methodType;
}
- (NSString *)stringValue {
    switch (methodType) {
    case 1: return @"instance methods";
    case 2: return @"class methods";
    default: return @"methods";
    }
}

- (id)_subcellForObject:(id)object
                  class:(Class)cls
                  exIdx:(int)index
                 method:(SEL)selector
                forCell:(ZNYBCell *)parent {
    (void)object;
    ZNYBCMethod *cell = [ZNYBCMethod newCopyOf:parent];
    [cell _setRealCell:nil];
    [cell setMethodClass:cls];
    [cell setExIdx:index];
    [cell setMethodName:NSStringFromSelector(selector)];
    return cell;
}

- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id object = [parent object];
    if (!object)
        return;
    BOOL isClass = class_isMetaClass(object_getClass(object));
    Class start = Nil;
    if (methodType == 1) {
        if (!isClass) {
            // Offered for classes only; an instance lists nothing.
            ZNAssert(0);
            return;
        }
        start = (Class)object;
    } else {
        start = object_getClass(object);
        if (methodType == 2)
            start = object_getClass((id)start);
    }
    for (Class cls = start; cls; cls = class_getSuperclass(cls)) {
        addLabel(rows, ZNId_ToString((id)cls), NSNotFound);
        unsigned count = 0;
        Method *methods = class_copyMethodList(cls, &count);
        for (unsigned i = 0; i < count; i++) {
            int index = ZNMethod_Locate(cls, methods[i], nullptr);
            id cell = [self _subcellForObject:object
                                        class:cls
                                        exIdx:index < 0 ? 0 : index
                                       method:method_getName(methods[i])
                                      forCell:parent];
            if (cell)
                [rows addObject:cell];
        }
        free(methods);
    }
}
@end

@implementation ZNYBCMethod
- (NSString *)methodName {
    return methodName;
}
- (void)setMethodName:(NSString *)name {
    [methodName autorelease];
    methodName = [name copy];
}
- (Class)methodClass {
    return methodClass;
}
- (void)setMethodClass:(Class)cls {
    methodClass = cls;
}
- (int)exIdx {
    return exIdx;
}
- (void)setExIdx:(int)index {
    exIdx = index;
}
- (void)_preload {
    [self setStringValue:methodName ? methodName : @"?"];
}
// A method row is valid while its object is (other leaves are always valid).
- (BOOL)isCellValid {
    return _realCell ? [_realCell isCellValid] : _object && ![self objectIsInvalid];
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)category;
    if (![names containsObject:@"ZNYBMethodInspector"])
        [names addObject:@"ZNYBMethodInspector"];
    return @"ZNYBMethodInspector";
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"SEL"];
}
- (NSString *)getCellName {
    return methodName;
}
- (NSString *)dragData {
    return methodName;
}
- (id)copyWithZone:(NSZone *)zone {
    ZNYBCMethod *copy = [super copyWithZone:zone];
    if (copy)
        copy->methodName = [methodName copy];
    return copy;
}
- (void)dealloc {
    [methodName release];
    [super dealloc];
}
@end

@implementation ZNYBCSelector
- (void)setSelector:(SEL)selector {
    _selector = selector;
    [self setStringValue:selector ? NSStringFromSelector(selector) : @"???"];
}
- (SEL)selector {
    return _selector;
}
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self setLeaf:NO];
    [self setLoaded:YES];
    return YES;
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    ZNYBCCImplementors *category =
        [[[ZNYBCCImplementors allocWithZone:zoneOf(categories)] init] autorelease];
    [categories addObject:category];
    return [category stringValue];
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    if (_selector && category && !ZNId_Check(category))
        [category populateArray:rows withSubcellsForCell:self];
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"SEL"];
}
- (NSString *)getCellName {
    return [self stringValue];
}
- (NSString *)dragData {
    return [self stringValue];
}
- (id)dragDataForEvent:(NSEvent *)event {
    (void)event;
    return [self dragData];
}
- (BOOL)isCellValid {
    return _selector != nullptr;
}
- (BOOL)canBeRootCell {
    return NO;
}
- (id)copyNewRoot {
    return nil;
}
@end

@implementation ZNYBCCObjectProtocols
- (NSString *)stringValue {
    return @"protocols";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id object = [parent object];
    ZNKelBrowser *browser = [parent browser];
    Class start = Nil;
    if (object && !class_isMetaClass(object_getClass(object))) {
        start = object_getClass(object);
        if (isPerObjectClass(start) && class_getSuperclass(start))
            start = class_getSuperclass(start);
    } else {
        start = (Class)object;
    }
    if (!start) {
        ZNDStrHolder names;
        ZNList_Protocols(names.get(), nullptr);
        std::vector<std::pair<NSString *, ZNYBCell *>> made;
        const char *p = names.c_str() ? names.c_str() : "";
        while (*p) {
            while (*p == ' ')
                p++;
            const char *end = p;
            while (*end && *end != ' ')
                end++;
            if (end > p) {
                std::string name(p, end);
                if (Protocol *protocol = ZNProtocol_Lookup(Nil, name.c_str())) {
                    NSString *title = [NSString stringWithUTF8String:name.c_str()];
                    made.emplace_back(title, cellFor(browser, (id)protocol, title));
                } else {
                    ZNAssert(0);
                }
            }
            p = end;
        }
        appendSorted(rows, made);
        addLabel(rows, ZNYB_CountText((int)[rows count], @"protocols"), 0);
        return;
    }
    bool any = false;
    Class listClass = objc_lookUpClass("List");
    for (Class cls = start; cls; cls = class_getSuperclass(cls)) {
        List *list = [Protocol getProtocolsForClass:cls];
        if (list && listClass && ![list isKindOfClass:listClass]) {
            ZNAssert(0);
            continue;
        }
        unsigned count = [list count];
        if (!count)
            continue;
        any = true;
        addLabel(rows, ZNId_ToString((id)cls), NSNotFound);
        for (unsigned i = 0; i < count; i++) {
            Protocol *protocol = [list objectAt:i];
            [rows addObject:cellFor(browser, (id)protocol,
                                    [NSString stringWithUTF8String:protocol_getName(protocol)])];
        }
    }
    if (!any)
        addLabel(rows, @"None", NSNotFound);
}
@end

@implementation ZNYBCCImplementors
- (NSString *)stringValue {
    return @"implementors";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    ZNKelBrowser *browser = [parent browser];
    std::vector<std::pair<NSString *, ZNYBCell *>> made;
    std::unordered_set<id> added;
    auto add = [&](id implementor) {
        if (!added.insert(implementor).second)
            return;
        NSString *title = ZNId_ToString(implementor);
        made.emplace_back(title, cellFor(browser, implementor, title));
    };
    if ([parent isKindOfClass:[ZNYBCSelector class]]) {
        SEL selector = [(ZNYBCSelector *)parent selector];
        if (!selector)
            return;
        const char *name = sel_getName(selector);
        for (id each : allClasses()) {
            Class cls = (Class)each;
            if (ownListsHold(cls, name)) {
                id implementor = (id)cls;
                if (isPerObjectClass(cls)) {
                    id owner = ZNId_ParseRegistered(class_getName(cls), nullptr);
                    if (owner && owner != ZNID_FAILED)
                        implementor = owner;
                }
                add(implementor);
            } else if (!isPerObjectClass(cls) && ownListsHold(object_getClass((id)cls), name)) {
                add((id)cls);
            }
        }
    } else {
        id object = [parent object];
        if (!isProtocolObject(object)) {
            ZNAssert(0);
            return;
        }
        const char *name = protocol_getName((Protocol *)object);
        for (id each : allClasses())
            if (!isPerObjectClass((Class)each) && ownProtocolsName((Class)each, name))
                add(each);
    }
    appendSorted(rows, made);
    addLabel(rows, ZNYB_CountText((int)[rows count], @"implementors"), 0);
}
@end

@implementation ZNYBCCSelectors
- (NSString *)stringValue {
    return @"selectors";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    ZNSelMap_Collect(1);
    ZNHashTable table;
    ZNHash_Init(&table, ZNHASH_ONE_WORD_KEYS);
    ZNSelMap_Enumerate(&table);
    std::vector<std::pair<NSString *, ZNYBCell *>> made;
    made.reserve(ZNHash_Count(&table));
    NSZone *zone = zoneOf(parent);
    ZNKelBrowser *browser = [parent browser];
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&table, &search); e; e = ZNHash_NextEntry(&search)) {
        SEL selector = (SEL)ZNHash_GetKey(e);
        if (!selector)
            continue;
        ZNYBCSelector *cell = [[[ZNYBCSelector allocWithZone:zone] init] autorelease];
        [cell setBrowser:browser];
        [cell setSelector:selector];
        made.emplace_back([cell stringValue], cell);
    }
    ZNHash_Delete(&table);
    appendSorted(rows, made);
    addLabel(rows, ZNYB_CountText((int)[rows count], @"selectors"), 0);
}
@end

void ZNYB_AddVariableAndMethodCategories(NSMutableArray *categories, id object) {
    if (!object)
        return;
    NSZone *zone = zoneOf(categories);
    BOOL isClass = class_isMetaClass(object_getClass(object));
    [categories addObject:[[[ZNYBCCVars allocWithZone:zone] init] autorelease]];
    if (isClass)
        [categories addObject:[[[ZNYBCCInstanceVars allocWithZone:zone] init] autorelease]];
    for (int type : {0, isClass ? 1 : 2}) {
        ZNYBCCMethods *methods = [[[ZNYBCCMethods allocWithZone:zone] init] autorelease];
        [methods setMethodType:type];
        [categories addObject:methods];
    }
}

NSString *ZNYB_AddProtocolCategories(NSMutableArray *categories, id object) {
    if (!object)
        return nil;
    NSZone *zone = zoneOf(categories);
    NSString *preferred = nil;
    if (isProtocolObject(object)) {
        ZNYBCCImplementors *implementors =
            [[[ZNYBCCImplementors allocWithZone:zone] init] autorelease];
        [categories addObject:implementors];
        preferred = [implementors stringValue];
    }
    [categories addObject:[[[ZNYBCCObjectProtocols allocWithZone:zone] init] autorelease]];
    return preferred;
}
