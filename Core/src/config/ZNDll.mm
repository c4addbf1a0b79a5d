// Loading dynamic libraries by name.

#include "ZNPlatformDll.h"

#include <KelCore/KelCore.h>

extern "C" ZN_EXPORT int ZNDll_Load(const char *const *names, ZNDStr *err) {
    for (const char *const *name = names; name && *name; name++) {
        char message[1024];
        if (ZNPlat_LoadLibrary(*name, message, sizeof message) == 0)
            continue;
        ZNDStr_VAppend(err, "LoadLibrary(\"", *name, "\") error ", message, (char *)nullptr);
        return 1;
    }
    return 0;
}
