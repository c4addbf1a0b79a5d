/*
 * ZNConvertGeneric: the converter pieces every language's table shares:
 * type letters and integer widths, the read and write of an integer slot,
 * the object converters' choice by flags and the end of an object or
 * class store, atoms, and the slots of void,
 * unconvertible types and bit fields.
 */
#ifndef KELCORE_ZNCONVERTGENERIC_H
#define KELCORE_ZNCONVERTGENERIC_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>

#include <stdint.h>

ZN_BEGIN_DECLS

/* Length of the first type of `type`, for "%.*s" in messages. */
ZN_EXPORT int ZNConvert_TypeLength(const char *type);

/* The type's letter after its qualifiers. */
ZN_EXPORT char ZNConvert_Letter(const char *type);

/* Bytes of an integer letter (c C B s S i I l L q Q); 0 for any other. */
ZN_EXPORT int ZNConvert_IntegerWidth(char letter);

/* True for C B S I L Q. */
ZN_EXPORT int ZNConvert_IsUnsigned(char letter);

/* Writes the low bytes of `bits` at the letter's width; with ZNCONV_PROMOTED
 * in `flags`, a register-sized slot of the value sign- or zero-extended.
 * 1 (nothing written) when the letter is not an integer letter. */
ZN_EXPORT int ZNConvert_StoreInteger(void *address, char letter, uint64_t bits,
                                     unsigned long flags);

/* What ZNConvert_LoadInteger read. */
#define ZNCONV_INT_NONE 0     /* not an integer letter: nothing read */
#define ZNCONV_INT_SIGNED 1   /* *value is the value */
#define ZNCONV_INT_UNSIGNED 2 /* (uint64_t)*value is the value */

/* Reads the integer of `letter` at `address` at the letter's width (a
 * promoted slot reads the same: its low bytes are the value on this
 * little-endian machine), sign- or zero-extended into *value. */
static inline int ZNConvert_LoadInteger(const void *address, char letter, int64_t *value) {
    switch (letter) {
    case 'c': *value = *(const int8_t *)address; return ZNCONV_INT_SIGNED;
    case 'C':
    case 'B': *value = *(const uint8_t *)address; return ZNCONV_INT_UNSIGNED;
    case 's': *value = *(const int16_t *)address; return ZNCONV_INT_SIGNED;
    case 'S': *value = *(const uint16_t *)address; return ZNCONV_INT_UNSIGNED;
    case 'i': *value = *(const int32_t *)address; return ZNCONV_INT_SIGNED;
    case 'I': *value = *(const uint32_t *)address; return ZNCONV_INT_UNSIGNED;
    case 'l':
    case 'q': *value = *(const int64_t *)address; return ZNCONV_INT_SIGNED;
    case 'L':
    case 'Q': *value = (int64_t) * (const uint64_t *)address; return ZNCONV_INT_UNSIGNED;
    default: return ZNCONV_INT_NONE;
    }
}

/*
 * The end of a store of an object ('@') or a class ('#'): `object`, as the
 * bridge's look-up of the script value gave it, written at `address`; or,
 * when the look-up failed (ZNID_FAILED, or `failed` for a class), 1 with
 * "\n  (while converting to id)" or "... to Class)" after its message.
 */
static inline int ZNConvert_PutObject(ZNDStr *err, id object, void *address) {
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "\n  (while converting to id)", -1);
        return 1;
    }
    *(id *)address = object;
    return 0;
}
static inline int ZNConvert_PutClass(ZNDStr *err, id cls, int failed, void *address) {
    if (failed || cls == ZNID_FAILED) {
        ZNDStr_Append(err, "\n  (while converting to Class)", -1);
        return 1;
    }
    *(id *)address = cls;
    return 0;
}

/*
 * The object converters of a bridge, given its three ways each way: the
 * fetch of an object ('@') into *(void **)out by the script value `wrapped`
 * (ZNCONV_FETCH_OBJECT_WRAPPED), `converted` (ZNCONV_FETCH_OBJECT_CONVERTED)
 * or `plain` (neither) makes of it, 1 when that gives null; and the store
 * of the object that `unwrapped` (ZNCONV_STORE_OBJECT_WRAPPED_ONLY),
 * `converted` (ZNCONV_STORE_OBJECT_CONVERTED) or `automatic` finds for the
 * script value, ended by ZNConvert_PutObject.  Inline, so that a bridge's
 * constant functions are called directly.
 */
typedef void *(*ZNObjectValueFunc)(id object, ZNDStr *err);
typedef id (*ZNValueObjectFunc)(void *value, ZNDStr *err);
static inline int ZNConvert_FetchObjectBy(ZNDStr *err, void *out, id object, unsigned long flags,
                                          ZNObjectValueFunc wrapped, ZNObjectValueFunc converted,
                                          ZNObjectValueFunc plain) {
    void *value = (flags & ZNCONV_FETCH_OBJECT_WRAPPED)     ? wrapped(object, err)
                  : (flags & ZNCONV_FETCH_OBJECT_CONVERTED) ? converted(object, err)
                                                            : plain(object, err);
    *(void **)out = value;
    return value ? 0 : 1;
}
static inline int ZNConvert_StoreObjectBy(ZNDStr *err, void *value, void *address,
                                          unsigned long flags, ZNValueObjectFunc unwrapped,
                                          ZNValueObjectFunc converted,
                                          ZNValueObjectFunc automatic) {
    id object = (flags & ZNCONV_STORE_OBJECT_WRAPPED_ONLY) ? unwrapped(value, err)
                : (flags & ZNCONV_STORE_OBJECT_CONVERTED)  ? converted(value, err)
                                                           : automatic(value, err);
    return ZNConvert_PutObject(err, object, address);
}

/* A unique, never freed copy of `text`: the value of a '%' slot. */
ZN_EXPORT const char *ZNConvert_Atom(const char *text);

/* Unconvertible types: a null value, or "cannot convert from/to type" unless
 * ZNCONV_IGNORE_UNCONVERTIBLE is set. */
ZN_EXPORT int ZNConvert_FetchGeneric(ZNDStr *err, void *out, void *address, const char *type,
                                     unsigned long flags);
ZN_EXPORT int ZNConvert_StoreGeneric(ZNDStr *err, void *value, void *address, const char *type,
                                     unsigned long flags);

/* Storing into void does nothing (its fetch is each language's nothing). */
ZN_EXPORT int ZNConvert_StoreVoid(ZNDStr *err, void *value, void *address, const char *type,
                                  unsigned long flags);

/* The core converts bit fields itself and never selects these: an assertion
 * failure and an error. */
ZN_EXPORT int ZNConvert_FetchBits(ZNDStr *err, void *out, void *address, const char *type,
                                  unsigned long flags);
ZN_EXPORT int ZNConvert_StoreBits(ZNDStr *err, void *value, void *address, const char *type,
                                  unsigned long flags);

ZN_END_DECLS

#endif
