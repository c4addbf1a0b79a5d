// Least behaviour of the hooks that later units fill in.

#include "ZNHooks.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

extern "C" int ZNHook_RegisterCGlobal(const char *, const char *, void *, ZNDStr *) { return 0; }

extern "C" char *ZNHook_LibraryPath(const char *relativePath) {
    // .../Frameworks/KelCore.framework/Versions/A/libKelCore.so: the library
    // root is four levels above the core's own file.
    const char *self = ZNPlat_ObjectPathOfAddress((const void *)&KelCore_Init);
    if (!self)
        return nullptr;
    std::string root = self;
    for (int level = 0; level < 5; level++) {
        size_t slash = root.rfind('/');
        if (slash == std::string::npos)
            return nullptr;
        root.erase(slash);
    }
    std::string path = root + "/" + relativePath;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return nullptr;
    return strdup(path.c_str());
}

extern "C" void ZNHook_LoadPendingCFunFiles(void) {}

extern "C" const char *ZNHook_LangName(struct ZNLang *) { return "???"; }
extern "C" ZNLangWarningHandler ZNHook_LangWarningHandler(struct ZNLang *) { return nullptr; }
