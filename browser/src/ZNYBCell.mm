// Browser cells: the base cell, the cells for nil and faulty pointers, the
// cell factory and sorted insertion.

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBObjectCells.h>
#import <KelBrowser/ZNYBSymbols.h>

#include "ZNYBCellFactory.h"
#include "ZNYBClassIcon.h"
#include "ZNYBRegistrationOff.h"
#include "ZNYBRetainPolicy.h"

#include <KelCore/ZNLoad.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

#include <initializer_list>

namespace {
const unsigned kRetained = 1;

bool implements(id object, SEL selector) {
    return object && class_getInstanceMethod(object_getClass(object), selector) != nullptr;
}

// Whether the object's class answers the hook with more than the default of
// the root class; the default is then run without a message, which keeps
// classes that cannot take messages (never set up by the runtime) listable.
bool overrides(id object, SEL selector) {
    if (!object)
        return false;
    Class cls = object_getClass(object);
    if (!class_isMetaClass(cls)) {
        // An instance's class has taken messages: its dispatch table answers
        // without walking the method lists (asking it of a class never set
        // up would set it up).  A selector it does not answer gives the
        // forwarding function, which is no override.
        if (!class_respondsToSelector(cls, selector))
            return false;
        IMP own = class_getMethodImplementation(cls, selector);
        return own && own != class_getMethodImplementation([NSObject class], selector);
    }
    Method own = class_getInstanceMethod(cls, selector);
    Method root = class_getInstanceMethod([NSObject class], selector);
    return own && (!root || method_getImplementation(own) != method_getImplementation(root));
}

// The object's own ybGetImage when its class has one of its own; the
// class icon, found without a message, otherwise.
NSImage *classIconOrOwn(id object) {
    SEL selector = @selector(ybGetImage);
    Class cls = object_getClass(object);
    BOOL isClass = class_isMetaClass(cls);
    Method own = class_getInstanceMethod(cls, selector);
    Method root = isClass ? class_getClassMethod([NSObject class], selector)
                          : class_getInstanceMethod([NSObject class], selector);
    if (!own)
        return nil;
    if (root && method_getImplementation(own) == method_getImplementation(root))
        return ZNYB_ClassImage(isClass ? (Class)object : cls);
    return [object ybGetImage];
}

bool isOrdinaryInstance(id object) { return object && !class_isMetaClass(object_getClass(object)); }

bool shouldRetain(id object) { return ZNYB_ShouldRetain(object); }

NSZone *zoneOf(ZNKelBrowser *browser) { return browser ? [browser zone] : NSDefaultMallocZone(); }

NSString *reasonOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised reason] : [raised description];
}
NSString *nameOf(id raised) {
    return [raised isKindOfClass:[NSException class]] ? [raised name] : @"exception";
}
} // namespace

bool ZNYB_ObjectMakesPlainCell(id object) {
    return object && !ZNId_Check(object) && !overrides(object, @selector(ybNewCellForBrowser:)) &&
           !overrides(object, @selector(ybGetCellClassName));
}

ZNYBCell *ZNYBCell_NewCellForBrowser(id object, ZNKelBrowser *browser) {
    if (!overrides(object, @selector(ybGetCellClassName))) {
        ZNYBCell *cell = [[ZNYBCell allocWithZone:zoneOf(browser)] init];
        [cell setObject:object];
        [cell setBrowser:browser];
        return [cell autorelease];
    }
    NSString *className = [object ybGetCellClassName];
    Class cls = NSClassFromString(className);
    if (!cls && className) {
        ZNClass_Load([className UTF8String]);
        cls = NSClassFromString(className);
    }
    if (!cls || ![cls isSubclassOfClass:[ZNYBCell class]])
        cls = [ZNYBCell class];
    ZNYBCell *cell = [[cls allocWithZone:zoneOf(browser)] init];
    [cell setObject:object];
    [cell setBrowser:browser];
    return [cell autorelease];
}

ZNYBCell *ZNYB_GetCellForKelBrowser(id object, ZNKelBrowser *browser) {
    ZNYBRegistrationOff off;
    ZNYBCell *cell = nil;
    id raised = ZNGuard([&] {
        NSZone *zone = zoneOf(browser);
        if (!object) {
            cell = [[[ZNYBCNil allocWithZone:zone] init] autorelease];
        } else if (const char *fault = ZNId_Check(object)) {
            cell = [[[ZNYBCIllegalId allocWithZone:zone] init] autorelease];
            [cell setStringValue:[NSString stringWithUTF8String:fault]];
        } else if (overrides(object, @selector(ybNewCellForBrowser:))) {
            cell = [object ybNewCellForBrowser:browser];
        } else {
            cell = ZNYBCell_NewCellForBrowser(object, browser);
        }
        [cell setBrowser:browser];
    });
    if (raised) {
        ZNLogFunction("[ZNYB_GetCellForKelBrowser] %s: %s",
                      [[nameOf(raised) description] UTF8String],
                      [[reasonOf(raised) description] UTF8String]);
        ZNYBCIllegal *bad = [[[ZNYBCIllegal allocWithZone:zoneOf(browser)] init] autorelease];
        NSString *text = [NSString stringWithFormat:@"%@: %@", ZNId_ToString(object), raised];
        [bad setDescription:text];
        [bad setStringValue:text];
        [bad setBrowser:browser];
        cell = bad;
    }
    return cell;
}

void ZNYB_SortedInsertCellIntoArray(ZNYBCell *cell, NSMutableArray *rows, int start) {
    NSString *title = [cell stringValue];
    NSUInteger low = start < 0 ? 0 : (NSUInteger)start, high = [rows count];
    if (low > high)
        low = high;
    while (low < high) {
        NSUInteger middle = low + (high - low) / 2;
        if ([title compare:[[rows objectAtIndex:middle] stringValue]] == NSOrderedAscending)
            high = middle;
        else
            low = middle + 1;
    }
    [rows insertObject:cell atIndex:low];
}

@implementation NSObject (ZNKelBrowsing)
- (NSString *)ybGetCellClassName {
    return @"ZNYBCell";
}
- (ZNYBCell *)ybNewCellForBrowser:(ZNKelBrowser *)browser {
    return ZNYBCell_NewCellForBrowser(self, browser);
}
- (NSString *)ybPopulateArrayWithSubcellCategories:(NSMutableArray *)categories {
    (void)categories;
    return nil;
}
- (NSString *)ybPopulateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
- (NSImage *)ybGetImage {
    return ZNYB_ClassImage(object_getClass(self));
}
@end

@implementation ZNYBCell

- (id)init {
    return [self initTextCell:@"ZNYBCell"];
}

- (void)setObject:(id)object {
    BOOL releaseOld = (_cflags & kRetained) && !ZNId_Check(_object);
    id old = _object;
    if (object && ZNId_RegisterRaw(object, nullptr) == ZNID_FAILED) {
        ZNAssert(0);
        [NSException raise:ZNKelSysException format:@"illegal object"];
    }
    _cflags = shouldRetain(object) ? (_cflags | kRetained) : (_cflags & ~kRetained);
    if (_cflags & kRetained)
        [object retain];
    if ([self state]) {
        [self cellDeselected];
        _object = object;
        [self cellSelected];
    } else {
        _object = object;
    }
    if (releaseOld)
        [old autorelease];
}

- (id)object {
    if (_object && ZNId_Find(_object) == ZNID_FAILED)
        [NSException raise:ZNKelSysException format:@"freed %p", (void *)_object];
    if (const char *fault = ZNId_Check(_object))
        [NSException raise:ZNKelSysException format:@"%s %p", fault, (void *)_object];
    return _object;
}

- (BOOL)objectIsInvalid {
    return (_object && ZNId_Find(_object) == ZNID_FAILED) || ZNId_Check(_object) != nullptr;
}

- (NSString *)objectName {
    return ZNId_ToString(_object);
}
- (void)setBrowser:(id)browser {
    _browser = browser;
}
- (id)browser {
    return _browser;
}

- (void)_setRealCell:(ZNYBCell *)cell {
    [cell retain];
    [_realCell release];
    _realCell = cell;
}
- (ZNYBCell *)_realCell {
    return _realCell;
}

- (void)setCustomInfo:(id)info {
    [info retain];
    [_customInfo release];
    _customInfo = info;
}
- (id)customInfo {
    return _customInfo;
}

- (NSString *)dragData {
    if (ZNId_RegisterRaw(_object, nullptr) == ZNID_FAILED) {
        ZNAssert(0);
        return ZNId_ToString(nil);
    }
    return [self objectName];
}

- (id)dragDataForEvent:(NSEvent *)event {
    return _realCell ? [_realCell dragDataForEvent:event] : [self dragData];
}

- (BOOL)isCellValid {
    if (_realCell)
        return [_realCell isCellValid];
    return _object && ![self objectIsInvalid];
}

- (NSString *)getCellName {
    if (_realCell)
        return [_realCell getCellName];
    if (![self isCellValid])
        return @"BAD!";
    if (implements(_object, @selector(ybGetName)))
        return [_object performSelector:@selector(ybGetName)];
    return [self objectName];
}

- (NSImage *)getCellImage {
    if (_realCell)
        if (NSImage *image = [_realCell getCellImage])
            return image;
    if (![self isCellValid])
        return [ZNKelBrowser getImageNamed:@"bad"];
    NSImage *image = classIconOrOwn(_object);
    if (!image && implements(_object, @selector(imageForViewer)))
        image = [_object performSelector:@selector(imageForViewer)];
    return image ? image : [ZNKelBrowser getImageNamed:@"object"];
}

- (BOOL)canBeRootCell {
    return _realCell ? [_realCell canBeRootCell] : _object != nil;
}

- (id)copyNewRoot {
    if (_realCell)
        return [_realCell copyNewRoot];
    return _object ? ZNYB_GetCellForKelBrowser(_object, nil) : nil;
}

- (id)infoForInspector {
    return _realCell ? (id)_realCell : (id)self;
}
- (int)cellColumn {
    return [_browser columnOfCell:self];
}

- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    [self setLeaf:NO];
    [self setLoaded:YES];
    if (_realCell && ![_realCell isLoaded])
        [_realCell loadCellAtRow:row inColumn:column];
    return [self isCellValid];
}

- (void)_preload {
}
- (void)revalidate {
}
- (BOOL)isFilterable {
    return YES;
}

- (void)setState:(NSInteger)value {
    NSInteger old = [self state];
    [super setState:value];
    if (value != old) {
        if (value)
            [self cellSelected];
        else
            [self cellDeselected];
    }
}

- (void)cellSelected {
    if ([self state] == 0)
        [super setState:1];
    else
        [_realCell cellSelected];
}

- (void)cellDeselected {
    if ([self state])
        [super setState:0];
    else
        [_realCell cellDeselected];
}

- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    if (_realCell)
        return [_realCell populateArrayWithSubcellCategories:categories];
    if (![self isCellValid])
        return nil;
    NSString *preferred = nil;
    if (overrides(_object, @selector(ybPopulateArrayWithSubcellCategories:)))
        preferred = [_object ybPopulateArrayWithSubcellCategories:categories];
    ZNYB_AddVariableAndMethodCategories(categories, _object);
    if (isOrdinaryInstance(_object)) {
        NSString *implementors = ZNYB_AddProtocolCategories(categories, _object);
        [categories
            addObject:[[[ZNYBCCReferences allocWithZone:[categories zone]] init] autorelease]];
        ZNYB_AddPropertyKeyCategories(categories, _object);
        return preferred ? preferred : implementors;
    }
    NSZone *zone = [categories zone];
    BOOL meta = class_isMetaClass((Class)_object);
    struct {
        int filter;
        BOOL all;
        BOOL classMetaOnly; // left out for a metaclass
    } classRows[] = {{0, NO, NO}, {0, YES, NO}, {2, NO, YES}, {2, YES, YES}};
    for (auto &row : classRows) {
        if (row.classMetaOnly && meta)
            continue;
        ZNYBCCClasses *category = [[[ZNYBCCClasses allocWithZone:zone] init] autorelease];
        [category setFilter:row.filter];
        [category setAllSubclasses:row.all];
        [categories addObject:category];
        if (!preferred && row.filter == 0 && !row.all)
            preferred = [category stringValue];
    }
    if (!meta) {
        for (BOOL all : {NO, YES}) {
            ZNYBCCInstances *category = [[[ZNYBCCInstances allocWithZone:zone] init] autorelease];
            [category setAllInstances:all];
            [categories addObject:category];
        }
    }
    ZNYBCCClasses *ancestors = [[[ZNYBCCClasses allocWithZone:zone] init] autorelease];
    [ancestors setFilter:3];
    [ancestors setAllSubclasses:YES];
    [categories addObject:ancestors];
    ZNYB_AddProtocolCategories(categories, _object);
    [categories addObject:[[[ZNYBCCReferences allocWithZone:zone] init] autorelease]];
    ZNYB_AddPropertyKeyCategories(categories, _object);
    return preferred;
}

- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    if (_realCell) {
        [_realCell populateArray:rows withSubcellsForCategory:category];
        return;
    }
    if ([self isCellValid] && !ZNId_Check(category))
        [category populateArray:rows withSubcellsForCell:self];
}

- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    if (![self isCellValid] || ZNId_Check(category))
        return nil;
    if (_realCell)
        return [_realCell populateArray:names withInspectorClassNamesForCategory:category];
    NSString *preferred = nil;
    if (overrides(_object, @selector(ybPopulateArray:withInspectorClassNamesForCategory:)))
        preferred = [_object ybPopulateArray:names withInspectorClassNamesForCategory:category];
    NSMutableArray *candidates =
        [NSMutableArray arrayWithObjects:@"ZNYBObjectInspector", @"ZNYBObjectXInspector", nil];
    if (implements(_object, @selector(description)))
        [candidates addObject:@"ZNYBObjectDescriptionInspector"];
    [candidates addObject:@"ZNYBObjectUnparseInspector"];
    [candidates addObject:@"ZNYBHeaderInspector"];
    [candidates addObject:@"ZNYBDocumentationInspector"];
    if (_customInfo)
        [candidates addObject:@"ZNYBCustomInfoInspector"];
    for (NSUInteger i = 0; i < [candidates count]; i++)
        if (![names containsObject:[candidates objectAtIndex:i]])
            [names addObject:[candidates objectAtIndex:i]];
    return preferred;
}

- (id)copyWithZone:(NSZone *)zone {
    if (![self isCellValid])
        return nil;
    ZNYBCell *copy = [super copyWithZone:zone];
    copy->_object = nil;
    copy->_realCell = nil;
    copy->_customInfo = [_customInfo retain];
    copy->_cflags &= ~kRetained;
    [copy setObject:_object];
    [copy setBrowser:_browser];
    [copy setState:0];
    if (_realCell)
        [copy _setRealCell:[[_realCell copyWithZone:zone] autorelease]];
    return copy;
}

+ (id)newCopyOf:(ZNYBCell *)cell {
    if (![cell isKindOfClass:[ZNYBCell class]]) {
        ZNAssert(0);
        return nil;
    }
    if (![cell isCellValid])
        return nil;
    ZNYBCell *copy = [[[self allocWithZone:[cell zone]] init] autorelease];
    [copy setObject:[cell object]];
    [copy setBrowser:[cell browser]];
    if (ZNYBCell *real = [cell _realCell])
        [copy _setRealCell:[[real class] newCopyOf:real]];
    return copy;
}

- (NSString *)description {
    NSMutableString *text = [NSMutableString
        stringWithFormat:@"[%@: objectName: %@", [super description], [self objectName]];
    if (_realCell)
        [text appendFormat:@"+%@", [_realCell description]];
    [text appendString:@"]"];
    return text;
}

- (void)dealloc {
    if ((_cflags & kRetained) && !ZNId_Check(_object))
        [_object release];
    [_realCell release];
    [_customInfo release];
    [super dealloc];
}

@end

@implementation ZNYBCNil
- (NSString *)getCellName {
    return @"nil";
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"nil"];
}
- (NSString *)dragData {
    return @"nil";
}
- (id)dragDataForEvent:(NSEvent *)event {
    (void)event;
    return [self dragData];
}
- (BOOL)isCellValid {
    return YES;
}
- (BOOL)canBeRootCell {
    return NO;
}
- (id)copyNewRoot {
    return nil;
}
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self setLeaf:YES];
    [self setLoaded:YES];
    return YES;
}
- (void)_preload {
    [self setObject:nil];
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    (void)categories;
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    (void)rows;
    (void)category;
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
@end

@implementation ZNYBCIllegalId
- (NSString *)getCellName {
    return [self stringValue];
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"bad"];
}
- (NSString *)dragData {
    return [self getCellName];
}
- (void)_preload {
}
@end

@implementation ZNYBCUnknownId
- (NSString *)getCellName {
    return [self objectName];
}
- (NSImage *)getCellImage {
    return [ZNKelBrowser getImageNamed:@"unknown"];
}
- (NSString *)dragData {
    return [self getCellName];
}
@end

@implementation ZNYBCIllegal
- (void)setDescription:(NSString *)text {
    [text retain];
    [_description release];
    _description = text;
}
- (BOOL)isCellValid {
    return YES;
}
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self setLeaf:YES];
    [self setLoaded:YES];
    [self setEnabled:NO];
    return YES;
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    (void)categories;
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    (void)rows;
    (void)category;
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
- (void)dealloc {
    [_description release];
    [super dealloc];
}
@end

@implementation ZNYBCLabel
// A grey band between two dark lines; the title as a plain cell draws it,
// without the browser cell's background and arrow.
- (void)drawInteriorWithFrame:(NSRect)frame inView:(NSView *)view {
    [[NSColor colorWithCalibratedWhite:(NSLightGray + NSWhite) / 2 alpha:1] set];
    NSRectFill(frame);
    using Draw = void (*)(id, SEL, NSRect, NSView *);
    IMP plain = class_getMethodImplementation([NSCell class], _cmd);
    reinterpret_cast<Draw>(reinterpret_cast<void (*)(void)>(plain))(self, _cmd, frame, view);
    [[NSColor darkGrayColor] set];
    NSRectFill(NSMakeRect(NSMinX(frame), NSMinY(frame), NSWidth(frame), 1));
    NSRectFill(NSMakeRect(NSMinX(frame), NSMaxY(frame) - 1, NSWidth(frame), 1));
}
- (BOOL)isFilterable {
    return NO;
}
- (BOOL)isCellValid {
    return YES;
}
- (NSString *)getCellName {
    return [self stringValue];
}
- (NSString *)dragData {
    return [self stringValue];
}
- (BOOL)canBeRootCell {
    return NO;
}
- (id)copyNewRoot {
    return nil;
}
- (BOOL)loadCellAtRow:(int)row inColumn:(int)column {
    (void)row;
    (void)column;
    [self setLeaf:YES];
    [self setLoaded:YES];
    [self setEnabled:NO];
    return YES;
}
- (NSString *)populateArrayWithSubcellCategories:(NSMutableArray *)categories {
    (void)categories;
    return nil;
}
- (void)populateArray:(NSMutableArray *)rows withSubcellsForCategory:(id)category {
    (void)rows;
    (void)category;
}
- (NSString *)populateArray:(NSMutableArray *)names
    withInspectorClassNamesForCategory:(id)category {
    (void)names;
    (void)category;
    return nil;
}
@end
