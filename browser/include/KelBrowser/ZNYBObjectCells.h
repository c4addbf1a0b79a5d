// Cells and categories that look inside an object: its variables, its
// methods, selectors and protocols, and the contents of collections.
#pragma once

#import <KelBrowser/KelBrowser.h>
#import <KelBrowser/ZNYBSymbols.h>

// ---- Variables ----

@interface ZNYBCVar : ZNYBCell {
    NSString *ivarName;
    NSString *ivarType;
}
- (NSString *)varName;
- (void)setVarName:(NSString *)name;
- (NSString *)varType;
- (void)setVarType:(NSString *)type;
@end
// One instance-variable declaration of a class.
@interface ZNYBCInstanceVar : ZNYBCVar
@end
// The value of a non-object instance variable.
@interface ZNYBCNonIdVar : ZNYBCVar
@end
// The value of an object instance variable, shown through the value's own cell.
@interface ZNYBCIdVar : ZNYBCVar
@end
// The value of one extra variable.
@interface ZNYBCXVar : ZNYBCVar
@end

@interface ZNYBCCInstanceVars : ZNYBCCategory
@end
@interface ZNYBCCVars : ZNYBCCategory
@end

// ---- Methods, selectors and protocols ----

@interface ZNYBCCMethods : ZNYBCCategory {
    int methodType; // 1 instance methods, 2 class methods, else methods
}
- (void)setMethodType:(int)type;
- (int)methodType;
- (id)_subcellForObject:(id)object
                  class:(Class)cls
                  exIdx:(int)index
                 method:(SEL)selector
                forCell:(ZNYBCell *)parent;
@end

@interface ZNYBCMethod : ZNYBCLeaf {
    NSString *methodName;
    Class methodClass;
    int exIdx; // the method list's position in the runtime's order
}
- (NSString *)methodName;
- (void)setMethodName:(NSString *)name;
- (Class)methodClass;
- (void)setMethodClass:(Class)cls;
- (int)exIdx;
- (void)setExIdx:(int)index;
@end

@interface ZNYBCCObjectProtocols : ZNYBCCategory
@end
@interface ZNYBCCImplementors : ZNYBCCategory
@end
@interface ZNYBCCSelectors : ZNYBCCategory
@end

@interface ZNYBCSelector : ZNYBCell {
    SEL _selector;
}
- (void)setSelector:(SEL)selector;
- (SEL)selector;
@end

// ---- Container contents ----

@interface ZNYBCCListContents : ZNYBCCategory
@end
@interface ZNYBCCNSArrayContents : ZNYBCCategory
@end
@interface ZNYBCCNSDictionaryContents : ZNYBCCategory
@end
// A category showing what one method of the object answers.
@interface ZNYBCCClassPropertyKeyMethod : ZNYBCCategory {
    NSString *key;
    SEL selector;
}
- (void)setKey:(NSString *)key;
- (void)setSelector:(SEL)selector;
@end

@interface NSString (ZNYBName)
- (NSString *)ybGetName;
@end

ZN_EXPORT void ZNYB_PopulateArrayWithSubcellsForArrayInBrowser(NSMutableArray *rows, NSArray *array,
                                                               ZNKelBrowser *browser);
ZN_EXPORT void ZNYB_PopulateArrayWithSubcellsForDictionaryInBrowser(NSMutableArray *rows,
                                                                    NSDictionary *dictionary,
                                                                    ZNKelBrowser *browser,
                                                                    BOOL keysOnly, BOOL sorted);

// The categories the base cell offers for what an object holds, in the
// base cell's order: variables and methods first, then (after the class
// categories) implementors and protocols, and last the property keys.
ZN_EXPORT void ZNYB_AddVariableAndMethodCategories(NSMutableArray *categories, id object);
ZN_EXPORT NSString *ZNYB_AddProtocolCategories(NSMutableArray *categories, id object);
ZN_EXPORT void ZNYB_AddPropertyKeyCategories(NSMutableArray *categories, id object);

// ---- Inspectors ----

// +[ZNKelBrowser getDefaultInterp] (KelBrowser.h) gives the interpreter whose
// value class shows and parses values.
