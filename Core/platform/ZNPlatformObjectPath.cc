// Which shared object holds an address; part of the configuration lookup,
// which the Tcl runtime locator carries too.

#include "ZNPlatform.h"

#include <dlfcn.h>

extern "C" const char *ZNPlat_ObjectPathOfAddress(const void *address) {
    Dl_info info;
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    return info.dli_fname;
}
