// The option mechanism and the core's option table.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <string.h>

unsigned char ZNOpt_RegisterAllIds = 1;
unsigned char ZNOpt_KeepAroundIds = 1;
unsigned char ZNOpt_Expert = 0;
unsigned char ZNOpt_Verbose = 0;
unsigned char ZNOpt_Warn = 1;
unsigned char ZNOpt_ExhaustiveReferenceSearch = 0;
unsigned char ZNOpt_ClassRedefineOk = 1;
unsigned char ZNOpt_ProtocolRedefineOk = 0;
unsigned char ZNOpt_CheckMethodDescription = 1;
unsigned char ZNOpt_RuntimeTypeCheck = 0;
unsigned char ZNOpt_BadObjectCheck = 1;
unsigned char ZNOpt_Trace = 0;
unsigned char ZNOpt_LeakWarn = 0;
unsigned char ZNOpt_MethodVarargsOk = 1;
unsigned char ZNOpt_ForgetObjCOk = 0;
unsigned char ZNOpt_SelectorAutoCollect = 0;
unsigned char ZNOpt_LookupSymbolName = 0;
unsigned char ZNOpt_SaveHistory = 1;
int ZNOpt_MaxHistory = 100;
unsigned char ZNOpt_BlastCache = 0;
unsigned char ZNOpt_MallocAutoreleased = 1;
int ZNOpt_MaxRecursion = 100;
unsigned char ZNOpt_LanguageSubdirectoryInBundle = 1;
unsigned char ZNOpt_CatchExceptionsInSendEvent = 1;
unsigned char ZNOpt_TrustVarargFunctions = 0;

namespace {
// A one-byte option reads as a boolean, except that a number keeps its
// value: the expert level 6 must be reachable from the defaults.
unsigned char byteOption(NSUserDefaults *defaults, NSString *key) {
    id value = [defaults objectForKey:key];
    if ([value isKindOfClass:[NSString class]]) {
        NSScanner *scanner = [NSScanner scannerWithString:(NSString *)value];
        int number;
        if ([scanner scanInt:&number] && [scanner isAtEnd])
            return (unsigned char)(number < 0 ? 1 : number > 255 ? 255 : number);
    } else if ([value isKindOfClass:[NSNumber class]]) {
        int number = [(NSNumber *)value intValue];
        return (unsigned char)(number < 0 ? 1 : number > 255 ? 255 : number);
    }
    return [defaults boolForKey:key] ? 1 : 0;
}
} // namespace

#define ZN_OPTION(name, type)                                                                      \
    { "_cf_" #name, type, @"ZN" #name, &ZNOpt_##name }

extern "C" void ZNOptions_Read(const ZNOption *table) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    for (const ZNOption *row = table; row->cName; row++) {
        NSString *key = row->defaultsKey;
        if (key && [defaults objectForKey:key]) {
            if (strcmp(row->type, "C") == 0)
                *(unsigned char *)row->address = byteOption(defaults, key);
            else if (strcmp(row->type, "i") == 0)
                *(int *)row->address = (int)[defaults integerForKey:key];
            else
                ZNAssertFailed(__FILE__, __LINE__);
        }
        ZNDStrHolder err;
        if (!ZNCFun_DefineGlobal(row->cName, row->type, row->address, &err))
            ZNAssertFailed(__FILE__, __LINE__);
    }
    [pool release];
}

extern "C" void ZNOptions_InitCore(void) {
    static bool done = false;
    if (done)
        return;
    done = true;
    const ZNOption table[] = {
        ZN_OPTION(RegisterAllIds, "C"),
        ZN_OPTION(KeepAroundIds, "C"),
        ZN_OPTION(Expert, "C"),
        ZN_OPTION(Verbose, "C"),
        ZN_OPTION(Warn, "C"),
        ZN_OPTION(ExhaustiveReferenceSearch, "C"),
        ZN_OPTION(ClassRedefineOk, "C"),
        ZN_OPTION(ProtocolRedefineOk, "C"),
        ZN_OPTION(CheckMethodDescription, "C"),
        ZN_OPTION(RuntimeTypeCheck, "C"),
        ZN_OPTION(BadObjectCheck, "C"),
        ZN_OPTION(Trace, "C"),
        ZN_OPTION(LeakWarn, "C"),
        ZN_OPTION(MethodVarargsOk, "C"),
        ZN_OPTION(ForgetObjCOk, "C"),
        ZN_OPTION(SelectorAutoCollect, "C"),
        ZN_OPTION(LookupSymbolName, "C"),
        ZN_OPTION(SaveHistory, "C"),
        ZN_OPTION(MaxHistory, "i"),
        {"_cf_BlastCache", "C", nil, &ZNOpt_BlastCache},
        ZN_OPTION(MallocAutoreleased, "C"),
        ZN_OPTION(MaxRecursion, "i"),
        ZN_OPTION(LanguageSubdirectoryInBundle, "C"),
        ZN_OPTION(CatchExceptionsInSendEvent, "C"),
        ZN_OPTION(TrustVarargFunctions, "C"),
        {nullptr, nullptr, nil, nullptr},
    };
    ZNOptions_Read(table);
}
