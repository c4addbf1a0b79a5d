// The two class maps of a language table: class -> record and script-side
// object -> record.

#include "lang/ZNLangPrivate.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
ZNHashTable *selectMap(ZNLang *lang, int map) {
    return map == 1 ? &lang->classMap1 : &lang->classMap2;
}

char *copyMapText(const char *text) { return text ? strdup(text) : nullptr; }

const char *shown(const char *text) { return text ? text : "(null)"; }

const char *classNameOrNil(const void *cls) { return cls ? class_getName((Class)cls) : "Nil"; }

void printLine(char c) {
    char line[52];
    memset(line, c, 50);
    line[50] = '\n';
    line[51] = '\0';
    fputs(line, stdout);
}
} // namespace

extern "C" ZN_EXPORT ZNClassInfo *ZNLang_SetClassInfo(ZNLang *lang, int map, const void *key,
                                                      void *object, const char *text,
                                                      void *convertInstance, void *convertClass,
                                                      int overwrite) {
    if (!lang)
        return nullptr;
    int isNew = 0;
    ZNHashEntry *entry = ZNHash_CreateEntry(selectMap(lang, map), key, &isNew);
    ZNClassInfo *info = (ZNClassInfo *)ZNHash_GetValue(entry);
    if (isNew) {
        info = (ZNClassInfo *)ZNLang_AllocPermanent(sizeof(ZNClassInfo));
        ZNHash_SetValue(entry, info);
    } else if (!overwrite) {
        return info;
    }
    info->object = object;
    info->convertInstance = convertInstance;
    info->convertClass = convertClass;
    if (info->text != text) {
        free(info->text);
        info->text = copyMapText(text);
    }
    return info;
}

extern "C" ZN_EXPORT ZNClassInfo *ZNLang_ClassInfo(ZNLang *lang, int map, const void *key) {
    if (!lang)
        return nullptr;
    ZNHashEntry *entry = ZNHash_FindEntry(selectMap(lang, map), key);
    return entry ? (ZNClassInfo *)ZNHash_GetValue(entry) : nullptr;
}

extern "C" ZN_EXPORT ZNClassInfo *ZNLang_ClassInfoInherited(ZNLang *lang, Class cls, int walk) {
    if (!lang)
        return nullptr;
    for (; cls; cls = class_getSuperclass(cls)) {
        if (ZNClassInfo *info = ZNLang_ClassInfo(lang, 1, cls))
            return info;
        if (!walk)
            break;
    }
    return nullptr;
}

extern "C" ZN_EXPORT void ZNLang_DumpClassMaps(ZNLang *lang) {
    if (!lang)
        return;
    ZNHashSearch search;
    printLine('=');
    for (ZNHashEntry *e = ZNHash_FirstEntry(&lang->classMap1, &search); e;
         e = ZNHash_NextEntry(&search)) {
        ZNClassInfo *info = (ZNClassInfo *)ZNHash_GetValue(e);
        printf("%s --> [0x%lx]  (%s)\n", classNameOrNil(ZNHash_GetKey(e)),
               (unsigned long)info->object, shown(info->text));
    }
    printLine('-');
    for (ZNHashEntry *e = ZNHash_FirstEntry(&lang->classMap2, &search); e;
         e = ZNHash_NextEntry(&search)) {
        ZNClassInfo *info = (ZNClassInfo *)ZNHash_GetValue(e);
        printf("[0x%lx] --> %s  (%s)\n", (unsigned long)ZNHash_GetKey(e),
               classNameOrNil(info->object), shown(info->text));
    }
    printLine('=');
}
