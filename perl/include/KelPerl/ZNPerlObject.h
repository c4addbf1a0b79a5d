// ZNPerlObject: a blessed Perl hash seen from Objective-C.  Its keys are
// instance variables, its package's subs its methods (an Objective-C
// message it does not implement calls the sub of the selector's underscore
// form, setTitle:forState: as setTitle_forState_, else of its camel form,
// setTitleForState), its package's variables class variables.  Every call
// runs in the hash's interpreter; once that interpreter is gone the methods
// raise, and from a thread that runs no Perl they raise "no current Perl
// interpreter".
#import <KelPerl/ZNPerlSV.h>

@class NSArray, NSDictionary, NSMutableArray, NSString;

@interface ZNPerlObject : ZNPerlSV {
    unsigned int _pflags;  // the flag word (bits as for class records)
    NSMutableArray *_rrr;  // objects that values stored with retaining keep alive
    void *_preserved;      // reserved
    unsigned long _thread; // the thread that made it, which runs its interpreter
}
+ (void)setTraceGet:(BOOL)flag;
+ (void)setTraceSet:(BOOL)flag;
+ (void)setTraceInvoke:(BOOL)flag;
+ (void)setTraceAll:(BOOL)flag;

- (id)initInInterp:(id)interp stashName:(NSString *)name pflags:(unsigned int)flags;
- (id)initInInterp:(id)interp stashName:(NSString *)name magic:(BOOL)magic;
// Wraps an existing reference to a blessed hash (struct sv *).
- (id)initForRVHV:(struct sv *)reference magic:(BOOL)magic;
- (void)_initMagicEtAl:(BOOL)magic;

- (void)setCounterpartObject:(id)object;
- (id)counterpartObject;
- (void)_makeIVar:(const char *)name readOnly:(BOOL)flag;

- (void)setTraceGet:(BOOL)flag;
- (void)setTraceSet:(BOOL)flag;
- (void)setTraceInvoke:(BOOL)flag;
- (void)setTraceAll:(BOOL)flag;
- (void)setRawGet:(BOOL)flag;
- (void)setRawSet:(BOOL)flag;
- (BOOL)_obj2plForward;
- (void)_setObj2plForward:(BOOL)flag;
- (BOOL)_pl2objForward;
- (void)_setPl2objForward:(BOOL)flag;
- (unsigned int)_pflags;
- (BOOL)_isMagic;
- (int)_getBoolValueFor:(id)value;
- (void)setPropertiesFromDictionary:(NSDictionary *)properties;
- (void)_retainSV:(struct sv *)value;
- (void)_releaseSV:(struct sv *)value;

- (const char *)stashNameCString;
- (NSString *)stashName;
- (id)perlClass;

// Instance variables: the hash's keys ("selfObject" never listed).
- (NSArray *)allIVars;
- (NSDictionary *)allIVarValues;
- (BOOL)isIVar:(const char *)name;
- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw retain:(BOOL)retain;
- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw;
- (void)setIVar:(const char *)name toValue:(id)value;
- (id)getIVarValue:(const char *)name raw:(BOOL)raw;
- (id)getIVarValue:(const char *)name;

// Package variables: a sigil ('$' when none) and a plain name.
- (void)setCVar:(const char *)name toValue:(id)value raw:(BOOL)raw;
- (void)setCVar:(const char *)name toValue:(id)value;
- (id)getCVarValue:(const char *)name raw:(BOOL)raw;
- (id)getCVarValue:(const char *)name;
- (NSArray *)allCVars;
- (BOOL)isCVar:(const char *)name;
- (NSArray *)allSubs;
+ (void)setCVar:(const char *)name toValue:(id)value raw:(BOOL)raw inStashName:(NSString *)stash;
+ (id)getCVarValue:(const char *)name raw:(BOOL)raw inStashName:(NSString *)stash;
+ (NSArray *)allCVarsInStashName:(NSString *)stash;
+ (BOOL)isCVar:(const char *)name inStashName:(NSString *)stash;
+ (NSArray *)allSubsInStashName:(NSString *)stash;

// Methods: Perl's look-up (an instance method is never AUTOLOAD's).
- (BOOL)isInstanceMethod:(const char *)name;
- (BOOL)respondsToPerlMethod:(const char *)name;
- (BOOL)isClassMethod:(const char *)name;
// Calls under eval; a die, a missing method or several values in scalar
// context raise "Perl Error", an exit "KelPerlExit".
- (id)invokeMethod:(const char *)name
          withArgs:(NSArray *)args
       classMethod:(BOOL)classMethod
       listContext:(BOOL)list;
- (id)invokeMethod:(const char *)name withArgs:(NSArray *)args listContext:(BOOL)list;
+ (id)_invokeMethod:(const char *)name
           withArgs:(NSArray *)args
              flags:(unsigned int)flags
        inStashName:(NSString *)stash;
+ (id)invokeMethod:(const char *)name
          withArgs:(NSArray *)args
       listContext:(BOOL)list
       inStashName:(NSString *)stash;
@end

@interface NSObject (ZNKelPerlStuff)
// The object's Perl counterpart (a class's: its class record), or nil.
- (id)_perlObject;
- (void)_setPerlObject:(id)counterpart;
@end

ZN_BEGIN_DECLS
// The object-to-counterpart table and the allocation observers, once.
void KelPerl_Category2Init(void);
id KelPerl_POGetObject(id object);
// Stores (retained) or with nil removes the object's counterpart.
void KelPerl_POSetObject(id object, id counterpart);
// Calls the method of the blessed hash (or of the package without one).
id KelPerlPriv_POInvokeMethod(struct sv *reference, const char *package, const char *name,
                              int count, const id *args, unsigned int flags);
ZN_END_DECLS
