// ZNPerlClass: a Perl package's record.  Every method works in the
// interpreter that holds the package.
#import <KelPerl/ZNPerlClass.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNKelPerlInterp.h>
#import <KelPerl/ZNPerlObject.h>

#include "interp/KelPerlEmbed.h"
#include "objects/KelPerlPFlags.h"
#include "define/KelPerlPackage.h"
#include "objects/KelPerlSVRefs.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

@interface ZNPerlSV (KelPerlClassPrivate)
- (void *)_liveInterp;
@end

namespace {

enum : unsigned int {
    kMagic = KelPerlPF_Magic,
    kRawSet = KelPerlPF_RawSet,
    kRawGet = KelPerlPF_RawGet,
    kNoObj2plForward = KelPerlPF_NoObj2plForward,
    kNoPl2objForward = KelPerlPF_NoPl2objForward,
};

std::mutex sRegistryLock;
NSMutableDictionary *sRegistry;

ZNPerlClass *registered(NSString *name) {
    std::lock_guard<std::mutex> hold(sRegistryLock);
    return name ? [sRegistry objectForKey:name] : nil;
}

void addName(void *context, const char *name) {
    [static_cast<NSMutableArray *>(context) addObject:[NSString stringWithUTF8String:name]];
}

char splitName(const char *name, const char **plain) {
    return KelPerlPF_SplitCVarName(name, plain);
}

void raiseError(ZNDStr *err) {
    NSString *reason = [NSString stringWithUTF8String:ZNDStr_String(err) ? ZNDStr_String(err) : ""];
    ZNDStr_Clear(err);
    [NSException raise:@"KelPerl Error" format:@"%@", reason];
}

} // namespace

@implementation ZNPerlClass

+ (id)perlClassForStashName:(NSString *)name {
    return registered(name);
}

- (id)initInInterp:(id)interp stashName:(NSString *)name {
    (void)interp;
    if (![name isKindOfClass:[NSString class]] || ![name length]) {
        [self release];
        [NSException raise:@"KelPerl Error" format:@"illegal package name"];
    }
    ZNPerlClass *record = registered(name);
    if (record) {
        [self autorelease];
        self = [record retain];
    } else {
        void *interp = nullptr;
        id failure = ZNGuard([&] { interp = KelPerlSV_ValueInterp(); });
        if (failure) {
            [self release];
            [failure raise];
        }
        KelPerlInInterp in(interp);
        void *stash = KelPerlPackage_NewStashRef([name UTF8String]);
        self = [self initWithPerlSValue:static_cast<struct sv *>(stash)];
        KelPerlSV_Dec(stash);
        if (!self)
            return nil;
        std::lock_guard<std::mutex> hold(sRegistryLock);
        if (!sRegistry)
            sRegistry = [[NSMutableDictionary alloc] init];
        // Another thread's record for the package may have come first.
        if (ZNPerlClass *first = [sRegistry objectForKey:name]) {
            [self autorelease];
            self = [first retain];
        } else {
            [sRegistry setObject:self forKey:name];
        }
    }
    self->_pflags |= kMagic;
    id flags = [self getIVarValue:"%FLAGS" raw:NO];
    if ([flags isKindOfClass:[NSDictionary class]])
        [self setPropertiesFromDictionary:flags];
    id ivars = [self getIVarValue:"@IVARS" raw:NO];
    id methods = [self getIVarValue:"@METHODS" raw:NO];
    [self->_ivars autorelease];
    self->_ivars = [ivars isKindOfClass:[NSArray class]] ? [ivars retain] : nil;
    [self->_methods autorelease];
    self->_methods = [methods isKindOfClass:[NSArray class]] ? [methods retain] : nil;
    return self;
}

- (int)_getBoolValueFor:(id)value {
    return KelPerlPF_Truth(value);
}

- (void)setPropertiesFromDictionary:(NSDictionary *)properties {
    _pflags = KelPerlPF_Apply(_pflags, properties);
}

- (NSArray *)methodList {
    return _methods;
}

- (NSArray *)ivarList {
    return _ivars;
}

- (const char *)stashNameCString {
    KelPerlInInterp in([self _liveInterp]);
    const char *name = KelPerlPackage_NameOfStashRef(_sv);
    return name ? name : "(NULL stash)???";
}

- (NSString *)stashName {
    return [NSString stringWithUTF8String:[self stashNameCString]];
}

- (BOOL)_obj2plForward {
    return !(_pflags & kNoObj2plForward);
}

- (void)_setObj2plForward:(BOOL)flag {
    _pflags = flag ? _pflags & ~kNoObj2plForward : _pflags | kNoObj2plForward;
}

- (BOOL)_pl2objForward {
    return !(_pflags & kNoPl2objForward);
}

- (void)_setPl2objForward:(BOOL)flag {
    _pflags = flag ? _pflags & ~kNoPl2objForward : _pflags | kNoPl2objForward;
}

- (unsigned int)_pflags {
    return _pflags;
}

- (void)setCounterpartObject:(Class)aClass {
    if (!aClass || [aClass class] != aClass) {
        ZNLogFunction("internal check: a class record binds a class");
        return;
    }
    if (_clazz)
        return;
    _clazz = aClass;
    // Instances of the class get counterparts from now on.
    KelPerl_Category2Init();
    KelPerl_POSetObject(aClass, self);
}

- (Class)counterpartObject {
    return _clazz;
}

- (BOOL)respondsToPerlMethod:(const char *)name {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlPackage_HasMethod(KelPerlPackage_NameOfStashRef(_sv), name) != 0;
}

- (NSArray *)allIVars {
    KelPerlInInterp in([self _liveInterp]);
    NSMutableArray *names = [NSMutableArray array];
    KelPerlPackage_Vars(KelPerlPackage_NameOfStashRef(_sv), addName, names);
    return names;
}

- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw {
    const char *plain = nullptr;
    char sigil = splitName(name, &plain);
    if (sigil == '&')
        return;
    KelPerlInInterp in([self _liveInterp]);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (KelPerlPackage_Set(KelPerlPackage_NameOfStashRef(_sv), sigil, plain, value,
                           raw && sigil == '$', &err))
        raiseError(&err);
    ZNDStr_Clear(&err);
}

- (void)setIVar:(const char *)name toValue:(id)value {
    [self setIVar:name toValue:value raw:(_pflags & kRawSet) != 0];
}

- (id)getIVarValue:(const char *)name raw:(BOOL)raw {
    const char *plain = nullptr;
    char sigil = splitName(name, &plain);
    if (sigil == '&')
        return nil;
    KelPerlInInterp in([self _liveInterp]);
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    id value = KelPerlPackage_Get(KelPerlPackage_NameOfStashRef(_sv), sigil, plain,
                                  raw && sigil == '$', &err, &failed);
    if (failed)
        raiseError(&err);
    ZNDStr_Clear(&err);
    return value;
}

- (id)getIVarValue:(const char *)name {
    return [self getIVarValue:name raw:(_pflags & kRawGet) != 0];
}

@end
