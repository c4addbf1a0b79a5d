// The bridge's options: C globals "_cf_Py_<name>" set from the user
// defaults "ZNPy_<name>" when the module starts.
#include "interp/KelPyPrivate.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNOptions.h>

extern "C" {
unsigned char KelPyOpt_DirectInvoke = 1;
unsigned char KelPyOpt_CoerceArgs = 1;
unsigned char KelPyOpt_OldCFun = 0;
unsigned char KelPyOpt_Overload = 1;
unsigned char KelPyOpt_AutoConvert = 0;
int KelPyOpt_Id2Py = 3;
int KelPyOpt_Py2Id = 3;
unsigned char KelPyOpt_RawReturn = 1;
unsigned char KelPyOpt_SelectorMap = 1;
}

#define KELPY_OPTION(name, type)                                                                   \
    { "_cf_Py_" #name, type, @"ZNPy_" #name, &KelPyOpt_##name }

extern "C" void KelPy_ReadOptions(void) {
    static bool done;
    if (done)
        return;
    done = true;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    const ZNOption table[] = {
        KELPY_OPTION(DirectInvoke, "C"), KELPY_OPTION(CoerceArgs, "C"),
        KELPY_OPTION(OldCFun, "C"),      KELPY_OPTION(Overload, "C"),
        KELPY_OPTION(AutoConvert, "C"),  KELPY_OPTION(Id2Py, "i"),
        KELPY_OPTION(Py2Id, "i"),        KELPY_OPTION(RawReturn, "C"),
        KELPY_OPTION(SelectorMap, "C"),  {nullptr, nullptr, nil, nullptr},
    };
    ZNOptions_Read(table);
    [pool release];
}
