// The selector map: every known selector under its colon-free key.

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include "tables/ZNTablesPrivate.h"

namespace {

struct Entry {
    SEL selector;
    Entry *next; // older
};

ZNHashTable selectors;
bool selectorsLoaded = false;
bool stale = true;
int additions = 0;
int distinctKeys = 0;

// setObject:forKey: -> setObjectForKey; a trailing colon just goes.
std::string selectorKey(const char *name) {
    std::string key;
    for (const char *p = name; *p; p++) {
        if (*p != ':') {
            key += *p;
            continue;
        }
        if (p[1] && p[1] != ':') {
            key += (char)toupper((unsigned char)p[1]);
            p++;
        }
    }
    return key;
}

int addDescription(void *, Protocol *, struct objc_method_description *description, void *) {
    if (description->name)
        ZNSelMap_Add(description->name);
    return 0;
}

void addClass(Class cls) {
    unsigned int count = 0;
    Method *methods = class_copyMethodList(cls, &count);
    ZNSelMap_AddMethodList(methods, count);
    free(methods);
}

int addClassAndMeta(void *, Class cls, void *) {
    addClass(cls);
    addClass(object_getClass((id)cls));
    return 0;
}

void addProtocolSelectors(Protocol *protocol) {
    ZNProtocol_EnumerateMethods(nullptr, protocol, 0, addDescription, nullptr);
    ZNProtocol_EnumerateMethods(nullptr, protocol, 1, addDescription, nullptr);
}

int addProtocolEntry(void *, Protocol *protocol, void *) {
    addProtocolSelectors(protocol);
    return 0;
}

// The language-table hooks: a category's or a protocol's selectors.
void categoryFunction(void *, void *, ZNCategoryRecord *record) {
    if (!record)
        return;
    for (ZNMethodBatch *batch : {record->instanceList, record->classList})
        for (ZNMethodRecord *method = batch ? batch->records : nullptr; method;
             method = method->nextInBatch)
            ZNSelMap_Add(method->selector);
}

void protocolFunction(void *, Protocol *protocol) {
    if (protocol)
        addProtocolSelectors(protocol);
}

int selectorLine(const char *key, const char *word, const char *, ZNDStr *err) {
    if (*word == '+' || *word == '-')
        word++;
    if (ZNSel_CheckName(word) < 0) {
        ZNDStr_VAppend(err, "bad selector '", word, "'", (char *)nullptr);
        return 1;
    }
    ZNSelMap_AddKey(key, sel_registerName(word));
    return 0;
}

void dump(bool ambiguousOnly) {
    ZNSelMap_Init();
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&selectors, &search); entry;
         entry = ZNHash_NextEntry(&search)) {
        Entry *head = (Entry *)ZNHash_GetValue(entry);
        if (ambiguousOnly && !(head && head->next))
            continue;
        printf("[%s]", (const char *)ZNHash_GetKey(entry));
        for (Entry *e = head; e; e = e->next)
            printf(" %s", sel_getName(e->selector));
        printf("\n");
    }
    fflush(stdout);
}

} // namespace

extern "C" ZN_EXPORT void ZNSelMap_Init(void) {
    if (selectorsLoaded)
        return;
    selectorsLoaded = true;
    ZNHash_Init(&selectors, ZNHASH_STRING_KEYS);
}

extern "C" ZN_EXPORT void ZNSelMap_Add(SEL selector) {
    if (!selector)
        return;
    ZNSelMap_AddKey(selectorKey(sel_getName(selector)).c_str(), selector);
}

extern "C" ZN_EXPORT void ZNSelMap_AddKey(const char *key, SEL selector) {
    ZNAssert(key && selector);
    if (!key || !selector)
        return;
    ZNSelMap_Init();
    additions++;
    int isNew = 0;
    ZNHashEntry *entry = ZNHash_CreateEntry(&selectors, key, &isNew);
    if (isNew)
        distinctKeys++;
    Entry *head = (Entry *)ZNHash_GetValue(entry);
    const char *name = sel_getName(selector);
    for (Entry *e = head; e; e = e->next)
        if (e->selector == selector || strcmp(sel_getName(e->selector), name) == 0)
            return;
    // The registered selector, not a typed one from a method list.
    ZNHash_SetValue(entry, new Entry{sel_registerName(name), head});
}

extern "C" ZN_EXPORT void ZNSelMap_AddMethodList(Method *methods, unsigned int count) {
    for (unsigned int i = 0; methods && i < count; i++)
        ZNSelMap_Add(method_getName(methods[i]));
}

extern "C" ZN_EXPORT void
ZNSelMap_AddMethodDescriptions(struct objc_method_description *descriptions, unsigned int count) {
    for (unsigned int i = 0; descriptions && i < count; i++)
        ZNSelMap_Add(descriptions[i].name);
}

extern "C" ZN_EXPORT void ZNSelMap_Collect(int) {
    ZNSelMap_Init();
    if (!stale)
        return;
    additions = 0;
    distinctKeys = 0;
    bool verbose = ZN_TRACING && ZNOpt_Verbose;
    if (ZN_TRACING)
        ZNTraceLog("Collecting SELs...");
    ZNClass_Enumerate(nullptr, addClassAndMeta, nullptr);
    if (verbose)
        ZNTraceLog("  ...protocols");
    ZNProtocol_Collect();
    if (verbose)
        ZNTraceLog("  ...protocol SELs");
    ZNProtocol_Enumerate(nullptr, addProtocolEntry, nullptr);
    if (verbose) {
        ZNTraceLog(" ...done.");
        ZNTraceLog("methods: %d,  unique: %d", additions, distinctKeys);
    }
    stale = false;
}

extern "C" ZN_EXPORT void ZNSelMap_Invalidate(void) { stale = true; }

extern "C" ZN_EXPORT SEL ZNSelMap_Lookup(const char *key, int argCount) {
    if (!key)
        return nullptr;
    ZNSelMap_Init();
    ZNHashEntry *entry = ZNHash_FindEntry(&selectors, key);
    if (!entry)
        return nullptr;
    Entry *head = (Entry *)ZNHash_GetValue(entry);
    ZNAssert(head != nullptr);
    SEL match = nullptr;
    for (Entry *e = head; e; e = e->next) {
        if (argCount != -1 && ZNSel_ArgCount(e->selector) != argCount)
            continue;
        if (match)
            ZNLog("ambiguous selectors for \"%s(%d)\": \"%s\" vs \"%s\"\n", key, argCount,
                  sel_getName(match), sel_getName(e->selector));
        match = e->selector;
    }
    return match;
}

extern "C" ZN_EXPORT SEL ZNSel_ForScriptName(id receiver, void *, const char *direct,
                                             const char *key, int argCount) {
    if (SEL found = ZNSelMap_Lookup(key, argCount))
        return found;
    SEL sel = nullptr;
    if ((receiver || argCount == 0 || argCount == 1) && direct && *direct) {
        sel = sel_registerName(direct);
        if (argCount == 0 || argCount == 1)
            return sel;
        if (!key || strchr(key, ':'))
            return sel;
        bool upper = false;
        for (const char *p = key; *p && !upper; p++)
            upper = isupper((unsigned char)*p);
        if (!upper)
            return sel;
        if (receiver && class_getInstanceMethod(object_getClass(receiver), sel))
            return sel;
    }
    if (ZNOpt_SelectorAutoCollect || stale) {
        ZNSelMap_Collect(1);
        return ZNSelMap_Lookup(key, argCount);
    }
    return sel;
}

extern "C" ZN_EXPORT int ZNSelMap_LoadFile(const char *path, ZNDStr *err) {
    ZNSelMap_Init();
    return ZNTable_LoadFile(path, ZNTableEachWord, selectorLine, err);
}

extern "C" ZN_EXPORT void ZNSelMap_Enumerate(ZNHashTable *table) {
    ZNAssert(table && table->keyType == ZNHASH_ONE_WORD_KEYS);
    if (!table || table->keyType != ZNHASH_ONE_WORD_KEYS)
        return;
    ZNSelMap_Init();
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&selectors, &search); entry;
         entry = ZNHash_NextEntry(&search))
        for (Entry *e = (Entry *)ZNHash_GetValue(entry); e; e = e->next)
            ZNHash_CreateEntry(table, (const void *)e->selector, nullptr);
}

extern "C" ZN_EXPORT void ZNSelMap_SetEnumerators(struct ZNLang *lang, BOOL enable) {
    if (!lang)
        return;
    lang->categoryHooks.second = enable ? (ZNLangHook)categoryFunction : nullptr;
    lang->protocolHooks.second = enable ? (ZNLangHook)protocolFunction : nullptr;
}

extern "C" ZN_EXPORT void ZNSelMap_DumpAmbiguous(void) { dump(true); }
extern "C" ZN_EXPORT void ZNSelMap_Dump(void) { dump(false); }

extern "C" void ZNInit_SelectorMap(void) { ZNSelMap_Init(); }
