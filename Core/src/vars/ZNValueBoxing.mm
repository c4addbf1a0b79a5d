// Language tables for sends that box structures and unions as NSValues.
// The conversion engine walks a compound type itself unless the table has
// a C-type record for it; a private table per set of compound types holds
// such records, built whole before other threads can see it.
#import <Foundation/Foundation.h>

#include "lang/ZNLangPrivate.h"
#include "vars/ZNValueBoxing.h"

#include <KelCore/KelCore.h>

#include <map>
#include <memory>
#include <mutex>
#include <string.h>
#include <string>
#include <vector>

namespace {

// The one type at `type` without element names, for Foundation.
std::string bareType(const char *type) {
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(type));
    std::string one(start, (size_t)(ZNType_Skip(start) - start));
    std::vector<char> bare(one.size() + 1);
    ZNType_StripNames(one.c_str(), bare.data());
    return bare.data();
}

int fetchBoxed(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    std::string objCType = bareType(type);
    *static_cast<id *>(out) = [NSValue valueWithBytes:address objCType:objCType.c_str()];
    return 0;
}

int storeBoxed(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    id object = static_cast<id>(value);
    if (ZNId_IsKindOf(object, [NSValue class]) && !ZNId_IsKindOf(object, [NSNumber class])) {
        NSValue *boxed = object;
        std::string objCType = bareType(type);
        if (ZNType_SameTypes([boxed objCType], objCType.c_str())) {
            [boxed getValue:address];
            return 0;
        }
        ZNDStr_Appendf(err, "value of type \"%s\" cannot be stored as \"%s\"", [boxed objCType],
                       objCType.c_str());
        return 1;
    }
    return ZNCValue_Store(err, ZNLang_ObjC, value, address, type, flags);
}

bool isCompoundType(const char *type) {
    char c = *ZNType_SkipQualifiers(ZNType_SkipName(type));
    return c == '{' || c == '(';
}

ZNLang *newTable(const std::vector<std::string> &types) {
    ZNLang *objc = ZNLang_ObjC;
    ZNLang *lang = (ZNLang *)ZNLang_AllocPermanent(sizeof(ZNLang));
    lang->magic = ZNLANG_MAGIC;
    lang->version = ZNLANG_VERSION;
    lang->size = sizeof(ZNLang);
    lang->name = strdup(objc->name);
    lang->serial = -1;
    lang->warningHandler = objc->warningHandler;
    lang->converters = objc->converters;
    ZNHash_Init(&lang->typesByEncoding, ZNHASH_STRING_KEYS);
    ZNHash_Init(&lang->typesByName, ZNHASH_STRING_KEYS);
    ZNHash_Init(&lang->classMap1, ZNHASH_ONE_WORD_KEYS);
    ZNHash_Init(&lang->classMap2, ZNHASH_ONE_WORD_KEYS);
    lang->trampolineCount = -1;
    lang->retainMethod = objc->retainMethod;
    lang->releaseMethod = objc->releaseMethod;
    lang->decompileMethod = objc->decompileMethod;
    lang->compileMethod = objc->compileMethod;
    for (const std::string &type : types)
        ZNLang_RegisterType(lang, type.c_str(), type.c_str(), storeBoxed, fetchBoxed);
    return lang;
}

} // namespace

ZNLang *ZNBoxing_LangForTypes(const char *types) {
    ZNLang *objc = ZNLang_ObjC ? ZNLang_ObjC : ZNLang_CreateObjC();
    if (!types)
        return objc;
    std::vector<std::string> compounds;
    std::string key;
    for (const char *p = types; *p;) {
        const char *start = ZNType_SkipQualifiers(ZNType_SkipName(p));
        if (!*start || !ZNType_IsValid(start))
            break;
        const char *end = ZNType_Skip(start);
        if (isCompoundType(start)) {
            compounds.emplace_back(start, end);
            key += compounds.back();
            key += '\n';
        }
        p = ZNType_SkipOffset(end);
    }
    if (compounds.empty())
        return objc;
    static std::mutex lock;
    static auto &tables = *new std::map<std::string, ZNLang *>;
    std::lock_guard<std::mutex> guard(lock);
    ZNLang *&lang = tables[key];
    if (!lang)
        lang = newTable(compounds);
    return lang;
}
