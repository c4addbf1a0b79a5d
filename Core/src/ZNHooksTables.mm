// Table files and the two maps: the hooks and start-up steps of this unit.
#include "ZNHooks.h"
#include "ZNInitSteps.h"

#include <KelCore/KelCore.h>

extern "C" int ZNHook_ReadTableFile(const char *path, int flags, ZNHookTableFunction function, ZNDStr *err) {
    return ZNTable_LoadFile(path, flags, function, err);
}
extern "C" void ZNInit_SelectorMap(void) { ZNSelMap_Init(); }
extern "C" void ZNInit_ConstructorMap(void) { ZNConMap_Init(); }
