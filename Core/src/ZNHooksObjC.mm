// Built-in ObjC language: the table and its start-up step.
#include "ZNHooks.h"
#include "ZNInitSteps.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNObjC.h>

extern "C" struct ZNLang *ZNHook_ObjCLang(void) {
    return ZNLang_CreateObjC();
}

extern "C" void ZNInit_ObjCLanguage(void) {
    ZNLang_CreateObjC();
}
