// The hooks through which the rest of the core reaches the C-function
// registry.
#include "ZNHooks.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>

extern "C" int ZNHook_RegisterCGlobal(const char *name, const char *type, void *address,
                                      ZNDStr *err) {
    return ZNCFun_DefineGlobal(name, type, address, err) ? 0 : 1;
}

extern "C" void ZNHook_LoadPendingCFunFiles(void) {
    ZNCFun_LoadFiles(nullptr);
}
