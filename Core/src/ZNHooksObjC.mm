// Built-in ObjC language: least behaviour until that unit lands.
#include "ZNHooks.h"
#include "ZNInitSteps.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

extern "C" struct ZNLang *ZNHook_ObjCLang(void) {
    ZNAssertFailed(__FILE__, __LINE__);
    return nullptr;
}

extern "C" void ZNInit_ObjCLanguage(void) {}
