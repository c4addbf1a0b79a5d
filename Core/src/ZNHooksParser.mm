// The declaration parser's hooks: C type text in both directions.
#include "ZNHooks.h"

#include "parser/ZNParseCText.h"

#include <KelCore/KelCore.h>

#include <string>

extern "C" int ZNHook_TypeToCText(struct ZNLang *lang, const char *encoding, ZNDStr *out) {
    std::string text, error;
    if (znparse::TypeToCText(lang, encoding, 0, &text, &error)) {
        ZNDStr_Append(out, error.c_str(), (int)error.size());
        return 1;
    }
    ZNDStr_Append(out, text.c_str(), (int)text.size());
    return 0;
}

extern "C" int ZNHook_CDeclParseParams(struct ZNLang *lang, const char *text, ZNDStr *out) {
    return ZNParse_Params(lang, text, out);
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
    ZNDStrHolder parsed;
    if (ZNParse_Params(lang, text, &parsed)) {
        ZNDStr_Append(out, parsed.c_str(), parsed.length());
        return 1;
    }
    // One declaration names one type.
    if (ZNType_CountTypes(parsed.c_str()) != 1) {
        ZNDStr_VAppend(out, "not a single type: ", text, (char *)nullptr);
        return 1;
    }
    ZNDStr_Append(out, parsed.c_str(), parsed.length());
    return 0;
}
