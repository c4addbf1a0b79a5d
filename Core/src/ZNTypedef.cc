// The typedef registry: type names to encodings and encodings to names.

#include <KelCore/KelCore.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNHash.h>
#include <KelCore/ZNLog.h>

#include "ZNInitSteps.h"

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Both tables live for the process.  Values are heap copies that are never
// freed, not even when replaced: callers keep the texts they looked up.
struct Registry {
    // Guards both tables, so that a definition updates them as one step. It is not recursive: code
    // holding it must not call a function that takes it again.
    std::mutex lock;
    ZNHashTable names;     // type name -> encoding
    ZNHashTable encodings; // encoding -> type name

    Registry() {
        ZNHash_Init(&names, ZNHASH_STRING_KEYS);
        ZNHash_Init(&encodings, ZNHASH_STRING_KEYS);
    }
};

// The registry is allocated once and never deleted, so texts handed out stay usable even while
// static objects are being destroyed at exit. Initialisation of the local static is thread-safe.
Registry &registry() {
    static Registry *r = new Registry;
    return *r;
}

char *copyText(const char *text) {
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (!copy)
        ZNPanic("out of memory for a typedef");
    memcpy(copy, text, n);
    return copy;
}

// Enters encoding -> name; an existing entry is replaced only from mode 2.
void addReverse(Registry &r, const char *encoding, const char *name, int mode) {
    int isNew;
    ZNHashEntry *e = ZNHash_CreateEntry(&r.encodings, encoding, &isNew);
    // The caller holds the registry's lock. Below mode 2 the first name entered for an encoding
    // wins: if A and then B are defined as "i", looking up "i" still gives A.
    if (isNew || mode >= 2)
        ZNHash_SetValue(e, copyText(name));
}

using Pairs = std::vector<std::pair<const char *, const char *>>;

// The entries of one table; keys and values stay valid after the lock.
Pairs snapshot(ZNHashTable *table) {
    // The lock is held only while the pointers are copied. Callers then run callbacks or print
    // without it, so a callback may look up or define types without deadlock; entries added
    // meanwhile are not in the copy.
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Pairs pairs;
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(table, &search); e; e = ZNHash_NextEntry(&search))
        pairs.emplace_back(static_cast<const char *>(ZNHash_GetKey(e)),
                           static_cast<const char *>(ZNHash_GetValue(e)));
    return pairs;
}

int enumerate(ZNHashTable *table, void *context, ZNTypedefEnumFunction function, void *data) {
    // Called before the lock is taken, here and in the functions below, so that anything it
    // defines through ZNTypedef_Define can take the lock itself.
    ZNCFun_LoadFiles(nullptr);
    if (!function)
        return 0;
    for (const auto &entry : snapshot(table)) {
        // The first nonzero result stops the walk and becomes the return value; 0 means that every
        // entry was visited or there was no function.
        int result = function(context, entry.first, data);
        if (result)
            return result;
    }
    return 0;
}

// Handles one line of a typedef file. Mode 0 makes a repeated identical line harmless, while a
// different encoding for a known name is an error.
int defineLine(const char *key, const char *word, const char *third, ZNDStr *err) {
    ZNAssert(third == nullptr);
    return ZNTypedef_Define(key, word, 0, err);
}

} // namespace

// Mode decides what happens to a name already present: 0 accepts the same encoding and returns 1
// with a message for another, 1 keeps the old encoding silently, 2 and above replace it. A null
// name or encoding is ignored and gives 0.
extern "C" int ZNTypedef_Define(const char *name, const char *encoding, int mode, ZNDStr *err) {
    if (!name || !encoding)
        return 0;
    ZNCFun_LoadFiles(nullptr);
    std::string key = name;
    // A table line separates key and value by blanks, so a name with blanks is written with '~':
    // "unsigned~int" is stored as "unsigned int".
    for (char &c : key)
        if (c == '~')
            c = ' ';
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    int isNew;
    ZNHashEntry *e = ZNHash_CreateEntry(&r.names, key.c_str(), &isNew);
    if (isNew) {
        ZNHash_SetValue(e, copyText(encoding));
    } else if (mode == 0) {
        const char *old = static_cast<const char *>(ZNHash_GetValue(e));
        if (strcmp(old, encoding) != 0) {
            ZNDStr_VAppend(err, "type ", key.c_str(), " already defined as ", old, (char *)nullptr);
            // Returning here leaves both tables as they were, because the reverse entries are made
            // only further down.
            return 1;
        }
    } else if (mode >= 2) {
        ZNHash_SetValue(e, copyText(encoding));
    }
    addReverse(r, encoding, key.c_str(), mode);
    // The buffer holds the whole encoding and its terminator, enough for any text that stripping
    // only shortens. The stripped form gets its own reverse entry, so the type's name is found
    // from either spelling.
    std::vector<char> stripped(strlen(encoding) + 1);
    if (ZNType_StripNames(encoding, stripped.data()))
        addReverse(r, stripped.data(), key.c_str(), mode);
    return 0;
}

// The name is matched as given: '~' is not turned into a blank here, so callers must pass
// "unsigned int". The result outlives the lock because values are never freed.
extern "C" const char *ZNTypedef_Lookup(const char *name) {
    if (!name)
        return nullptr;
    ZNCFun_LoadFiles(nullptr);
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    ZNHashEntry *e = ZNHash_FindEntry(&r.names, name);
    return e ? static_cast<const char *>(ZNHash_GetValue(e)) : nullptr;
}

extern "C" const char *ZNTypedef_NameOf(const char *encoding) {
    if (!encoding)
        return nullptr;
    ZNCFun_LoadFiles(nullptr);
    // Only the first type of the text is used as the key, so an encoding followed by further types
    // still finds its name; for "ic" the key is "i".
    std::string first(encoding, (size_t)(ZNType_Skip(encoding) - encoding));
    Registry &r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    ZNHashEntry *e = ZNHash_FindEntry(&r.encodings, first.c_str());
    return e ? static_cast<const char *>(ZNHash_GetValue(e)) : nullptr;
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
        // Define's replacement in reverse: "unsigned int" with encoding "I" is written as
        // "%unsigned~int I". Stored names hold no '~' of their own, so the change loses nothing.
        for (char &c : name)
            if (c == ' ')
                c = '~';
        fprintf(stream, "%%%s %s\n", name.c_str(), entry.second);
    }
    fputs("# End of Typedef dump\n", stream);
}

extern "C" void ZNTypedef_Print(void) {
    ZNCFun_LoadFiles(nullptr);
    static const char rule[] = "------------------------------------------------\n";
    // The array holds the 48 dashes, the newline and the terminating null, hence 50 bytes.
    static_assert(sizeof rule == 48 + 2, "a rule is 48 characters");
    fputs(rule, stdout);
    for (const auto &entry : snapshot(&registry().names))
        printf("%s: %s\n", entry.first, entry.second);
    fputs(rule, stdout);
    for (const auto &entry : snapshot(&registry().encodings))
        printf("%s: %s\n", entry.first, entry.second);
    fputs(rule, stdout);
    fflush(stdout);
}

// The Foundation types the build wrote into the framework's resources; a
// bad line warns and the others still count.
extern "C" void ZNInit_Typedefs(void) {
    static std::once_flag loaded;
    // An early return from the lambda also counts as done, so when the framework folder is not
    // found a later call neither tries again nor repeats the warning.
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
