// The bridge's options: C globals "_cf_Perl_<name>" set from the user
// defaults "ZNPerl_<name>" when the bridge starts.
#import <Foundation/Foundation.h>

#include <KelCore/ZNOptions.h>

#include "interp/KelPerlOptions.h"

extern "C" {
unsigned char KelPerlOpt_DirectInvoke = 1;
unsigned char KelPerlOpt_CoerceArgs = 1;
unsigned char KelPerlOpt_AutoConvert = 1;
int KelPerlOpt_Id2Pl = 3;
int KelPerlOpt_Pl2Id = 3;
unsigned char KelPerlOpt_SelectorMap = 1;
unsigned char KelPerlOpt_PerlifyFoundation = 1;
unsigned char KelPerlOpt_PerlifyHash = 1;
unsigned char KelPerlOpt_PerlifyXVar = 0;
unsigned char KelPerlOpt_PerlifyMethod = 0;
unsigned char KelPerlOpt_NilReturnNil = 1;
unsigned char KelPerlOpt_FlattenPtr = 0;
}

#define KELPERL_OPTION(name, type)                                                                 \
    { "_cf_Perl_" #name, type, @"ZNPerl_" #name, &KelPerlOpt_##name }

void KelPerl_ReadOptions(void) {
    static bool done;
    if (done)
        return;
    done = true;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    const ZNOption table[] = {
        KELPERL_OPTION(DirectInvoke, "C"),
        KELPERL_OPTION(CoerceArgs, "C"),
        KELPERL_OPTION(AutoConvert, "C"),
        KELPERL_OPTION(Id2Pl, "i"),
        KELPERL_OPTION(Pl2Id, "i"),
        KELPERL_OPTION(SelectorMap, "C"),
        KELPERL_OPTION(PerlifyFoundation, "C"),
        KELPERL_OPTION(PerlifyHash, "C"),
        KELPERL_OPTION(PerlifyXVar, "C"),
        KELPERL_OPTION(PerlifyMethod, "C"),
        KELPERL_OPTION(NilReturnNil, "C"),
        KELPERL_OPTION(FlattenPtr, "C"),
        {nullptr, nullptr, nil, nullptr},
    };
    ZNOptions_Read(table);
    [pool release];
}
