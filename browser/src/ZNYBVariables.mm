// Variable cells and the "instance vars" and "attributes" categories: the
// layout and current values of an object's instance variables, then its
// extra variables.

#import <KelBrowser/ZNYBObjectCells.h>

#include "ZNYBCountText.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>
#include <KelCore/ZNVars.h>

#include <objc/runtime.h>

#include <cstring>

namespace {
NSZone *zoneOf(id object) { return object ? [object zone] : NSDefaultMallocZone(); }

// The C declaration text of an encoding ("int", "char *", "id").
NSString *typeText(const char *encoding) {
    if (!encoding)
        return nil;
    ZNDStrHolder text;
    if (ZNUnparse_Type(nullptr, ZNType_QuoteClassNames(encoding), text.get(),
                       ZNUNPARSE_NAME_ONLY)) {
        ZNAssert(0);
        return nil;
    }
    return [NSString stringWithUTF8String:text.c_str()];
}

struct Walk {
    NSMutableArray *rows;
    ZNYBCell *parent;
    bool labels;
    bool values; // "attributes": value cells, else declaration cells
};

int visit(void *context, void *, id, Class level, int index, Ivar ivar, void *) {
    Walk *walk = static_cast<Walk *>(context);
    if (index < 0) {
        if (walk->labels) {
            ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zoneOf(walk->rows)] init] autorelease];
            [label setStringValue:ZNId_ToString((id)level)];
            [walk->rows addObject:label];
        }
        return 0;
    }
    const char *encoding = ivar_getTypeEncoding(ivar);
    NSString *type = typeText(encoding);
    const char *quoted = encoding ? ZNType_QuoteClassNames(encoding) : "";
    Class cls = [ZNYBCInstanceVar class];
    if (walk->values)
        cls = (quoted[0] == '@' || quoted[0] == '#' || [type isEqual:@"id"] ||
               [type isEqual:@"Class"])
                  ? [ZNYBCIdVar class]
                  : [ZNYBCNonIdVar class];
    ZNYBCVar *cell = [cls newCopyOf:walk->parent];
    if (!cell)
        return 0;
    [cell _setRealCell:nil];
    const char *name = ivar_getName(ivar);
    [cell setVarType:type ? type : @"?"];
    [cell setVarName:name ? [NSString stringWithUTF8String:name] : @"?"];
    [walk->rows addObject:cell];
    return 0;
}
} // namespace

@implementation ZNYBCVar
- (NSString *)varName {
    return ivarName;
}
- (void)setVarName:(NSString *)name {
    [ivarName autorelease];
    ivarName = [name copy];
}
- (NSString *)varType {
    return ivarType;
}
- (void)setVarType:(NSString *)type {
    [ivarType autorelease];
    ivarType = [type copy];
}
- (BOOL)canBeRootCell {
    return NO;
}
- (id)copyNewRoot {
    return nil;
}
- (id)copyWithZone:(NSZone *)zone {
    ZNYBCVar *copy = [super copyWithZone:zone];
    if (copy) {
        copy->ivarName = [ivarName copy];
        copy->ivarType = [ivarType copy];
    }
    return copy;
}
- (void)dealloc {
    [ivarName release];
    [ivarType release];
    [super dealloc];
}
@end

// What the declaration and the non-object value cells share: leaves with
// the variable's name and the "Ivar" image.
#define ZNYB_VARIABLE_LEAF                                                                         \
    -(void)_preload {                                                                              \
        [self setStringValue:ivarName ? ivarName : @"?"];                                          \
    }                                                                                              \
    -(BOOL)loadCellAtRow : (int)row inColumn : (int)column {                                       \
        (void)row;                                                                                 \
        (void)column;                                                                              \
        [self setLeaf:YES];                                                                        \
        [self setLoaded:YES];                                                                      \
        return YES;                                                                                \
    }                                                                                              \
    -(NSString *)populateArrayWithSubcellCategories : (NSMutableArray *)categories {               \
        (void)categories;                                                                          \
        return nil;                                                                                \
    }                                                                                              \
    -(void)populateArray : (NSMutableArray *)rows withSubcellsForCategory : (id)category {         \
        (void)rows;                                                                                \
        (void)category;                                                                            \
    }                                                                                              \
    -(NSImage *)getCellImage {                                                                     \
        return [ZNKelBrowser getImageNamed:@"Ivar"];                                               \
    }                                                                                              \
    -(NSString *)getCellName {                                                                     \
        return ivarName;                                                                           \
    }                                                                                              \
    -(NSString *)dragData {                                                                        \
        return ivarName;                                                                           \
    }

@implementation ZNYBCInstanceVar
ZNYB_VARIABLE_LEAF
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
@end

@implementation ZNYBCNonIdVar
ZNYB_VARIABLE_LEAF
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)category;
    if (![names containsObject:@"ZNYBIvarInspector"])
        [names addObject:@"ZNYBIvarInspector"];
    return @"ZNYBIvarInspector";
}
- (id)infoForInspector {
    return self;
}
@end

@implementation ZNYBCIdVar
- (void)_preload {
    id holder = _object;
    if (holder && ![self objectIsInvalid]) {
        ZNIvarInfo info;
        if (ZNIvar_FindInObject(holder, [ivarName UTF8String], 0, &info)) {
            id value = *(id *)((char *)holder + info.offset);
            if (!_realCell || [_realCell objectIsInvalid] || ZNId_Check(value) ||
                [_realCell object] != value)
                [self _setRealCell:[_browser newCellForObject:value]];
        }
    }
    [self setStringValue:ivarName ? ivarName : @"?"];
}
- (BOOL)canBeRootCell {
    return _object && _realCell ? [_realCell canBeRootCell] : NO;
}
- (id)copyNewRoot {
    return _realCell ? [_realCell copyNewRoot] : nil;
}
@end

@implementation ZNYBCXVar
- (void)_preload {
    if (_object && ![self objectIsInvalid]) {
        id value = ZNXVar_Get(_object, _cmd, ivarName);
        [self _setRealCell:[_browser newCellForObject:value]];
    }
    [self setStringValue:ivarName ? ivarName : @"?"];
}
- (BOOL)canBeRootCell {
    return _object && _realCell ? [_realCell canBeRootCell] : NO;
}
- (id)copyNewRoot {
    return _realCell ? [_realCell copyNewRoot] : nil;
}
@end

@implementation ZNYBCCInstanceVars
- (NSString *)stringValue {
    return @"instance vars";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id object = [parent object];
    if (!object)
        return;
    if (!class_isMetaClass(object_getClass(object))) {
        // Offered for classes only; an instance lists nothing.
        ZNAssert(0);
        return;
    }
    Walk walk{rows, parent, !class_isMetaClass((Class)object), false};
    ZNIvar_Enumerate(&walk, nullptr, object, (Class)object, YES, visit, nullptr);
}
@end

@implementation ZNYBCCVars
- (NSString *)stringValue {
    return @"attributes";
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCell:(ZNYBCell *)parent {
    id object = [parent object];
    if (!object)
        return;
    BOOL instance = !class_isMetaClass(object_getClass(object));
    Walk walk{rows, parent, (bool)instance, true};
    ZNIvar_Enumerate(&walk, nullptr, object, object_getClass(object), YES, visit, nullptr);

    NSMutableArray *keys = [NSMutableArray array];
    NSArray *all = ZNXVar_Keys(object);
    for (NSUInteger i = 0; i < [all count]; i++) {
        id key = [all objectAtIndex:i];
        if (![key isKindOfClass:[NSString class]])
            continue;
        if (!ZNOpt_Expert && [key hasPrefix:@"__yb__"])
            continue;
        [keys addObject:key];
    }
    if (![keys count])
        return;
    [keys sortUsingSelector:@selector(compare:)];
    ZNYBCLabel *label = [[[ZNYBCLabel allocWithZone:zoneOf(rows)] init] autorelease];
    [label setStringValue:ZNYB_CountText((int)[keys count], @"xvars")];
    [rows addObject:label];
    for (NSUInteger i = 0; i < [keys count]; i++) {
        ZNYBCXVar *cell = [ZNYBCXVar newCopyOf:parent];
        if (!cell)
            continue;
        [cell _setRealCell:nil];
        [cell setVarName:[keys objectAtIndex:i]];
        [cell setVarType:@"id"];
        [cell setStringValue:[keys objectAtIndex:i]];
        [rows addObject:cell];
    }
}
@end
