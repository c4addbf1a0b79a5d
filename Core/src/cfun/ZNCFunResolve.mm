// Parsing and resolving C-function entries: aliases, symbols in the loaded
// objects, and the values of named constants.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>

#include "cfun/ZNCFunPrivate.h"
#include "methods/ZNMethodPrivate.h"
#include "ZNPlatformSymbols.h"

#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {
const int aliasDepth = 100;

int resolveAlias(ZNCFunEntry *entry, ZNDStr *err, int budget);

// The type up to the end of its encoding, for messages.
std::string firstType(const char *typeText) {
    return std::string(typeText, (size_t)(ZNType_Skip(typeText) - typeText));
}

bool isIntegerLetter(char c) { return c && strchr("cCsSiIlLqQ", c); }

// "0x" and up to 16 hexadecimal digits, a character ("'c", "'\n", "'\r",
// "'\t") or a decimal number; the whole text must be used.
bool parseInteger(const char *text, char letter, unsigned long long *value) {
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const char *digits = text + 2;
        size_t count = strspn(digits, "0123456789abcdefABCDEF");
        if (count == 0 || count > 16 || digits[count])
            return false;
        *value = strtoull(digits, nullptr, 16);
        return true;
    }
    if (text[0] == '\'') {
        const char *c = text + 1;
        if (c[0] == '\\' && c[1]) {
            if (c[2])
                return false;
            switch (c[1]) {
            case 'n': *value = '\n'; return true;
            case 'r': *value = '\r'; return true;
            case 't': *value = '\t'; return true;
            }
            return false;
        }
        if (!c[0] || c[1])
            return false;
        *value = (unsigned char)c[0];
        return true;
    }
    if (!*text)
        return false;
    char *end;
    errno = 0;
    long long number = strtoll(text, &end, 10);
    if (!*end && errno == 0) {
        *value = (unsigned long long)number;
        return true;
    }
    // Unsigned 64-bit values above the signed range.
    if ((letter == 'Q' || letter == 'L') && text[0] != '-') {
        errno = 0;
        unsigned long long big = strtoull(text, &end, 10);
        if (!*end && errno == 0) {
            *value = big;
            return true;
        }
    }
    return false;
}

// Stores the value text of a constant into its buffer at its type's size.
int convertConstant(ZNCFunEntry *entry, void *buffer, ZNDStr *err) {
    const char *typeText = entry->parsedType;
    const char *letter = ZNCFun_ValueType(typeText);
    const char *text = entry->symbol ? entry->symbol : "";
    std::string type = firstType(typeText);
    if (isIntegerLetter(*letter)) {
        unsigned long long value;
        if (!parseInteger(text, *letter, &value)) {
            ZNCFun_Error(err, "illegal constant value for type \"%.*s\"", (int)type.size(),
                         type.c_str());
            return 1;
        }
        switch (ZNType_Size(letter)) {
        case 1: *(uint8_t *)buffer = (uint8_t)value; break;
        case 2: *(uint16_t *)buffer = (uint16_t)value; break;
        case 4: *(uint32_t *)buffer = (uint32_t)value; break;
        default: *(uint64_t *)buffer = (uint64_t)value; break;
        }
        return 0;
    }
    if (*letter == 'f' || *letter == 'd') {
        char *end;
        double value = strtod(text, &end);
        if (!*text || *end) {
            ZNCFun_Error(err, "illegal constant value for type \"%.*s\"", (int)type.size(),
                         type.c_str());
            return 1;
        }
        if (*letter == 'f')
            *(float *)buffer = (float)value;
        else
            *(double *)buffer = value;
        return 0;
    }
    ZNCFun_Error(err, "cannot convert constant value for type \"%.*s\"", (int)type.size(),
                 type.c_str());
    return 1;
}

int resolveSymbol(ZNCFunEntry *entry, ZNDStr *err, int budget) {
    const char *symbol = entry->symbol;
    if (!symbol)
        return 0;
    bool ownName = entry->name && strcmp(symbol, entry->name) == 0;
    if (!ownName) {
        if (ZNCFunEntry *target = ZNCFun_Find(symbol)) {
            if (target != entry) {
                if (resolveAlias(target, err, budget - 1))
                    return 1;
                entry->address = target->address;
                return 0;
            }
        }
    }
    ZNDStrHolder first;
    void *address = ZNCFun_FindSymbol(symbol, &first);
    if (!address && ZNOpt_LookupSymbolName && !ownName && entry->name) {
        const char *colon = strchr(symbol, ':');
        std::string retry = colon
                                ? std::string(symbol, (size_t)(colon - symbol)) + "::" + entry->name
                                : std::string(entry->name);
        address = ZNCFun_FindSymbol(retry.c_str(), nullptr);
    }
    if (!address) {
        ZNCFun_Error(err, "%s", first.c_str());
        return 1;
    }
    entry->address = address;
    return 0;
}

int resolveAlias(ZNCFunEntry *entry, ZNDStr *err, int budget) {
    if (budget < 0) {
        ZNCFun_Error(err, "circular reference");
        return 1;
    }
    if (ZNCFun_ParseType(entry, err))
        return 1;
    if (entry->address)
        return 0;
    switch (entry->kind) {
    case ZNCFUN_FUNCTION:
    case ZNCFUN_GLOBAL: return resolveSymbol(entry, err, budget);
    case ZNCFUN_CONSTANT: {
        long size = ZNType_Size(entry->parsedType);
        if (size <= 0) {
            ZNCFun_Error(err, "unknown size of type \"%s\"", entry->typeText);
            return 1;
        }
        // Only scalars of at most 8 bytes convert: the value is read first,
        // so a type of any size is refused before its buffer is allocated.
        uint64_t value[2] = {0, 0};
        if (convertConstant(entry, value, err))
            return 1;
        void *buffer = calloc(1, (size_t)size);
        if (!buffer) {
            ZNCFun_Error(err, "out of memory for constant \"%s\"", entry->typeText);
            return 1;
        }
        memcpy(buffer, value, (size_t)size < sizeof value ? (size_t)size : sizeof value);
        entry->address = buffer;
        return 0;
    }
    }
    return 0;
}
} // namespace

const char *ZNCFun_ValueType(const char *typeText) {
    return ZNType_SkipQualifiers(ZNType_SkipName(typeText ? typeText : ""));
}

bool ZNCFun_ValueText(const ZNCFunEntry *entry, std::string *text) {
    if (!entry->address || !entry->typeText)
        return false;
    char letter = *ZNCFun_ValueType(entry->typeText);
    char buffer[64];
    const void *p = entry->address;
    switch (letter) {
    case 'c': snprintf(buffer, sizeof buffer, "%d", *(const signed char *)p); break;
    case 'C': snprintf(buffer, sizeof buffer, "%u", *(const unsigned char *)p); break;
    case 's': snprintf(buffer, sizeof buffer, "%d", *(const short *)p); break;
    case 'S': snprintf(buffer, sizeof buffer, "%u", *(const unsigned short *)p); break;
    case 'i': snprintf(buffer, sizeof buffer, "%d", *(const int *)p); break;
    case 'I': snprintf(buffer, sizeof buffer, "%u", *(const unsigned *)p); break;
    case 'l':
    case 'q': snprintf(buffer, sizeof buffer, "%lld", *(const long long *)p); break;
    case 'L':
    case 'Q': snprintf(buffer, sizeof buffer, "0x%llx", *(const unsigned long long *)p); break;
    case 'f': snprintf(buffer, sizeof buffer, "%.9g", *(const float *)p); break;
    case 'd': snprintf(buffer, sizeof buffer, "%.17g", *(const double *)p); break;
    default: return false;
    }
    *text = buffer;
    return true;
}

extern "C" int ZNCFun_ParseType(ZNCFunEntry *entry, ZNDStr *err) {
    if (!entry)
        return 1;
    if (entry->parsedType)
        return 0;
    const char *text = entry->typeText ? entry->typeText : "";
    switch (entry->kind) {
    case ZNCFUN_FUNCTION: {
        if (text[0] != '<' || !ZNType_IsValid(text)) {
            ZNCFun_Error(err, "invalid function type encoding \"%s\"", text);
            return 1;
        }
        const char *signature = ZNSig_FromPrototype(text + 1, err);
        if (!signature)
            return 1;
        entry->parsedType = signature;
        return 0;
    }
    case ZNCFUN_GLOBAL:
    case ZNCFUN_CONSTANT:
        if (strcmp(text, "?") != 0 && !ZNType_IsValid(ZNCFun_ValueType(text))) {
            ZNCFun_Error(err, "invalid data type encoding \"%s\"", text);
            return 1;
        }
        entry->parsedType = ZNSig_Unique(text);
        return 0;
    }
    ZNAssertFailed(__FILE__, __LINE__);
    return 0;
}

extern "C" int ZNCFun_Resolve(ZNCFunEntry *entry, ZNDStr *err) {
    if (!entry)
        return 1;
    return resolveAlias(entry, err, aliasDepth);
}

extern "C" void *ZNCFun_FindSymbol(const char *text, ZNDStr *err) {
    if (!text)
        text = "";
    const char *firstColon = strchr(text, ':');
    std::string module = firstColon ? std::string(text, (size_t)(firstColon - text)) : "";
    const char *symbol = firstColon ? strrchr(text, ':') + 1 : text;
    char error[512];
    const char *path = firstColon ? ZNPlat_ModulePath(module.c_str()) : nullptr;
    void *address = nullptr;
    if (firstColon && !path)
        snprintf(error, sizeof error, "0");
    else
        address = ZNPlat_SymbolIn(path, symbol, error, sizeof error);
    if (!address)
        address = ZNPlat_SymbolInAnyObject(symbol);
    if (!address)
        ZNCFun_Error(err, "cannot find address for \"%s::%s\", error %s", module.c_str(), symbol,
                     error);
    return address;
}

namespace {
int addObject(uintptr_t base, const char *path, void *data) {
    [static_cast<NSMutableDictionary *>(data) setObject:[NSString stringWithUTF8String:path]
                                                 forKey:[NSNumber numberWithLong:(long)base]];
    return 0;
}
} // namespace

extern "C" id ZNCFun_AllDlls(void) {
    NSMutableDictionary *objects = [NSMutableDictionary dictionary];
    ZNPlat_EnumerateObjects(addObject, objects);
    return objects;
}
