// ZNPerlSV: one Perl value held as an object.  Every method runs in the
// value's own interpreter; once that interpreter is gone the object drops
// nothing and its methods raise.
#import <KelPerl/ZNPerlSV.h>

#import <Foundation/Foundation.h>
#import <KelPerl/ZNKelPerlInterp.h>

#include "interp/KelPerlEmbed.h"
#include "interp/KelPerlDump.h"
#include "objects/KelPerlSVRefs.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelPerl/KelPerl.h>

void *KelPerlSV_ValueInterp(void) {
    void *running = KelPerlSV_RunningInterp();
    if (running && KelPerlSV_InterpIsLive(running))
        return running;
    void *fallback = [[ZNKelPerlInterp getDefaultInterp] perlInterpreter];
    if (!fallback || !KelPerlSV_InterpIsLive(fallback))
        [NSException raise:ZNInterpErrorException format:@"no Perl interpreter runs"];
    return fallback;
}

namespace {

NSString *textOf(void *sv) {
    if (!sv)
        return nil;
    size_t length = 0;
    const char *text = KelPerlEmbed_Text(sv, &length);
    return [[[NSString alloc] initWithBytes:text length:length
                                   encoding:NSUTF8StringEncoding] autorelease];
}

// Takes a new value's text and drops the value.
NSString *takeText(void *sv) {
    NSString *text = textOf(sv);
    if (sv)
        KelPerlEmbed_Drop(sv);
    return text;
}

void raiseConversion(ZNDStr *err) {
    NSString *reason = [NSString stringWithUTF8String:ZNDStr_String(err) ? ZNDStr_String(err) : ""];
    ZNDStr_Clear(err);
    [NSException raise:ZNTypeConversionException format:@"%@", reason];
}

} // namespace

@implementation ZNPerlSV

+ (void)initialize {
    if (self == [ZNPerlSV class])
        [self addValueType:@"perlS" signature:@"^{?=^vII^v}"];
}

- (BOOL)isValidValueType:(NSString *)name {
    return [name isEqualToString:@"perlS"] || [super isValidValueType:name];
}

- (id)initWithPerlSValue:(struct sv *)value {
    if (_sv) {
        ZNLogFunction("ZNPerlSV initialised twice");
        return self;
    }
    self = [super init];
    if (self) {
        KelPerlInInterp in(value ? KelPerlSV_RunningInterp() : KelPerlSV_ValueInterp());
        _sv = static_cast<struct sv *>(KelPerlSV_Hold(value, &_interp));
    }
    return self;
}

+ (id)valueWithPerlSValue:(struct sv *)value {
    return [[[self alloc] initWithPerlSValue:value] autorelease];
}

- (id)init {
    return [self initWithPerlSValue:nullptr];
}

// Raises when the value's interpreter is gone; else the interpreter.
- (void *)_liveInterp {
    if (!_sv || !KelPerlSV_InterpIsLive(_interp))
        [NSException raise:ZNInterpErrorException
                    format:@"the Perl interpreter of this value is gone"];
    return _interp;
}

- (id)initForObject:(id)object flags:(unsigned int)flags {
    void *interp = nullptr;
    id raised = ZNGuard([&] { interp = KelPerlSV_ValueInterp(); });
    if (raised) {
        [self release];
        [raised raise];
    }
    KelPerlInInterp in(interp);
    ZNDStr err;
    ZNDStr_Init(&err);
    struct sv *made = nullptr;
    switch (flags & 0x3000000) {
    case 0: made = KelPerl_NewPlainSV(object, &err); break;
    case 0x1000000: made = KelPerl_NewObjectSV(object, &err); break;
    case 0x2000000: made = KelPerl_NewConvertedSV(object, &err); break;
    default: ZNLogFunction("internal check: illegal conversion type"); break;
    }
    if (!made) {
        [self release];
        raiseConversion(&err);
    }
    ZNDStr_Clear(&err);
    self = [self initWithPerlSValue:made];
    KelPerlSV_Dec(made);
    return self;
}

- (id)initForString:(NSString *)text {
    id result = [[ZNKelPerlInterp getDefaultInterp] evaluate:text
                                                  interactor:nil
                                                    debugger:nil
                                                       scope:nil
                                                  otherFlags:0];
    if ([result isKindOfClass:[ZNPerlSV class]]) {
        KelPerlInInterp in([result _liveInterp]);
        return [self initWithPerlSValue:[result perlSValue]];
    }
    return [self initWithPerlSValue:nullptr];
}

- (id)initForDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    void *interp = nullptr;
    id raised = ZNGuard([&] { interp = KelPerlSV_ValueInterp(); });
    if (raised) {
        [self release];
        [raised raise];
    }
    KelPerlInInterp in(interp);
    ZNDStr err;
    ZNDStr_Init(&err);
    struct sv *made = nullptr;
    if (ZNCValue_Fetch(&err, ZNLang_KelPerl, &made, address, type, flags & 0x400ff)) {
        [self release];
        raiseConversion(&err);
    }
    ZNDStr_Clear(&err);
    self = [self initWithPerlSValue:made];
    if (made)
        KelPerlSV_Dec(made);
    return self;
}

- (struct sv *)perlSValue {
    return _sv;
}

- (BOOL)_belongsToInterp:(void *)interp {
    return _sv && _interp == interp;
}

- (id)value {
    return self;
}

- (NSString *)languageName {
    return [ZNKelPerlInterp languageName];
}

- (id)objectValueWithFlags:(unsigned int)flags {
    KelPerlInInterp in([self _liveInterp]);
    ZNDStr err;
    ZNDStr_Init(&err);
    id object = ZNID_FAILED;
    switch (flags & 0x3000000) {
    case 0: object = KelPerl_IdFromSVWrapped(_sv, &err); break;
    case 0x1000000: object = KelPerl_IdFromSVUnwrapped(_sv, &err); break;
    case 0x2000000: object = KelPerl_IdFromSVConverted(_sv, &err); break;
    default: ZNDStr_Append(&err, "illegal conversion type", -1); break;
    }
    if (object == ZNID_FAILED)
        raiseConversion(&err);
    ZNDStr_Clear(&err);
    return object;
}

- (void)storeAsDatumType:(const char *)type atAddress:(void *)address flags:(unsigned int)flags {
    KelPerlInInterp in([self _liveInterp]);
    ZNDStr err;
    ZNDStr_Init(&err);
    if (ZNCValue_Store(&err, ZNLang_KelPerl, _sv, address, type, (flags & 0xff) | 0x3000))
        raiseConversion(&err);
    ZNDStr_Clear(&err);
}

- (NSString *)stringValue {
    KelPerlInInterp in([self _liveInterp]);
    size_t length = 0;
    const char *text = KelPerlSV_String(_sv, &length);
    if (!text)
        return nil;
    return [[[NSString alloc] initWithBytes:text length:length
                                   encoding:NSUTF8StringEncoding] autorelease];
}

- (int)intValue {
    KelPerlInInterp in([self _liveInterp]);
    return static_cast<int>(KelPerlSV_Integer(_sv));
}

- (double)doubleValue {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlSV_Number(_sv);
}

- (NSNumber *)numberValue {
    return [NSNumber numberWithDouble:[self doubleValue]];
}

- (NSString *)representation {
    if (!_sv)
        return nil;
    KelPerlInInterp in([self _liveInterp]);
    // The expert level 6 shows Perl's dump of the value's structure.
    if (ZNOpt_Expert == 6)
        return takeText(KelPerlSV_Dump(_sv));
    return takeText(KelPerlSV_Representation(_sv));
}

- (NSString *)description {
    if (!_sv || !KelPerlSV_InterpIsLive(_interp))
        return [NSString stringWithFormat:@"<%s:0x%lx (no value)>", object_getClassName(self),
                                          (unsigned long)self];
    KelPerlInInterp in(_interp);
    return takeText(KelPerlSV_Description(object_getClassName(self), self, _sv));
}

- (int)refCount {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlSV_RefCount(_sv);
}

- (BOOL)isMortal {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlSV_IsMortal(_sv) ? YES : NO;
}

- (int)perlType {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlSV_Type(_sv);
}

- (BOOL)isReadOnly {
    KelPerlInInterp in([self _liveInterp]);
    return KelPerlSV_IsReadOnly(_sv) ? YES : NO;
}

- (void)setReadOnly:(BOOL)flag {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_SetReadOnly(_sv, flag);
}

- (void)_setPerlSValue:(struct sv *)value {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_Copy(_sv, value);
}

- (void)_setStringValue:(NSString *)text {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_SetString(_sv, [text UTF8String]);
}

- (void)_setIntValue:(int)value {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_SetInteger(_sv, value);
}

- (void)_setDoubleValue:(double)value {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_SetNumber(_sv, value);
}

- (void)_reset {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_Copy(_sv, nullptr);
}

- (void)refCountInc {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_Inc(_sv);
}

- (void)refCountDec {
    KelPerlInInterp in([self _liveInterp]);
    KelPerlSV_Dec(_sv);
}

- (id)callWithArgs:(NSArray *)arguments {
    ZNKelPerlInterp *interp = [ZNKelPerlInterp getDefaultInterp];
    return [interp invoke:self
                arguments:arguments
               interactor:[interp _interactor]
                 debugger:nil
                    scope:nil
               otherFlags:0];
}

- (void)dealloc {
    // In the value's interpreter, or handed to its thread.
    if (_sv)
        KelPerlSV_Drop(_sv, _interp);
    _sv = nullptr;
    [super dealloc];
}

@end
