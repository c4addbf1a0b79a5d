// Dynamic libraries through dlopen.

#include "ZNPlatformDll.h"

#include <dlfcn.h>
#include <stdio.h>

extern "C" int ZNPlat_LoadLibrary(const char *name, char *message, unsigned long size) {
    // Global symbols: the C-function registry finds functions in any loaded library.
    if (name && dlopen(name, RTLD_NOW | RTLD_GLOBAL))
        return 0;
    const char *why = name ? dlerror() : "no library name";
    snprintf(message, size, "%s", why ? why : "unknown error");
    return -1;
}
