// ZNPerlClass: the record of a Perl package that stands behind an
// Objective-C class.  One record per package name, kept for the process;
// its value is a reference to the package's symbol table.
#import <KelPerl/ZNPerlSV.h>

@interface ZNPerlClass : ZNPerlSV {
    unsigned int _pflags; // the flag word counterparts of instances take
    Class _clazz;
    NSArray *_ivars;   // @IVARS, or nil
    NSArray *_methods; // @METHODS, or nil
}
+ (id)perlClassForStashName:(NSString *)name;
// The package's record (an existing one re-reads %FLAGS, @IVARS, @METHODS).
- (id)initInInterp:(id)interp stashName:(NSString *)name;
// 1 or 0 for a value's truth; 2 for nil.
- (int)_getBoolValueFor:(id)value;
- (void)setPropertiesFromDictionary:(NSDictionary *)properties;
- (NSArray *)methodList;
- (NSArray *)ivarList;
- (const char *)stashNameCString;
- (NSString *)stashName;
- (BOOL)_obj2plForward;
- (void)_setObj2plForward:(BOOL)flag;
- (BOOL)_pl2objForward;
- (void)_setPl2objForward:(BOOL)flag;
- (unsigned int)_pflags;
- (void)setCounterpartObject:(Class)aClass;
- (Class)counterpartObject;
- (BOOL)respondsToPerlMethod:(const char *)name;
// Package variables: names with a sigil ('$' when none).
- (NSArray *)allIVars;
- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw;
- (void)setIVar:(const char *)name toValue:(id)value;
- (id)getIVarValue:(const char *)name raw:(BOOL)raw;
- (id)getIVarValue:(const char *)name;
@end
