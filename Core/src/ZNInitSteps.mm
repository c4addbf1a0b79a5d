// Start-up steps whose tables are provided by units still to come: each is
// a named, idempotent step that does nothing yet.

#include "ZNInitSteps.h"
#include "ZNHooks.h"

#include <KelCore/KelCore.h>

#include <string>

extern "C" void ZNInit_ClassAutoload(void) {}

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

extern "C" void ZNInit_Typedefs(void) {}
extern "C" void ZNInit_SelectorMap(void) {}
extern "C" void ZNInit_ConstructorMap(void) {}
extern "C" void ZNInit_ObjCLanguage(void) {}
