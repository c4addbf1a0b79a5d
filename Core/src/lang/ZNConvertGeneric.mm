// The converter pieces shared by every language table.
#include <KelCore/Bridge/ZNConvertGeneric.h>

#include <KelCore/ZNLog.h>
#include <KelCore/ZNType.h>

#include "methods/ZNMethodPrivate.h"

#include <string.h>

extern "C" int ZNConvert_TypeLength(const char *type) { return (int)(ZNType_Skip(type) - type); }

extern "C" char ZNConvert_Letter(const char *type) { return *ZNType_SkipQualifiers(type); }

extern "C" int ZNConvert_IntegerWidth(char letter) {
    switch (letter) {
    case 'c':
    case 'C':
    case 'B': return 1;
    case 's':
    case 'S': return 2;
    case 'i':
    case 'I': return 4;
    case 'l':
    case 'L':
    case 'q':
    case 'Q': return 8;
    default: return 0;
    }
}

extern "C" int ZNConvert_IsUnsigned(char letter) {
    switch (letter) {
    case 'C':
    case 'B':
    case 'S':
    case 'I':
    case 'L':
    case 'Q': return 1;
    default: return 0;
    }
}

extern "C" int ZNConvert_StoreInteger(void *address, char letter, uint64_t bits,
                                      unsigned long flags) {
    int width = ZNConvert_IntegerWidth(letter);
    if (!width)
        return 1;
    if (flags & ZNCONV_PROMOTED) {
        int shift = 64 - 8 * width;
        uint64_t high = shift ? bits << shift : bits;
        uint64_t slot =
            ZNConvert_IsUnsigned(letter) ? high >> shift : (uint64_t)((int64_t)high >> shift);
        memcpy(address, &slot, sizeof slot);
        return 0;
    }
    memcpy(address, &bits, (size_t)width); // little-endian: the low bytes
    return 0;
}

extern "C" const char *ZNConvert_Atom(const char *text) { return ZNSig_Unique(text); }

extern "C" int ZNConvert_FetchGeneric(ZNDStr *err, void *out, void *, const char *type,
                                      unsigned long flags) {
    *static_cast<void **>(out) = nullptr;
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE)
        return 0;
    ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", ZNConvert_TypeLength(type), type);
    return 1;
}

extern "C" int ZNConvert_StoreGeneric(ZNDStr *err, void *, void *, const char *type,
                                      unsigned long flags) {
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE)
        return 0;
    ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", ZNConvert_TypeLength(type), type);
    return 1;
}

extern "C" int ZNConvert_StoreVoid(ZNDStr *, void *, void *, const char *, unsigned long) {
    return 0;
}

extern "C" int ZNConvert_FetchBits(ZNDStr *err, void *, void *, const char *, unsigned long) {
    ZNAssertFailed(__FILE__, __LINE__);
    ZNDStr_Appendf(err, "bit fields are converted by the core");
    return 1;
}

extern "C" int ZNConvert_StoreBits(ZNDStr *err, void *, void *, const char *, unsigned long) {
    ZNAssertFailed(__FILE__, __LINE__);
    ZNDStr_Appendf(err, "bit fields are converted by the core");
    return 1;
}
