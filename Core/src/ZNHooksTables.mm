// Table files and maps: least behaviour until that unit lands.
#include "ZNHooks.h"
#include "ZNInitSteps.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

extern "C" int ZNHook_ReadTableFile(const char *, int, ZNHookTableFunction, ZNDStr *err) {
    const char *message = "table files cannot be read yet";
    if (err)
        ZNDStr_Append(err, message, -1);
    else
        ZNWarning("%s", message);
    return 1;
}
extern "C" void ZNInit_Typedefs(void) {}
extern "C" void ZNInit_SelectorMap(void) {}
extern "C" void ZNInit_ConstructorMap(void) {}
