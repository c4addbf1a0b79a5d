// C-function registry: least behaviour until that unit lands.
#include "ZNHooks.h"
#include "ZNInitSteps.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

extern "C" int ZNHook_RegisterCGlobal(const char *, const char *, void *, ZNDStr *) { return 0; }

extern "C" void ZNHook_LoadPendingCFunFiles(void) {}
extern "C" void ZNInit_CFunctions(int *argcAddress, char ***argvAddress) {
    static bool done = false;
    if (done)
        return;
    done = true;
    ZNDStrHolder err;
    std::string argvType = "^[" + std::to_string(*argcAddress) + "*]";
    if (ZNHook_RegisterCGlobal("NSArgc", "i", argcAddress, &err) ||
        ZNHook_RegisterCGlobal("NSArgv", argvType.c_str(), argvAddress, &err))
        ZNAssertFailed(__FILE__, __LINE__);
}

