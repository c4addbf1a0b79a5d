// Table files and the two maps: the hooks of this unit.
#include "ZNHooks.h"

#include <KelCore/KelCore.h>

extern "C" int ZNHook_ReadTableFile(const char *path, int flags, ZNHookTableFunction function, ZNDStr *err) {
    return ZNTable_LoadFile(path, flags, function, err);
}
