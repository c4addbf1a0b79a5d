// The typedef registry: type names to encodings and encodings to names.

#include <KelCore/KelCore.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNLog.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "types/ZNTypeInternal.h"

namespace {

// A text of the tables, kept once however many entries use it.  A text that
// Lookup or NameOf handed out is kept for the process: callers hold those
// texts without telling when they are done.  Others are freed when the last
// entry that uses them is redefined.
struct Text {
    std::string text;
    int uses = 0;
    bool lent = false;
};

// Both tables live for the process; their values are Texts.
struct Registry {
    std::mutex lock;
    ZNHashTable names;     // type name -> encoding
    ZNHashTable encodings; // encoding -> type name
    std::unordered_map<std::string_view, Text *> pool;

    Registry() {
        ZNHash_Init(&names, ZNHASH_STRING_KEYS);
        ZNHash_Init(&encodings, ZNHASH_STRING_KEYS);
    }

    // Under the lock.
    Text *use(const char *text) {
        auto found = pool.find(text);
        Text *t = found != pool.end() ? found->second : nullptr;
        if (!t) {
            t = new Text{text};
            pool.emplace(t->text, t);
        }
        t->uses++;
        return t;
    }
    void drop(Text *t) {
        if (--t->uses > 0 || t->lent)
            return;
        pool.erase(t->text);
        delete t;
    }
    // Sets the entry's value to `text`; an unchanged text stays as it is.
    void set(ZNHashEntry *e, bool isNew, const char *text) {
        Text *old = isNew ? nullptr : static_cast<Text *>(ZNHash_GetValue(e));
        if (old && old->text == text)
            return;
        ZNHash_SetValue(e, use(text));
        if (old)
            drop(old);
    }
};

Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

// The value of an entry, handed out to a caller that may keep it; under the lock.
const char *lend(ZNHashEntry *e) {
    if (!e)
        return nullptr;
    Text *t = static_cast<Text *>(ZNHash_GetValue(e));
    t->lent = true;
    return t->text.c_str();
}

// Enters encoding -> name; an existing entry is replaced only from mode 2.
void addReverse(Registry &r, const char *encoding, const char *name, int mode) {
    int isNew;
    ZNHashEntry *e = ZNHash_CreateEntry(&r.encodings, encoding, &isNew);
    if (isNew || mode >= 2)
        r.set(e, isNew, name);
}

// Removes encoding -> name when the entry still names `name`.
void forgetReverse(Registry &r, const char *encoding, const char *name) {
    ZNHashEntry *e = ZNHash_FindEntry(&r.encodings, encoding);
    if (!e)
        return;
    Text *t = static_cast<Text *>(ZNHash_GetValue(e));
    if (t->text != name)
        return;
    ZNHash_DeleteEntry(e);
    r.drop(t);
}

// Copies: entries may go once the lock is let go.
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs snapshot(ZNHashTable *table) {
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Pairs pairs;
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(table, &search); e; e = ZNHash_NextEntry(&search))
        pairs.emplace_back(static_cast<const char *>(ZNHash_GetKey(e)),
                           static_cast<Text *>(ZNHash_GetValue(e))->text);
    return pairs;
}

int enumerate(ZNHashTable *table, void *context, ZNTypedefEnumFunction function, void *data) {
    ZNCFun_LoadFiles(nullptr);
    if (!function)
        return 0;
    for (const auto &entry : snapshot(table)) {
        int result = function(context, entry.first.c_str(), data);
        if (result)
            return result;
    }
    return 0;
}

int defineLine(const char *key, const char *word, const char *third, ZNDStr *err) {
    ZNAssert(third == nullptr);
    return ZNTypedef_Define(key, word, 0, err);
}

} // namespace

extern "C" int ZNTypedef_Define(const char *name, const char *encoding, int mode, ZNDStr *err) {
    if (!name || !encoding)
        return 0;
    ZNCFun_LoadFiles(nullptr);
    std::string key = name;
    for (char &c : key)
        if (c == '~')
            c = ' ';
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    int isNew;
    ZNHashEntry *e = ZNHash_CreateEntry(&r.names, key.c_str(), &isNew);
    if (isNew) {
        r.set(e, true, encoding);
    } else if (mode == 0) {
        const std::string &old = static_cast<Text *>(ZNHash_GetValue(e))->text;
        if (old != encoding) {
            ZNDStr_VAppend(err, "type ", key.c_str(), " already defined as ", old.c_str(),
                           (char *)nullptr);
            return 1;
        }
    } else if (mode >= 2) {
        std::string old = static_cast<Text *>(ZNHash_GetValue(e))->text;
        if (old != encoding) {
            r.set(e, false, encoding);
            // The old encoding no longer names this type.
            forgetReverse(r, old.c_str(), key.c_str());
            std::vector<char> oldStripped(old.size() + 1);
            if (ZNType_StripNames(old.c_str(), oldStripped.data()))
                forgetReverse(r, oldStripped.data(), key.c_str());
        }
    }
    addReverse(r, encoding, key.c_str(), mode);
    std::vector<char> stripped(strlen(encoding) + 1);
    if (ZNType_StripNames(encoding, stripped.data()))
        addReverse(r, stripped.data(), key.c_str(), mode);
    return 0;
}

extern "C" const char *ZNTypedef_Lookup(const char *name) {
    if (!name)
        return nullptr;
    ZNCFun_LoadFiles(nullptr);
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return lend(ZNHash_FindEntry(&r.names, name));
}

extern "C" const char *ZNTypedef_NameOf(const char *encoding) {
    if (!encoding)
        return nullptr;
    ZNCFun_LoadFiles(nullptr);
    std::string first(encoding, (size_t)(ZNType_Skip(encoding) - encoding));
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    return lend(ZNHash_FindEntry(&r.encodings, first.c_str()));
}

extern "C" int ZNTypedef_LoadFile(const char *path, ZNDStr *err) {
    ZNCFun_LoadFiles(nullptr);
    // One value per key.
    return ZNTable_LoadFile(path, ZNTableOneWord, defineLine, err);
}

extern "C" int ZNTypedef_Enumerate(void *context, ZNTypedefEnumFunction function, void *data) {
    return enumerate(&registry().names, context, function, data);
}

extern "C" int ZNTypedef_EnumerateEncodings(void *context, ZNTypedefEnumFunction function,
                                            void *data) {
    return enumerate(&registry().encodings, context, function, data);
}

extern "C" void ZNTypedef_Dump(FILE *stream) {
    ZNCFun_LoadFiles(nullptr);
    if (!stream)
        return;
    fputs("# Typedef dump\n", stream);
    for (const auto &entry : snapshot(&registry().names)) {
        // Every blank as '~', so that the line reads back as one key.
        std::string name = entry.first;
        for (char &c : name)
            if (c == ' ')
                c = '~';
        fprintf(stream, "%%%s %s\n", name.c_str(), entry.second.c_str());
    }
    fputs("# End of Typedef dump\n", stream);
}

extern "C" void ZNTypedef_Print(void) {
    ZNCFun_LoadFiles(nullptr);
    static const char rule[] = "------------------------------------------------\n";
    static_assert(sizeof rule == 48 + 2, "a rule is 48 characters");
    fputs(rule, stdout);
    for (const auto &entry : snapshot(&registry().names))
        printf("%s: %s\n", entry.first.c_str(), entry.second.c_str());
    fputs(rule, stdout);
    for (const auto &entry : snapshot(&registry().encodings))
        printf("%s: %s\n", entry.first.c_str(), entry.second.c_str());
    fputs(rule, stdout);
    fflush(stdout);
}

// The Foundation types the build wrote into the framework's resources; a
// bad line warns and the others still count.
extern "C" void ZNInit_Typedefs(void) {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        const char *framework = ZNKelSys_FrameworkPath("KelCore");
        if (!framework) {
            ZNWarning("cannot find the typedef table: no KelCore framework folder");
            return;
        }
        std::string path = std::string(framework) + "/Resources/KelCore.typedefs";
        ZNTypedef_LoadFile(path.c_str(), nullptr);
    });
}
