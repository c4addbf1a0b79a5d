// Library root and class autoload: least behaviour until that unit lands.
#include "ZNHooks.h"
#include "ZNInitSteps.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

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
extern "C" void ZNInit_ClassAutoload(void) {}
