// Least behaviour of the hooks that later units fill in.

#include "ZNHooks.h"
#include "ZNClosures.h"
#include "ZNPlatform.h"
#include "ZNRuntimeMethods.h"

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

extern "C" int ZNHook_ReadTableFile(const char *, int, ZNHookTableFunction, ZNDStr *err) {
    const char *message = "table files cannot be read yet";
    if (err)
        ZNDStr_Append(err, message, -1);
    else
        ZNWarning("%s", message);
    return 1;
}

extern "C" const char *ZNHook_LangName(struct ZNLang *lang) { return lang ? lang->name : "!!!"; }
extern "C" ZNLangWarningHandler ZNHook_LangWarningHandler(struct ZNLang *lang) {
    return lang ? lang->warningHandler : nullptr;
}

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

extern "C" IMP ZNHook_ImplementationForRecord(struct ZNMethodRecord *record, struct ZNLang *lang,
                                              int depth) {
    return ZNClosure_ForRecord(record, lang, depth);
}

extern "C" int ZNHook_MethodListCount(Class cls) { return ZNRt_MethodListCount(cls); }

extern "C" void ZNHook_DisposePerObjectClass(Class cls) { ZNClass_DisposePerObjectClass(cls); }

extern "C" struct ZNLang *ZNHook_ObjCLang(void) {
    ZNAssertFailed(__FILE__, __LINE__);
    return nullptr;
}
