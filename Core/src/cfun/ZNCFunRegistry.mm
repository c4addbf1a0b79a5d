// The C-function registry: entries by name, definition and lookup.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>

#include "cfun/ZNCFunPrivate.h"
#include "ZNPlatform.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include <mutex>

unsigned char ZNCFun_Loaded = 1;
int ZNCFun_Generation = 0;

namespace {
ZNHashTable *table() {
    static ZNHashTable *entries = [] {
        static ZNHashTable made;
        ZNHash_Init(&made, ZNHASH_STRING_KEYS);
        return &made;
    }();
    return entries;
}

// Every thread may enter and look up names (each interpreter's start reads
// the options into the registry): the table changes under this lock.
// Recursive, as loading the registry's files enters names.
std::recursive_mutex &cfunLock() {
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
}

bool sameText(const char *a, const char *b) { return a == b || (a && b && strcmp(a, b) == 0); }

char *copyText(const char *text) { return text ? strdup(text) : nullptr; }

// A copy of a constant's value at its type's size; null when the size is unknown.
void *copyValue(const char *typeText, const void *value) {
    long size = typeText ? ZNType_Size(typeText) : -1;
    if (size <= 0)
        return nullptr;
    void *buffer = calloc(1, (size_t)size);
    if (buffer)
        memcpy(buffer, value, (size_t)size);
    return buffer;
}

// Takes the new description before dropping the old one: the arguments may
// be the entry's own fields.
bool setFields(ZNCFunEntry *entry, int kind, const char *typeText, const char *symbol,
               void *address) {
    // Entering what the entry already says changes nothing, so readers
    // holding its fields never see them freed.
    if (entry->kind == kind && sameText(entry->typeText, typeText) &&
        sameText(entry->symbol, symbol) &&
        (kind == ZNCFUN_CONSTANT ? !address && !entry->address : entry->address == address))
        return false;
    char *newType = copyText(typeText);
    char *newSymbol = copyText(symbol);
    void *newAddress = address;
    bool ownBuffer = entry->kind == ZNCFUN_CONSTANT && entry->address;
    if (kind == ZNCFUN_CONSTANT && address && !(ownBuffer && address == entry->address))
        newAddress = copyValue(typeText, address);
    if (ownBuffer && newAddress != entry->address)
        free(entry->address);
    free(entry->typeText);
    free(entry->symbol);
    entry->typeText = newType;
    entry->symbol = newSymbol;
    entry->address = newAddress;
    entry->kind = kind;
    entry->parsedType = nullptr;
    entry->bridgeWord = nullptr;
    return true;
}

void loadPending() {
    ZNDStrHolder err;
    if (ZNCFun_LoadFiles(&err))
        ZNWarning("Error initializing CFuns: %s", err.c_str());
}

const char *kindWord(int kind) {
    switch (kind) {
    case ZNCFUN_FUNCTION: return "function";
    case ZNCFUN_GLOBAL: return "global";
    case ZNCFUN_CONSTANT: return "constant";
    }
    return "???";
}

ZNCFunEntry *lookupKind(const char *name, int resolve, int kind, const char *what, ZNDStr *err) {
    ZNCFunEntry *entry = ZNCFun_Lookup(name, 0, err);
    if (!entry)
        return nullptr;
    if (entry->kind != kind) {
        ZNCFun_Error(err, "\"%s\" is a %s, not a %s", name, kindWord(entry->kind), what);
        return nullptr;
    }
    if (resolve && (!entry->parsedType || !entry->address) && ZNCFun_Resolve(entry, err))
        return nullptr;
    return entry;
}
} // namespace

void ZNCFun_Error(ZNDStr *err, const char *format, ...) {
    if (!err)
        return;
    va_list args;
    va_start(args, format);
    char small[256];
    va_list again;
    va_copy(again, args);
    int length = vsnprintf(small, sizeof small, format, args);
    if (length >= (int)sizeof small) {
        std::string big((size_t)length + 1, '\0');
        vsnprintf(&big[0], big.size(), format, again);
        ZNDStr_Append(err, big.c_str(), length);
    } else if (length > 0) {
        ZNDStr_Append(err, small, length);
    }
    va_end(again);
    va_end(args);
}

ZNCFunEntry *ZNCFun_Find(const char *name) {
    std::lock_guard<std::recursive_mutex> guard(cfunLock());
    ZNHashEntry *e = name ? ZNHash_FindEntry(table(), name) : nullptr;
    return e ? static_cast<ZNCFunEntry *>(ZNHash_GetValue(e)) : nullptr;
}

std::vector<ZNCFunEntry *> ZNCFun_Entries(void) {
    std::vector<ZNCFunEntry *> entries;
    std::lock_guard<std::recursive_mutex> guard(cfunLock());
    ZNHashSearch search;
    for (ZNHashEntry *e = ZNHash_FirstEntry(table(), &search); e; e = ZNHash_NextEntry(&search))
        entries.push_back(static_cast<ZNCFunEntry *>(ZNHash_GetValue(e)));
    return entries;
}

extern "C" void ZNInit_CFunctions(int *argcAddress, char ***argvAddress) {
    static bool done = false;
    if (done)
        return;
    done = true;
    table();
    std::string argvType = "^[" + std::to_string(*argcAddress) + "*]";
    if (!ZNCFun_Enter(ZNCFUN_GLOBAL, "NSArgc", "i", "NSArgc", argcAddress) ||
        !ZNCFun_Enter(ZNCFUN_GLOBAL, "NSArgv", argvType.c_str(), "NSArgv", argvAddress))
        ZNAssertFailed(__FILE__, __LINE__);
}

extern "C" void ZNCFun_Init(void) { ZNInit_CFunctions(ZNPlat_ArgcAddress(), ZNPlat_ArgvAddress()); }

extern "C" ZNCFunEntry *ZNCFun_NewEntry(int kind, const char *name, const char *typeText,
                                        const char *symbol, void *address) {
    ZNCFunEntry *entry = static_cast<ZNCFunEntry *>(calloc(1, sizeof(ZNCFunEntry)));
    if (!entry)
        return nullptr;
    entry->name = name ? strdup(name) : nullptr;
    setFields(entry, kind, typeText, symbol, address);
    return entry;
}

extern "C" void ZNCFun_ClearEntry(ZNCFunEntry *entry) {
    if (entry)
        memset(entry, 0, sizeof *entry);
}

extern "C" void ZNCFun_FreeEntryFields(ZNCFunEntry *entry) {
    if (!entry)
        return;
    if (entry->kind < ZNCFUN_FUNCTION || entry->kind > ZNCFUN_CONSTANT)
        ZNAssertFailed(__FILE__, __LINE__);
    if (entry->kind == ZNCFUN_CONSTANT)
        free(entry->address);
    free(entry->typeText);
    free(entry->symbol);
    entry->typeText = nullptr;
    entry->symbol = nullptr;
    entry->address = nullptr;
    entry->parsedType = nullptr;
}

extern "C" void ZNCFun_FreeEntry(ZNCFunEntry *entry) {
    if (!entry)
        return;
    ZNCFun_FreeEntryFields(entry);
    free(const_cast<char *>(entry->name));
    free(entry);
}

extern "C" ZNCFunEntry *ZNCFun_Enter(int kind, const char *name, const char *typeText,
                                     const char *symbol, void *address) {
    if (!name) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nullptr;
    }
    if (strchr(name, ':') || strchr(name, '.'))
        ZNAssertFailed(__FILE__, __LINE__);
    std::lock_guard<std::recursive_mutex> guard(cfunLock());
    int isNew;
    ZNHashEntry *e = ZNHash_CreateEntry(table(), name, &isNew);
    ZNCFunEntry *entry;
    if (isNew) {
        entry = static_cast<ZNCFunEntry *>(calloc(1, sizeof(ZNCFunEntry)));
        entry->name = static_cast<const char *>(ZNHash_GetKey(e));
        ZNHash_SetValue(e, entry);
        setFields(entry, kind, typeText, symbol, address);
    } else {
        entry = static_cast<ZNCFunEntry *>(ZNHash_GetValue(e));
        if (setFields(entry, kind, typeText, symbol, address))
            ZNCFun_Generation++;
    }
    return entry;
}

extern "C" ZNCFunEntry *ZNCFun_Define(int kind, const char *name, const char *typeText,
                                      const char *symbol, void *address, ZNDStr *err) {
    loadPending();
    const char *type = typeText ? ZNType_SkipQualifiers(ZNType_SkipName(typeText)) : "";
    if (!ZNType_IsValid(type) || *type == 'v') {
        ZNCFun_Error(err, "illegal type encoding \"%.50s\"", typeText ? typeText : "");
        return nullptr;
    }
    if (!name) {
        ZNCFun_Error(err, "missing datum name");
        return nullptr;
    }
    return ZNCFun_Enter(kind, name, typeText, symbol, address);
}

extern "C" ZNCFunEntry *ZNCFun_DefineFunction(const char *name, const char *signature,
                                              ZNDStr *err) {
    std::string wrapped = signature ? signature : "";
    if (wrapped[0] != '<')
        wrapped = "<" + wrapped + ">";
    return ZNCFun_Define(ZNCFUN_FUNCTION, name, wrapped.c_str(), name, nullptr, err);
}

extern "C" ZNCFunEntry *ZNCFun_DefineGlobal(const char *name, const char *type, void *address,
                                            ZNDStr *err) {
    return ZNCFun_Define(ZNCFUN_GLOBAL, name, type, name, address, err);
}

extern "C" ZNCFunEntry *ZNCFun_Lookup(const char *name, int resolve, ZNDStr *err) {
    loadPending();
    ZNCFunEntry *entry = ZNCFun_Find(name);
    if (!entry) {
        ZNCFun_Error(err, "datum \"%s\" is not registered", name ? name : "");
        return nullptr;
    }
    if (resolve && (!entry->parsedType || !entry->address) && ZNCFun_Resolve(entry, err))
        return nullptr;
    return entry;
}

extern "C" ZNCFunEntry *ZNCFun_LookupFunction(const char *name, int resolve, ZNDStr *err) {
    return lookupKind(name, resolve, ZNCFUN_FUNCTION, "function", err);
}

extern "C" ZNCFunEntry *ZNCFun_LookupGlobal(const char *name, int resolve, ZNDStr *err) {
    return lookupKind(name, resolve, ZNCFUN_GLOBAL, "global", err);
}

extern "C" int ZNCFun_Enumerate(void *context, ZNCFunEnumFunction function, void *userData) {
    ZNCFun_LoadFiles(nullptr);
    if (!function)
        return 0;
    // A snapshot: the function may define names.
    for (ZNCFunEntry *entry : ZNCFun_Entries())
        if (int result = function(context, entry, userData))
            return result;
    return 0;
}
