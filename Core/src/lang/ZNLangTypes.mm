// C types registered with a language table, the type-alias table, and the
// type questions that depend on a language.

#include "lang/ZNLangPrivate.h"
#include "parser/ZNParseCText.h"

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <vector>

namespace {
ZNHashTable typeAliases;
bool aliasesReady = false;

const char *lookupAlias(const char *type) {
    if (!aliasesReady)
        ZNInit_TypeAliases();
    ZNHashEntry *entry = ZNHash_FindEntry(&typeAliases, type);
    return entry ? (const char *)ZNHash_GetValue(entry) : nullptr;
}

ZNCTypeRecord *newRecord(const char *encoding, const char *name, ZNStoreFunc store,
                         ZNFetchFunc fetch) {
    ZNCTypeRecord *record = (ZNCTypeRecord *)ZNLang_AllocPermanent(sizeof(ZNCTypeRecord));
    record->encoding = encoding;
    record->name = name;
    record->store = store;
    record->fetch = fetch;
    return record;
}

void appendEscaped(ZNDStr *out, const char *text) {
    const char *run = text;
    for (const char *p = text; *p; p++) {
        if (strchr("\"[]{}", *p)) {
            ZNDStr_Append(out, run, (int)(p - run));
            ZNDStr_Append(out, "\\", 1);
            run = p;
        }
    }
    ZNDStr_Append(out, run, -1);
}
} // namespace

ZNFirstTypeKey::ZNFirstTypeKey(const char *encoding) {
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    const char *end = *start ? ZNType_Skip(start) : start;
    if (*end == '\0') {
        text_ = start;
    } else {
        copy_.assign(start, end);
        text_ = copy_.c_str();
    }
}

extern "C" void ZNInit_TypeAliases(void) {
    if (aliasesReady)
        return;
    aliasesReady = true;
    ZNHash_Init(&typeAliases, ZNHASH_STRING_KEYS);
    static const char *const aliases[][2] = {
        {"^{_objc_class}", "#"},   {"^{objc_class}", "#"},   {"^{_objc_selector}", ":"},
        {"^{objc_selector}", ":"}, {"^{_objc_object}", "@"}, {"^{objc_object}", "@"},
        {"^{?=}", "^{?}"},
    };
    for (const auto &alias : aliases)
        ZNHash_SetValue(ZNHash_CreateEntry(&typeAliases, alias[0], nullptr), (void *)alias[1]);
}

extern "C" ZN_EXPORT const char *ZNType_Canonical(const char *encoding) {
    if (!encoding)
        return nullptr;
    // Every alias is a pointer type: nothing else needs the lookup.
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    if (*start != '^')
        return encoding;
    ZNFirstTypeKey key(start);
    const char *alias = lookupAlias(key.c_str());
    return alias ? alias : encoding;
}

namespace {
// Counts the changes of every table's types: the answers kept below hold
// while it stays.
std::atomic<unsigned long> typesGeneration{1};

// The last C types each thread looked up by encoding, with the text they
// were found for: an answer holds while no table's types changed and the
// text at the address still begins with that text (the first type, and
// so the key, follows from it alone).  A send's arguments ask the same
// encodings of their signature time after time.
constexpr size_t kKeptText = 48;
constexpr int kKeptTypes = 4;
struct KeptType {
    ZNLang *lang;
    const char *at;
    unsigned long generation;
    size_t length;
    ZNCTypeRecord *record;
    char text[kKeptText];
};
struct KeptTypes {
    KeptType types[kKeptTypes];
    int next;
};
thread_local KeptTypes keptTypes; // zeroed, as static storage is

// Enters `encoding` -> `name` in the by-encoding table and, when `byName`,
// `name` -> the record in the by-name table.  Returns the new record, or
// null when every entry already existed.
ZNCTypeRecord *registerPair(ZNLang *lang, const char *encoding, const char *name, bool byName,
                            ZNStoreFunc store, ZNFetchFunc fetch) {
    int newEncoding = 0, newName = 0;
    ZNHashEntry *encodingEntry = ZNHash_CreateEntry(&lang->typesByEncoding, encoding, &newEncoding);
    ZNHashEntry *nameEntry = ZNHash_CreateEntry(&lang->typesByName, name, &newName);
    if (!newEncoding && !newName && byName)
        return nullptr;
    typesGeneration.fetch_add(1, std::memory_order_relaxed);
    ZNCTypeRecord *record = newRecord((const char *)ZNHash_GetKey(encodingEntry),
                                      (const char *)ZNHash_GetKey(nameEntry), store, fetch);
    ZNHash_SetValue(encodingEntry, record);
    if (byName)
        ZNHash_SetValue(nameEntry, record);
    return record;
}
} // namespace

extern "C" ZN_EXPORT void ZNLang_RegisterType(ZNLang *lang, const char *encoding, const char *name,
                                              ZNStoreFunc store, ZNFetchFunc fetch) {
    if (!lang || !encoding || !*encoding || !name || !*name)
        return;
    ZNAssert(strchr("^{[(", *encoding) != nullptr);
    if (!registerPair(lang, encoding, name, true, store, fetch))
        return;
    // The nameless form resolves to the same name; the name keeps the
    // encoding as it was given.
    std::vector<char> bare(strlen(encoding) + 1);
    if (ZNType_StripNames(encoding, bare.data()))
        registerPair(lang, bare.data(), name, false, store, fetch);
}

extern "C" ZN_EXPORT ZNCTypeRecord *ZNLang_FindCType(ZNLang *lang, const char *encoding) {
    if (!lang || !encoding)
        return nullptr;
    unsigned long generation = typesGeneration.load(std::memory_order_relaxed);
    KeptTypes &kept = keptTypes;
    for (const KeptType &k : kept.types)
        if (k.at == encoding && k.lang == lang && k.generation == generation &&
            strncmp(k.text, encoding, k.length) == 0)
            return k.record;
    ZNFirstTypeKey key(encoding);
    ZNCTypeRecord *record = nullptr;
    if (!key.empty()) {
        ZNHashEntry *entry = ZNHash_FindEntry(&lang->typesByEncoding, key.c_str());
        record = entry ? (ZNCTypeRecord *)ZNHash_GetValue(entry) : nullptr;
    }
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    size_t length = (size_t)((*start ? ZNType_Skip(start) : start) - encoding);
    if (length > 0 && length <= kKeptText) {
        KeptType &k = kept.types[kept.next];
        kept.next = (kept.next + 1) % kKeptTypes;
        k = KeptType{lang, encoding, generation, length, record, {}};
        memcpy(k.text, encoding, length);
    }
    return record;
}

extern "C" ZN_EXPORT const char *ZNLang_CTypeName(ZNLang *lang, const char *encoding) {
    ZNCTypeRecord *record = ZNLang_FindCType(lang, ZNType_Canonical(encoding));
    return record ? record->name : nullptr;
}

extern "C" ZN_EXPORT ZNCTypeRecord *ZNLang_FindCTypeByName(ZNLang *lang, const char *name) {
    if (!lang || !name)
        return nullptr;
    ZNHashEntry *entry = ZNHash_FindEntry(&lang->typesByName, name);
    return entry ? (ZNCTypeRecord *)ZNHash_GetValue(entry) : nullptr;
}

extern "C" ZN_EXPORT const char *ZNLang_CTypeEncoding(ZNLang *lang, const char *name) {
    ZNCTypeRecord *record = ZNLang_FindCTypeByName(lang, name);
    return record ? record->encoding : nullptr;
}

extern "C" ZN_EXPORT void ZNLang_DumpCTypes(ZNLang *lang) {
    if (!lang)
        return;
    static const char rule[] = "--------------------------\n";
    printf("CTypes: %s\n", lang->name);
    printf("%s", rule);
    ZNHashSearch search;
    int counter = 1;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&lang->typesByName, &search); e;
         e = ZNHash_NextEntry(&search)) {
        const char *key = (const char *)ZNHash_GetKey(e);
        ZNCTypeRecord *record = (ZNCTypeRecord *)ZNHash_GetValue(e);
        ZNAssert(strcmp(key, record->name) == 0);
        printf("  %2d: %s --> %s\n", counter++, key, record->encoding);
    }
    printf("%s", rule);
    counter = 1;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&lang->typesByEncoding, &search); e;
         e = ZNHash_NextEntry(&search)) {
        const char *key = (const char *)ZNHash_GetKey(e);
        ZNCTypeRecord *record = (ZNCTypeRecord *)ZNHash_GetValue(e);
        ZNAssert(strcmp(key, record->encoding) == 0);
        printf("  %2d: %s --> %s\n", counter++, key, record->name);
    }
}

extern "C" ZN_EXPORT void ZNLang_ListCTypes(ZNLang *lang, ZNDStr *out) {
    if (!lang || !out)
        return;
    ZNHashSearch search;
    bool first = true;
    for (ZNHashEntry *e = ZNHash_FirstEntry(&lang->typesByName, &search); e;
         e = ZNHash_NextEntry(&search)) {
        ZNCTypeRecord *record = (ZNCTypeRecord *)ZNHash_GetValue(e);
        ZNDStr_VAppend(out, first ? "{" : " {", (const char *)ZNHash_GetKey(e), " ",
                       (char *)nullptr);
        appendEscaped(out, record->encoding);
        ZNDStr_Append(out, "}", 1);
        first = false;
    }
}

namespace {
int isConvertible(ZNLang *lang, const char *encoding) {
    if (!encoding)
        return 0;
    const char *start = ZNType_SkipQualifiers(ZNType_SkipName(encoding));
    if (*start == '\0' || *start == '?')
        return 0;
    if (ZNType_IsValid(start))
        return 1;
    // Only a registered text makes a malformed type convertible; looked up
    // whole, since scanning malformed text would warn.
    return lang && ZNHash_FindEntry(&lang->typesByEncoding, start) ? 1 : 0;
}
} // namespace

extern "C" ZN_EXPORT int ZNType_CanFetch(ZNLang *lang, const char *encoding) {
    return isConvertible(lang, encoding);
}
extern "C" ZN_EXPORT int ZNType_CanStore(ZNLang *lang, const char *encoding) {
    return isConvertible(lang, encoding);
}
extern "C" ZN_EXPORT int ZNType_CanConvert(ZNLang *lang, const char *encoding) {
    return isConvertible(lang, encoding);
}

extern "C" ZN_EXPORT int ZNType_ToCText(ZNLang *lang, const char *encoding, ZNDStr *out) {
    if (!out)
        return 1;
    if (!encoding) {
        ZNDStr_Append(out, "missing type encoding", -1);
        return 1;
    }
    std::string text, error;
    if (znparse::TypeToCText(lang, encoding, 0, &text, &error)) {
        ZNDStr_Append(out, error.c_str(), (int)error.size());
        return 1;
    }
    ZNDStr_Append(out, text.c_str(), (int)text.size());
    return 0;
}

extern "C" ZN_EXPORT int ZNCDecl_ParseParams(ZNLang *lang, const char *text, ZNDStr *out) {
    if (!out)
        return 1;
    if (!text) {
        ZNDStr_Append(out, "missing declaration text", -1);
        return 1;
    }
    return ZNParse_Params(lang, text, out);
}
