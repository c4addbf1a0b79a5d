// Least behaviour of the hooks that later units fill in.

#include "ZNHooks.h"
#include "ZNClosures.h"
#include "ZNPlatform.h"
#include "ZNRuntimeMethods.h"

#include <KelCore/KelCore.h>

#include <string>
#include <string.h>
#include <sys/stat.h>
extern "C" const char *ZNHook_LangName(struct ZNLang *lang) { return lang ? lang->name : "!!!"; }
extern "C" ZNLangWarningHandler ZNHook_LangWarningHandler(struct ZNLang *lang) {
    return lang ? lang->warningHandler : nullptr;
}

extern "C" IMP ZNHook_ImplementationForRecord(struct ZNMethodRecord *record, struct ZNLang *lang,
                                              int depth) {
    return ZNClosure_ForRecord(record, lang, depth);
}

extern "C" int ZNHook_MethodListCount(Class cls) { return ZNRt_MethodListCount(cls); }

extern "C" void ZNHook_DisposePerObjectClass(Class cls) { ZNClass_DisposePerObjectClass(cls); }
