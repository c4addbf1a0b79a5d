// ZNPerlObject: a blessed Perl hash as an object, its flag word, its
// instance and package variables and calls of its methods.
#import <KelPerl/ZNPerlObject.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNKelPerlInterp.h>
#import <KelPerl/ZNPerlClass.h>

#include "dispatch/KelPerlDispatchObjC.h"
#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlObject.h"
#include "objects/KelPerlPFlags.h"
#include "define/KelPerlPackage.h"
#include "objects/KelPerlSVRefs.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNNil.h>
#include <KelPerl/KelPerl.h>

#include <pthread.h>

#include <cstdio>
#include <vector>

@interface ZNPerlSV (KelPerlObjectPrivate)
- (void *)_liveInterp;
@end

namespace {

// The class-wide trace defaults.
unsigned int sTraceDefaults;

const unsigned int kTraceBits = KelPerlPF_TraceGet | KelPerlPF_TraceSet | KelPerlPF_TraceInvoke;

void setBit(unsigned int &flags, unsigned int bit, BOOL on) {
    flags = on ? flags | bit : flags & ~bit;
}

NSString *text(ZNDStr *err) {
    const char *s = ZNDStr_String(err);
    return [NSString stringWithUTF8String:s ? s : ""];
}

void addName(void *context, const char *name) {
    [static_cast<NSMutableArray *>(context) addObject:[NSString stringWithUTF8String:name]];
}

// The interpreter a package's calls run in: the running one, else the default's.
void *packageInterp() {
    void *running = KelPerlSV_RunningInterp();
    if (running && KelPerlSV_InterpIsLive(running))
        return running;
    void *fallback = [[ZNKelPerlInterp getDefaultInterp] perlInterpreter];
    if (!fallback || !KelPerlSV_InterpIsLive(fallback))
        KelPerlObjC_RaiseInterpError("no current Perl interpreter");
    return fallback;
}

[[noreturn]] void raiseFailure(ZNDStr *err, int exitStatus) {
    if (exitStatus >= 0) {
        ZNDStr_Clear(err);
        [KelPerlObjC_NewExitException(exitStatus) raise];
    }
    NSString *reason = text(err);
    ZNDStr_Clear(err);
    [NSException raise:@"Perl Error" format:@"%@", reason];
    __builtin_unreachable();
}

void traceLine(const char *format, ...) __attribute__((format(printf, 1, 2)));
void traceLine(const char *format, ...) {
    KelPerlObject_TraceIndent();
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

const char *descriptionOf(id object) {
    if (!object)
        return "*NULL*";
    size_t length = 0;
    return KelPerlObjC_DescriptionUTF8(object, &length);
}

id packageVar(const char *package, const char *name, BOOL raw, BOOL missingIsNil) {
    const char *plain = nullptr;
    char sigil = KelPerlPF_SplitCVarName(name, &plain);
    if (sigil == '&' || (missingIsNil && !KelPerlPackage_Exists(package)))
        return nil;
    if (raw && sigil != '$')
        ZNLogFunction("internal check: raw read of %c%s::%s", sigil, package, plain);
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    id value = KelPerlPackage_Get(package, sigil, plain, raw && sigil == '$', &err, &failed);
    if (failed) {
        NSString *reason = text(&err);
        ZNDStr_Clear(&err);
        [NSException raise:@"KelPerl Error" format:@"%@", reason];
    }
    ZNDStr_Clear(&err);
    return value;
}

void setPackageVar(const char *package, const char *name, id value, BOOL raw) {
    const char *plain = nullptr;
    char sigil = KelPerlPF_SplitCVarName(name, &plain);
    if (sigil == '&')
        return;
    if (raw && sigil != '$')
        ZNLogFunction("internal check: raw store of %c%s::%s", sigil, package, plain);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (KelPerlPackage_Set(package, sigil, plain, value, raw && sigil == '$', &err)) {
        NSString *reason = text(&err);
        ZNDStr_Clear(&err);
        [NSException raise:@"KelPerl Error" format:@"%@", reason];
    }
    ZNDStr_Clear(&err);
}

bool isCVar(const char *package, const char *name) {
    const char *plain = nullptr;
    char sigil = KelPerlPF_SplitCVarName(name, &plain);
    if (!KelPerlPackage_Exists(package))
        return false;
    NSMutableArray *names = [NSMutableArray array];
    KelPerlPackage_Vars(package, addName, names);
    return [names containsObject:[NSString stringWithFormat:@"%c%s", sigil, plain]];
}

} // namespace

id KelPerlPriv_POInvokeMethod(struct sv *reference, const char *package, const char *name,
                              int count, const id *args, unsigned int flags) {
    ZNDStr err;
    ZNDStr_Init(&err);
    id result = nil;
    int exitStatus = -1;
    if (KelPerlObject_Invoke(reference, package, name, count, args, flags, &result, &err,
                             &exitStatus))
        raiseFailure(&err, exitStatus);
    ZNDStr_Clear(&err);
    return result;
}

id KelPerlObject_Wrap(void *ref) {
    return [[[ZNPerlObject alloc] initForRVHV:static_cast<struct sv *>(ref) magic:NO] autorelease];
}

namespace {

id invoke(struct sv *reference, const char *package, const char *name, NSArray *args,
          unsigned int flags) {
    NSUInteger count = [args count];
    std::vector<id> objects(count ? count : 1);
    [args getObjects:objects.data()];
    return KelPerlPriv_POInvokeMethod(reference, package, name, static_cast<int>(count),
                                      objects.data(), flags);
}

} // namespace

@implementation ZNPerlObject

+ (void)initialize {
    if (self == [ZNPerlObject class] && [self superclass] != [ZNPerlSV class])
        ZNLogFunction("internal check: ZNPerlObject is a ZNPerlSV");
}

+ (void)setTraceGet:(BOOL)flag {
    setBit(sTraceDefaults, KelPerlPF_TraceGet, flag);
}
+ (void)setTraceSet:(BOOL)flag {
    setBit(sTraceDefaults, KelPerlPF_TraceSet, flag);
}
+ (void)setTraceInvoke:(BOOL)flag {
    setBit(sTraceDefaults, KelPerlPF_TraceInvoke, flag);
}
+ (void)setTraceAll:(BOOL)flag {
    setBit(sTraceDefaults, kTraceBits, flag);
}

// The interpreter of the hash, usable from this thread; raises otherwise.
- (void *)_callInterp {
    void *interp = [self _liveInterp];
    if (!KelPerlSV_RunningInterp() && !pthread_equal(pthread_self(), (pthread_t)_thread))
        KelPerlObjC_RaiseInterpError("no current Perl interpreter");
    return interp;
}

- (id)initInInterp:(id)interp stashName:(NSString *)name pflags:(unsigned int)flags {
    (void)interp;
    void *perl = nullptr;
    ZNDStr err;
    ZNDStr_Init(&err);
    void *ref = nullptr;
    id raised = ZNGuard([&] {
        perl = packageInterp();
        KelPerlInInterp in(perl);
        ref = KelPerlObject_NewBlessedHash([name UTF8String], &err);
    });
    if (raised || !ref) {
        [self release];
        if (raised)
            [raised raise];
        NSString *reason = text(&err);
        ZNDStr_Clear(&err);
        [NSException raise:@"KelPerl Error" format:@"%@", reason];
    }
    ZNDStr_Clear(&err);
    KelPerlInInterp in(perl);
    self = [self initWithPerlSValue:static_cast<struct sv *>(ref)];
    KelPerlSV_Dec(ref);
    if (self) {
        _pflags = flags;
        _thread = (unsigned long)pthread_self();
        [self _initMagicEtAl:(flags & KelPerlPF_Magic) != 0];
    }
    return self;
}

- (id)initInInterp:(id)interp stashName:(NSString *)name magic:(BOOL)magic {
    return [self initInInterp:interp stashName:name pflags:(magic ? 0x1u : 0u) | sTraceDefaults];
}

- (id)initForRVHV:(struct sv *)reference magic:(BOOL)magic {
    self = [self initWithPerlSValue:reference];
    if (self) {
        _thread = (unsigned long)pthread_self();
        [self _initMagicEtAl:magic];
    }
    return self;
}

- (void)_initMagicEtAl:(BOOL)magic {
    KelPerlInInterp in([self _liveInterp]);
    if (magic) {
        KelPerlObject_Tie(_sv);
        _pflags |= KelPerlPF_Magic;
    } else if (KelPerlObject_IsTied(_sv)) {
        _pflags |= KelPerlPF_Magic;
    }
}

- (void)dealloc {
    [_rrr release];
    [super dealloc];
}

/* ---- Flags ---- */

- (void)setTraceGet:(BOOL)flag {
    setBit(_pflags, KelPerlPF_TraceGet, flag);
}
- (void)setTraceSet:(BOOL)flag {
    setBit(_pflags, KelPerlPF_TraceSet, flag);
}
- (void)setTraceInvoke:(BOOL)flag {
    setBit(_pflags, KelPerlPF_TraceInvoke, flag);
}
- (void)setTraceAll:(BOOL)flag {
    setBit(_pflags, kTraceBits, flag);
}
- (void)setRawGet:(BOOL)flag {
    setBit(_pflags, KelPerlPF_RawGet, flag);
}
- (void)setRawSet:(BOOL)flag {
    setBit(_pflags, KelPerlPF_RawSet, flag);
}
- (BOOL)_obj2plForward {
    return !(_pflags & KelPerlPF_NoObj2plForward);
}
- (void)_setObj2plForward:(BOOL)flag {
    setBit(_pflags, KelPerlPF_NoObj2plForward, !flag);
}
- (BOOL)_pl2objForward {
    return !(_pflags & KelPerlPF_NoPl2objForward);
}
- (void)_setPl2objForward:(BOOL)flag {
    setBit(_pflags, KelPerlPF_NoPl2objForward, !flag);
}
- (unsigned int)_pflags {
    return _pflags;
}
- (BOOL)_isMagic {
    return (_pflags & KelPerlPF_Magic) != 0;
}
- (int)_getBoolValueFor:(id)value {
    return KelPerlPF_Truth(value);
}
- (void)setPropertiesFromDictionary:(NSDictionary *)properties {
    _pflags = KelPerlPF_Apply(_pflags, properties);
}

- (void)_retainSV:(struct sv *)value {
    int failed = 0;
    id object = value ? KelPerl_UnwrapId(value, nullptr, &failed) : nil;
    if (failed || !object || !KelPerlObjC_IsRetainedKind(object))
        return;
    if (!_rrr)
        _rrr = [[NSMutableArray alloc] init];
    [_rrr addObject:object];
}

- (void)_releaseSV:(struct sv *)value {
    int failed = 0;
    id object = value ? KelPerl_UnwrapId(value, nullptr, &failed) : nil;
    if (failed || !object || !_rrr)
        return;
    NSUInteger index = [_rrr indexOfObjectIdenticalTo:object];
    if (index != NSNotFound) {
        [[object retain] autorelease];
        [_rrr removeObjectAtIndex:index];
    }
}

/* ---- Package ---- */

- (const char *)stashNameCString {
    if (!_sv)
        return "(NULL hv)???";
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlObject_StashName(_sv, "(NULL stash)???");
}

- (NSString *)stashName {
    return [NSString stringWithUTF8String:[self stashNameCString]];
}

- (id)perlClass {
    return [ZNPerlClass perlClassForStashName:[self stashName]];
}

- (NSString *)description {
    NSString *package = [self stashName];
    if (_pflags & KelPerlPF_Verbose)
        return [NSString
            stringWithFormat:@"<%@: %@: %@>", [self class], package, [self allIVarValues]];
    return [NSString stringWithFormat:@"<%@: %@>", [self class], package];
}

/* ---- The counterpart's object ---- */

- (void)setCounterpartObject:(id)object {
    KelPerlInInterp in([self _callInterp]);
    if (object)
        ZNId_RegisterRaw(object, nullptr);
    KelPerlObject_SetSelf(_sv, object);
}

- (id)counterpartObject {
    KelPerlInInterp in([self _callInterp]);
    return KelPerlObject_Self(_sv);
}

- (void)_makeIVar:(const char *)name readOnly:(BOOL)flag {
    KelPerlInInterp in([self _callInterp]);
    KelPerlObject_SetReadOnly(_sv, name, flag);
}

/* ---- Instance variables ---- */

- (NSArray *)allIVars {
    KelPerlInInterp in([self _callInterp]);
    return KelPerlObject_Keys(_sv);
}

- (NSDictionary *)allIVarValues {
    NSMutableDictionary *values = [NSMutableDictionary dictionary];
    NSArray *names = [self allIVars];
    for (NSUInteger k = 0; k < [names count]; k++) {
        NSString *name = [names objectAtIndex:k];
        if (id value = [self getIVarValue:[name UTF8String] raw:YES])
            [values setObject:value forKey:name];
    }
    return values;
}

- (BOOL)isIVar:(const char *)name {
    KelPerlInInterp in([self _callInterp]);
    return KelPerlObject_Exists(_sv, name) != 0;
}

- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw retain:(BOOL)retain {
    KelPerlInInterp in([self _callInterp]);
    if (_pflags & KelPerlPF_TraceSet)
        traceLine("%s->{%s} <<%s %s\n", KelPerlObject_StashName(_sv, "Stash??"),
                  name ? name : "Key??", raw ? "--" : "==", descriptionOf(value));
    if (!name || !KelPerlObject_IsHashRef(_sv))
        return;
    ZNDStr err;
    ZNDStr_Init(&err);
    struct sv *made = nullptr;
    if (raw) {
        made = static_cast<struct sv *>(KelPerlEmbed_NewString(""));
        if (!KelPerl_SetSVFromId(made, value, &err)) {
            KelPerlSV_Dec(made);
            made = nullptr;
        }
    } else {
        made = KelPerl_NewConvertedSV(value, &err);
    }
    if (!made) {
        NSString *reason = text(&err);
        ZNDStr_Clear(&err);
        [NSException raise:ZNTypeConversionException format:@"%@", reason];
    }
    ZNDStr_Clear(&err);
    bool tied = KelPerlObject_IsTied(_sv);
    if (retain && !tied) {
        [self _releaseSV:static_cast<struct sv *>(KelPerlObject_Fetch(_sv, name))];
        [self _retainSV:made];
    }
    if (KelPerlObject_Store(_sv, name, made, retain))
        [NSException raise:@"KelPerl Error" format:@"cannot store %s", name];
}

- (void)setIVar:(const char *)name toValue:(id)value raw:(BOOL)raw {
    [self setIVar:name toValue:value raw:raw retain:YES];
}

- (void)setIVar:(const char *)name toValue:(id)value {
    [self setIVar:name toValue:value raw:(_pflags & KelPerlPF_RawSet) != 0 retain:YES];
}

- (id)getIVarValue:(const char *)name raw:(BOOL)raw {
    KelPerlInInterp in([self _callInterp]);
    const bool trace = _pflags & KelPerlPF_TraceGet;
    if (trace)
        traceLine("%s->{%s} %s>> ", KelPerlObject_StashName(_sv, "Stash??"), name ? name : "Key??",
                  raw ? "--" : "==");
    void *value = name && KelPerlObject_IsHashRef(_sv) ? KelPerlObject_Fetch(_sv, name) : nullptr;
    if (!value) {
        if (trace)
            printf("nil\n"), fflush(stdout);
        return nil;
    }
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    id object = raw ? KelPerl_SVToIdOrWrap(static_cast<struct sv *>(value), &err, &failed)
                    : KelPerl_SVToId(static_cast<struct sv *>(value), &err, &failed);
    if (failed) {
        NSString *reason = text(&err);
        ZNDStr_Clear(&err);
        [NSException raise:ZNTypeConversionException format:@"%@", reason];
    }
    ZNDStr_Clear(&err);
    if (trace)
        printf("%s\n", object ? descriptionOf(object) : "nil"), fflush(stdout);
    return object;
}

- (id)getIVarValue:(const char *)name {
    return [self getIVarValue:name raw:(_pflags & KelPerlPF_RawGet) != 0];
}

/* ---- Package variables ---- */

- (void)setCVar:(const char *)name toValue:(id)value raw:(BOOL)raw {
    KelPerlInInterp in([self _callInterp]);
    setPackageVar(KelPerlObject_StashName(_sv, ""), name, value, raw);
}
- (void)setCVar:(const char *)name toValue:(id)value {
    [self setCVar:name toValue:value raw:(_pflags & KelPerlPF_RawSet) != 0];
}
- (id)getCVarValue:(const char *)name raw:(BOOL)raw {
    KelPerlInInterp in([self _callInterp]);
    return packageVar(KelPerlObject_StashName(_sv, ""), name, raw, NO);
}
- (id)getCVarValue:(const char *)name {
    return [self getCVarValue:name raw:(_pflags & KelPerlPF_RawGet) != 0];
}
- (NSArray *)allCVars {
    return [ZNPerlObject allCVarsInStashName:[self stashName]];
}
- (BOOL)isCVar:(const char *)name {
    return [ZNPerlObject isCVar:name inStashName:[self stashName]];
}
- (NSArray *)allSubs {
    return [ZNPerlObject allSubsInStashName:[self stashName]];
}

+ (void)setCVar:(const char *)name toValue:(id)value raw:(BOOL)raw inStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    if (KelPerlPackage_Exists([stash UTF8String]))
        setPackageVar([stash UTF8String], name, value, raw);
}
+ (id)getCVarValue:(const char *)name raw:(BOOL)raw inStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    return packageVar([stash UTF8String], name, raw, YES);
}
+ (NSArray *)allCVarsInStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    if (!KelPerlPackage_Exists([stash UTF8String]))
        return nil;
    NSMutableArray *names = [NSMutableArray array];
    KelPerlPackage_Vars([stash UTF8String], addName, names);
    return names;
}
+ (BOOL)isCVar:(const char *)name inStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    return isCVar([stash UTF8String], name);
}
+ (NSArray *)allSubsInStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    if (!KelPerlPackage_Exists([stash UTF8String]))
        return nil;
    NSMutableArray *names = [NSMutableArray array];
    KelPerlPackage_Subs([stash UTF8String], addName, names);
    return names;
}

/* ---- Methods ---- */

- (BOOL)isInstanceMethod:(const char *)name {
    KelPerlInInterp in([self _callInterp]);
    return KelPerlObject_HasInstanceMethod(_sv, name) != 0;
}

- (BOOL)respondsToPerlMethod:(const char *)name {
    return [self isInstanceMethod:name];
}

- (BOOL)isClassMethod:(const char *)name {
    KelPerlInInterp in([self _callInterp]);
    return KelPerlObject_HasClassMethod(KelPerlObject_StashName(_sv, nullptr), name) != 0;
}

- (id)invokeMethod:(const char *)name
          withArgs:(NSArray *)args
       classMethod:(BOOL)classMethod
       listContext:(BOOL)list {
    KelPerlInInterp in([self _callInterp]);
    unsigned int flags = _pflags | (list ? 0x1000u : 0u) | (classMethod ? 0x2000u : 0u);
    return invoke(_sv, KelPerlObject_StashName(_sv, nullptr), name, args, flags);
}

- (id)invokeMethod:(const char *)name withArgs:(NSArray *)args listContext:(BOOL)list {
    return [self invokeMethod:name withArgs:args classMethod:NO listContext:list];
}

+ (id)_invokeMethod:(const char *)name
           withArgs:(NSArray *)args
              flags:(unsigned int)flags
        inStashName:(NSString *)stash {
    KelPerlInInterp in(packageInterp());
    return invoke(nullptr, [stash UTF8String], name, args, flags | KelPerlObject_ClassMethod);
}

+ (id)invokeMethod:(const char *)name
          withArgs:(NSArray *)args
       listContext:(BOOL)list
       inStashName:(NSString *)stash {
    return [self _invokeMethod:name
                      withArgs:args
                         flags:sTraceDefaults | (list ? 0x1000u : 0u)inStashName:stash];
}

@end
