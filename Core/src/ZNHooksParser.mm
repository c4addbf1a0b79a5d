// Declaration parser: least behaviour until that unit lands.
#include "ZNHooks.h"
#include "ZNInitSteps.h"
#include "ZNPlatform.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>

extern "C" int ZNHook_TypeToCText(struct ZNLang *, const char *encoding, ZNDStr *out) {
    ZNDStr_Append(out, encoding, -1);
    return 0;
}

extern "C" int ZNHook_CDeclParseParams(struct ZNLang *, const char *, ZNDStr *out) {
    ZNDStr_Append(out, "declaration parser not available", -1);
    return 1;
}

extern "C" int ZNHook_ParseIvarType(struct ZNLang *lang, const char *text, ZNDStr *out) {
    if (const char *encoding = ZNTypedef_Lookup(text)) {
        ZNDStr_Append(out, encoding, -1);
        return 0;
    }
    if (*text && ZNType_IsValid(text) && !*ZNType_Skip(text)) {
        ZNDStr_Append(out, text, -1);
        return 0;
    }
    return ZNHook_CDeclParseParams(lang, text, out);
}
