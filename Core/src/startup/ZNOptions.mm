// The option mechanism and the core's option table.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "config/ZNConfigLookup.h"
#include "ZNRuntime.h"

#include <string.h>

#include <memory>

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
int ZNOpt_PreprocessMaxOutput = 64;
int ZNOpt_PreprocessMaxMemory = 1024;
int ZNOpt_PreprocessTimeout = 60;

namespace {
// A one-byte option reads as a boolean, except that a number keeps its
// value: the expert level 6 must be reachable from the defaults.  Values
// other than strings and numbers read as the user defaults read them: NO, 0.
unsigned char byteOption(id value) {
    if ([value isKindOfClass:[NSString class]]) {
        NSScanner *scanner = [NSScanner scannerWithString:(NSString *)value];
        int number;
        if ([scanner scanInt:&number] && [scanner isAtEnd])
            return (unsigned char)(number < 0 ? 1 : number > 255 ? 255 : number);
        return [(NSString *)value boolValue] ? 1 : 0;
    }
    if ([value isKindOfClass:[NSNumber class]]) {
        int number = [(NSNumber *)value intValue];
        return (unsigned char)(number < 0 ? 1 : number > 255 ? 255 : number);
    }
    return 0;
}

int intOption(id value) {
    if ([value isKindOfClass:[NSString class]] || [value isKindOfClass:[NSNumber class]])
        return (int)[value integerValue];
    return 0;
}

// Where option values come from.  Once the user defaults' class has been
// used, the standard user defaults may hold values registered or set in
// memory: they answer.  Before that, the domains an option can be set in
// are read as the standard user defaults would find them, in their order:
// the command line, the program's and the global stored domains, GNUstep's
// configuration (the language domains hold GNUstep's own settings only).
// Bringing the standard user defaults up, their language set-up above all,
// would take a good part of the start-up.
class OptionSource {
  public:
    OptionSource() {
        Class defaultsClass = ZNRt_LookUpClass("NSUserDefaults");
        if (!defaultsClass || ZNRt_ClassIsInitialized(defaultsClass)) {
            defaults_ = [NSUserDefaults standardUserDefaults];
            return;
        }
        NSProcessInfo *process = [NSProcessInfo processInfo];
        arguments_ = argumentDomain([process arguments]);
        stored_[0].reset(new znconfig::StoredDomain([process processName]));
        stored_[1].reset(new znconfig::StoredDomain(@"NSGlobalDomain"));
        configuration_ = GNUstepConfig(nil);
    }

    id objectForKey(NSString *key) {
        if (defaults_)
            return [defaults_ objectForKey:key];
        if (NSString *text = [arguments_ objectForKey:key])
            return argumentValue(text);
        for (auto &domain : stored_)
            if (id value = domain ? domain->objectForKey(key) : nil)
                return value;
        return [configuration_ objectForKey:key];
    }

  private:
    // "-name value" pairs: a value that looks like a name ends the name
    // before it without a value and is read as a name itself; a lone "-"
    // is a value.  The last value of a name counts.
    static NSDictionary *argumentDomain(NSArray *arguments) {
        NSMutableDictionary *domain = [NSMutableDictionary dictionary];
        auto isName = [](NSString *word) { return [word hasPrefix:@"-"] && ![word isEqual:@"-"]; };
        NSUInteger count = [arguments count];
        NSUInteger i = 1; // the program's name
        while (i < count) {
            NSString *word = [arguments objectAtIndex:i++];
            if (!isName(word))
                continue;
            while (i < count) {
                NSString *value = [arguments objectAtIndex:i++];
                if (isName(value)) {
                    word = value;
                    continue;
                }
                [domain setObject:value forKey:[word substringFromIndex:1]];
                break;
            }
        }
        return domain;
    }

    // A command-line value is a property list where it parses as one.
    static id argumentValue(NSString *text) {
        id value = nil;
        id raised = ZNGuard([&] {
            value = [NSPropertyListSerialization
                propertyListFromData:[text dataUsingEncoding:NSUTF8StringEncoding]
                    mutabilityOption:NSPropertyListMutableContainers
                              format:nullptr
                    errorDescription:nullptr];
        });
        return raised || !value ? text : value;
    }

    NSUserDefaults *defaults_ = nil;
    NSDictionary *arguments_ = nil;
    std::unique_ptr<znconfig::StoredDomain> stored_[2];
    NSDictionary *configuration_ = nil;
};
} // namespace

#define ZN_OPTION(name, type)                                                                      \
    { "_cf_" #name, type, @"ZN" #name, &ZNOpt_##name }

extern "C" void ZNOptions_Read(const ZNOption *table) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    OptionSource source;
    for (const ZNOption *row = table; row->cName; row++) {
        NSString *key = row->defaultsKey;
        if (id value = key ? source.objectForKey(key) : nil) {
            if (strcmp(row->type, "C") == 0)
                *(unsigned char *)row->address = byteOption(value);
            else if (strcmp(row->type, "i") == 0)
                *(int *)row->address = intOption(value);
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
        ZN_OPTION(PreprocessMaxOutput, "i"),
        ZN_OPTION(PreprocessMaxMemory, "i"),
        ZN_OPTION(PreprocessTimeout, "i"),
        {nullptr, nullptr, nil, nullptr},
    };
    ZNOptions_Read(table);
}
