// The constructor map: per class, the methods that create instances.

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include "tables/ZNTablesPrivate.h"

namespace {

struct Constructor {
    SEL selector;
    bool isClassMethod;
    Constructor *next; // older
};

ZNHashTable constructors;
bool initialized = false;
bool loaded = false;

Constructor *listOf(const char *className) {
    ZNHashEntry *entry = ZNHash_FindEntry(&constructors, className);
    return entry ? (Constructor *)ZNHash_GetValue(entry) : nullptr;
}

char sign(const Constructor *c) { return c->isClassMethod ? '+' : '-'; }

void add(const char *className, SEL selector, bool isClassMethod) {
    ZNConMap_Init();
    int isNew = 0;
    ZNHashEntry *entry = ZNHash_CreateEntry(&constructors, className, &isNew);
    Constructor *head = (Constructor *)ZNHash_GetValue(entry);
    const char *name = sel_getName(selector);
    int count = ZNSel_ArgCount(selector);
    Constructor *sameCount = nullptr;
    for (Constructor *c = head; c; c = c->next) {
        if (c->isClassMethod == isClassMethod && strcmp(sel_getName(c->selector), name) == 0)
            return;
        if (!sameCount && ZNSel_ArgCount(c->selector) == count)
            sameCount = c;
    }
    if (sameCount)
        ZNWarning("constructor with %d arguments exists for class %s (old=%c%s, new=%c%s)", count,
                  className, sign(sameCount), sel_getName(sameCount->selector),
                  isClassMethod ? '+' : '-', name);
    ZNHash_SetValue(entry, new Constructor{sel_registerName(name), isClassMethod, head});
}

int lineFunction(const char *key, const char *word, const char *, ZNDStr *err) {
    bool isClassMethod = true;
    if (*word == '+' || *word == '-')
        isClassMethod = *word++ == '+';
    if (ZNSel_CheckName(word) < 0) {
        ZNDStr_VAppend(err, "bad selector '", word, "'", (char *)nullptr);
        return 1;
    }
    add(key, sel_registerName(word), isClassMethod);
    return 0;
}

// The core's own map, read the first time the map is used.
void ensureLoaded() {
    ZNConMap_Init();
    if (loaded)
        return;
    loaded = true;
    const char *framework = ZNKelSys_FrameworkPath("KelCore");
    if (!framework) {
        ZNWarning("constructor map not loaded: the KelCore framework was not found");
        return;
    }
    std::string path = std::string(framework) + "/Resources/KelCore.conmap";
    ZNConMap_LoadFile(path.c_str(), nullptr);
}

} // namespace

extern "C" ZN_EXPORT void ZNConMap_Init(void) {
    if (initialized)
        return;
    initialized = true;
    ZNHash_Init(&constructors, ZNHASH_STRING_KEYS);
}

extern "C" ZN_EXPORT int ZNConMap_LoadFile(const char *path, ZNDStr *err) {
    ZNConMap_Init();
    return ZNTable_LoadFile(path, ZNTableEachWord, lineFunction, err);
}

extern "C" ZN_EXPORT void ZNConMap_Add(const char *className, SEL selector, BOOL isClassMethod) {
    ZNAssert(className && selector);
    if (!className || !selector)
        return;
    ensureLoaded();
    add(className, selector, isClassMethod);
}

extern "C" ZN_EXPORT SEL ZNConMap_Find(const char *className, int argCount, BOOL *isClassMethod) {
    if (!className)
        return nullptr;
    ensureLoaded();
    std::string name = className;
    Class cls = objc_lookUpClass(className);
    for (;;) {
        for (Constructor *c = listOf(name.c_str()); c; c = c->next) {
            if (ZNSel_ArgCount(c->selector) == argCount) {
                if (isClassMethod)
                    *isClassMethod = c->isClassMethod;
                return c->selector;
            }
        }
        if (!cls)
            return nullptr;
        cls = class_getSuperclass(cls);
        while (cls && ZNOpt_Expert == 0 && class_getName(cls)[0] == '@')
            cls = class_getSuperclass(cls);
        if (!cls)
            return nullptr;
        name = class_getName(cls);
    }
}

extern "C" ZN_EXPORT void ZNConMap_List(const char *className, ZNDStr *ds) {
    if (!className || !ds)
        return;
    ensureLoaded();
    for (Constructor *c = listOf(className); c; c = c->next)
        ZNDStr_Appendf(ds, "%c%s ", sign(c), sel_getName(c->selector));
}

extern "C" ZN_EXPORT void ZNConMap_Dump(void) {
    ensureLoaded();
    ZNHashSearch search;
    for (ZNHashEntry *entry = ZNHash_FirstEntry(&constructors, &search); entry;
         entry = ZNHash_NextEntry(&search)) {
        printf("[%s]", (const char *)ZNHash_GetKey(entry));
        for (Constructor *c = (Constructor *)ZNHash_GetValue(entry); c; c = c->next)
            printf(" %c%s", sign(c), sel_getName(c->selector));
        printf("\n");
    }
    fflush(stdout);
}

extern "C" void ZNInit_ConstructorMap(void) { ZNConMap_Init(); }
