// Language tables: creation, the global list, context words and hook words.

#import <Foundation/Foundation.h>

#include "lang/ZNLangPrivate.h"

#include <KelCore/KelCore.h>

#include <stdlib.h>
#include <stddef.h>
#include <string.h>

namespace {
ZNLang *firstLang = nullptr;
int32_t nextSerial = 0;

// A table created without converters gets these: every conversion fails.
int unconvertible(ZNDStr *err, const char *direction, const char *type, unsigned long flags) {
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE)
        return 0;
    if (!err)
        return 1;
    if (!type)
        type = "";
    ZNDStr_VAppend(err, "cannot convert ", direction, " type \"", (char *)nullptr);
    ZNDStr_Append(err, type, *type ? (int)(ZNType_Skip(type) - type) : 0);
    ZNDStr_Append(err, "\"", 1);
    return 1;
}
int unconvertibleFetch(ZNDStr *err, void *, void *, const char *type, unsigned long flags) {
    return unconvertible(err, "from", type, flags);
}
int unconvertibleStore(ZNDStr *err, void *, void *, const char *type, unsigned long flags) {
    return unconvertible(err, "to", type, flags);
}
void *noSequence(long) { return nullptr; }
void ignoreValue(void *) {}
void ignoreItem(void *, long, void *) {}
long notASequence(void *) { return -1; }
void *noItem(void *, long, int) { return nullptr; }

constexpr ZNConverterSlot kNone = {unconvertibleFetch, unconvertibleStore};
ZNConverterTable failingConverters = {
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      kNone,
    kNone,      {nullptr, nullptr},
    noSequence, ignoreValue,
    ignoreItem, notASequence,
    noItem,     ignoreValue,
};

ZNLangHook setHook(ZNLang *lang, ZNLangHookPair ZNLang::*pair, ZNLangHook hook) {
    if (!lang)
        return nullptr;
    ZNLangHook previous = (lang->*pair).first;
    (lang->*pair).first = hook;
    return previous;
}
ZNLangHook getHook(ZNLang *lang, ZNLangHookPair ZNLang::*pair) {
    return lang ? (lang->*pair).first : nullptr;
}
} // namespace

void *ZNLang_AllocPermanent(size_t size) {
    NSZone *zone = ZNZone_Runtime ? (NSZone *)ZNZone_Runtime : NSDefaultMallocZone();
    return NSZoneCalloc(zone, 1, size);
}

extern "C" ZN_EXPORT ZNLang *ZNLang_Register(uint32_t version, uint32_t size, const char *name,
                                             ZNConverterTable *converters, ZNDStr *err) {
    // An older bridge of this version knows a first part of the table and
    // touches only that; another version would read and write its fields
    // at the wrong places.
    if (version != ZNLANG_VERSION || size < offsetof(ZNLang, next) || size > sizeof(ZNLang)) {
        ZNDStrHolder own;
        ZNDStr *out = err ? err : own.get();
        ZNDStr_Appendf(out,
                       "language table \"%s\" refused: the bridge's is version %u of %u bytes, "
                       "the core's version %u of %u bytes",
                       name ? name : "", (unsigned)version, (unsigned)size,
                       (unsigned)ZNLANG_VERSION, (unsigned)sizeof(ZNLang));
        if (!err)
            ZNWarning("%s", ZNDStr_String(out));
        return nullptr;
    }
    ZNAssert(name != nullptr);
    ZNAssert(converters != nullptr);
    ZNLang *lang = (ZNLang *)ZNLang_AllocPermanent(sizeof(ZNLang));
    lang->magic = ZNLANG_MAGIC;
    lang->version = ZNLANG_VERSION;
    lang->size = sizeof(ZNLang);
    lang->name = strdup(name ? name : "");
    lang->serial = nextSerial++;
    lang->converters = converters ? converters : &failingConverters;
    ZNHash_Init(&lang->typesByEncoding, ZNHASH_STRING_KEYS);
    ZNHash_Init(&lang->typesByName, ZNHASH_STRING_KEYS);
    ZNHash_Init(&lang->classMap1, ZNHASH_ONE_WORD_KEYS);
    ZNHash_Init(&lang->classMap2, ZNHASH_ONE_WORD_KEYS);
    lang->next = firstLang;
    firstLang = lang;
    return lang;
}

extern "C" ZN_EXPORT ZNLang *ZNLang_First(void) { return firstLang; }

extern "C" ZN_EXPORT ZNLang *ZNLang_Next(ZNLang *lang) { return lang ? lang->next : nullptr; }

extern "C" ZN_EXPORT ZNLang *ZNLang_Find(const char *name) {
    if (!name)
        return nullptr;
    for (ZNLang *lang = firstLang; lang; lang = lang->next)
        if (strcmp(lang->name, name) == 0)
            return lang;
    return nullptr;
}

extern "C" ZN_EXPORT ZNConverterTable *ZNLang_Converters(ZNLang *lang) {
    return lang ? lang->converters : nullptr;
}

// The current word belongs to the thread that set it (an interpreter runs
// on one thread); tables beyond the thread record's slots share one word.
static void **currentSlot(ZNLang *lang, bool create) {
    if (lang->serial < 0 || lang->serial >= ZNTHREAD_LANG_SLOTS)
        return &lang->currentContext;
    ZNThreadState *record = create ? ZNThread_State() : ZNThread_Find();
    return record ? ZNLang_CurrentPlace(lang, record) : nullptr;
}

extern "C" ZN_EXPORT void *ZNLang_SetCurrent(ZNLang *lang, void *word) {
    if (!lang)
        return nullptr;
    void **slot = currentSlot(lang, true);
    if (!slot)
        return nullptr;
    void *previous = *slot;
    *slot = word;
    return previous;
}

extern "C" ZN_EXPORT void *ZNLang_CurrentOnly(ZNLang *lang) {
    void **slot = lang ? currentSlot(lang, false) : nullptr;
    return slot ? *slot : nullptr;
}

extern "C" ZN_EXPORT void *ZNLang_Current(ZNLang *lang) {
    if (!lang)
        return nullptr;
    void *current = ZNLang_CurrentOnly(lang);
    return current ? current : lang->defaultContext;
}

extern "C" ZN_EXPORT void *ZNLang_SetDefault(ZNLang *lang, void *word) {
    if (!lang)
        return nullptr;
    void *previous = lang->defaultContext;
    lang->defaultContext = word;
    return previous;
}

extern "C" ZN_EXPORT void *ZNLang_Default(ZNLang *lang) {
    return lang ? lang->defaultContext : nullptr;
}

extern "C" ZN_EXPORT void ZNLang_SetInvokeBracket(ZNLang *lang, ZNInvokeBeginFunc begin,
                                                  ZNInvokeEndFunc end) {
    if (!lang)
        return;
    lang->invokeBegin = begin;
    lang->invokeEnd = end;
}

extern "C" ZN_EXPORT void ZNLang_SetSendSteps(ZNLang *lang, const ZNSendSteps *steps) {
    if (lang)
        lang->sendSteps = steps ? *steps : ZNSendSteps{};
}

extern "C" ZN_EXPORT ZNLangHook ZNLang_SetSendHook(ZNLang *lang, ZNLangHook hook) {
    return setHook(lang, &ZNLang::sendHooks, hook);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_SendHook(ZNLang *lang) {
    return getHook(lang, &ZNLang::sendHooks);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_SetHook2(ZNLang *lang, ZNLangHook hook) {
    return setHook(lang, &ZNLang::classHooks, hook);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_Hook2(ZNLang *lang) {
    return getHook(lang, &ZNLang::classHooks);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_SetHook3(ZNLang *lang, ZNLangHook hook) {
    return setHook(lang, &ZNLang::categoryHooks, hook);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_Hook3(ZNLang *lang) {
    return getHook(lang, &ZNLang::categoryHooks);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_SetHook4(ZNLang *lang, ZNLangHook hook) {
    return setHook(lang, &ZNLang::protocolHooks, hook);
}
extern "C" ZN_EXPORT ZNLangHook ZNLang_Hook4(ZNLang *lang) {
    return getHook(lang, &ZNLang::protocolHooks);
}

extern "C" ZN_EXPORT int ZNLang_RunClassHooks(ZNLang *lang, ZNDStr *err, Class cls) {
    if (!lang)
        return 0;
    for (ZNLangHook hook : {lang->classHooks.first, lang->classHooks.second})
        if (hook && reinterpret_cast<ZNClassDefineHook>(hook)(err, cls) == 1)
            return 1;
    return 0;
}
