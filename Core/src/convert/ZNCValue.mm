// Store and fetch of one C datum: scalars, objects, strings, bit fields and
// pointers here; compounds in ZNCValueCompound.mm.

#import <Foundation/Foundation.h>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

#include "convert/ZNCValuePrivate.h"
#include "ZNPlatform.h"
#include "types/ZNTypeInternal.h"

#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

namespace zncv {

unsigned long storePartFlags(unsigned long flags) {
    flags &= ~(ZNCONV_PROMOTED | ZNCONV_BIT_POSITION_MASK);
    if (!ZNOpt_MallocAutoreleased)
        flags |= ZNCONV_OWNED;
    else if (!(flags & ZNCONV_OWNED))
        flags |= ZNCONV_AUTORELEASE;
    return flags;
}

unsigned long fetchPartFlags(unsigned long flags) {
    return flags & ~(ZNCONV_PROMOTED | ZNCONV_OWNED | ZNCONV_BIT_POSITION_MASK);
}

static thread_local int depth = 0;

Depth::Depth() : ok_(++depth <= zntype::kMaxDepth) {}
Depth::~Depth() { depth--; }

} // namespace zncv

using namespace zncv;

namespace {

const unsigned long kNoPosition = ~(ZNCONV_PROMOTED | ZNCONV_BIT_POSITION_MASK);

bool checkLang(ZNDStr *err, ZNLang *lang, const char *type) {
    ZNAssert(err != nullptr && lang != nullptr);
    if (!err)
        return false;
    if (!lang || !lang->converters) {
        ZNDStr_Appendf(err, "no language table");
        return false;
    }
    if (!type) {
        ZNDStr_Appendf(err, "no type");
        return false;
    }
    return true;
}

bool checkAddress(ZNDStr *err, const char *type, const void *address, unsigned long flags,
                  bool store) {
    if (flags & ZNCONV_CHECK) {
        const char *why = ZNAddr_Check(type, address);
        if (why) {
            ZNDStr_Appendf(err, "%s (\"%.*s\"@0x%lx)", why, typeLength(type), type,
                           (unsigned long)(uintptr_t)address);
            return false;
        }
    } else if (!address) {
        ZNDStr_Appendf(err, store ? "cannot write value at NULL address"
                                  : "cannot read value from NULL address");
        return false;
    }
    return true;
}

// The C string pointer at `address` under ZNCONV_CHECK.
bool checkStringPointer(ZNDStr *err, void *address) {
    const char *s = *static_cast<const char **>(address);
    if (!s)
        return true; // nothing to check
    const char *why = ZNAddr_Check("c", s);
    if (!why && !ZNPlat_StringIsReadable(s))
        why = "illegal address";
    if (why) {
        ZNDStr_Appendf(err, "%s (\"c\"@0x%lx)", why, (unsigned long)(uintptr_t)s);
        return false;
    }
    return true;
}

bool checkObject(ZNDStr *err, id object) {
    const char *why = ZNId_Check(object);
    if (why) {
        ZNDStr_Appendf(err, "%s (object at 0x%lx)", why, (unsigned long)(uintptr_t)object);
        return false;
    }
    return true;
}

bool isKindOf(id object, Class ancestor) {
    if (!ancestor)
        return false;
    for (Class c = object_getClass(object); c; c = class_getSuperclass(c))
        if (c == ancestor)
            return true;
    return false;
}

// Instances only, and never autorelease pools or protocols.
bool retainable(id object) {
    return object && !class_isMetaClass(object_getClass(object)) &&
           !isKindOf(object, ZNNSAutoreleasePoolClass) && !isKindOf(object, ZNProtocolClass);
}

// ZNId_CheckType reads class names in double quotes; the core's encodings
// carry them in single quotes.
int checkType(id object, const char *type, ZNDStr *err) {
    std::string quoted;
    if (type[0] == '@' && type[1] == '\'') {
        const char *close = strchr(type + 2, '\'');
        size_t length = close ? (size_t)(close - type - 2) : strlen(type + 2);
        quoted = "@\"" + std::string(type + 2, length) + "\"";
        type = quoted.c_str();
    }
    return ZNId_CheckType(object, type, "bad object type: ", err);
}

int storeObject(ZNDStr *err, ZNConverterSlot *slot, void *value, void *address, const char *type,
                unsigned long flags) {
    id *datum = static_cast<id *>(address);
    id old = *datum;
    if ((flags & ZNCONV_CHECK) && !checkObject(err, old))
        return 1;
    bool owned = flags & ZNCONV_OWNED;
    // Autoreleased objects the converter makes must live until retained.
    NSAutoreleasePool *pool = owned ? [NSAutoreleasePool new] : nil;
    int rc = slot->store(err, value, address, type, flags);
    if (rc == 0) {
        id now = *datum;
        if (*type == '#' && now) {
            if (!checkObject(err, now))
                rc = 1;
            else if (!class_isMetaClass(object_getClass(now))) {
                ZNDStr_Appendf(err, "expected class, but got instance");
                rc = 1;
            }
        }
        if (rc == 0 && ZNOpt_RuntimeTypeCheck && checkType(now, type, err))
            rc = 1;
        if (rc != 0) {
            *datum = old;
        } else if (owned) {
            if (retainable(now))
                [now retain];
            if (retainable(old))
                [old release];
        }
    }
    [pool release];
    return rc;
}

int fetchObject(ZNDStr *err, ZNConverterSlot *slot, void *out, void *address, const char *type,
                unsigned long flags) {
    id object = *static_cast<id *>(address);
    if (object && ((flags & ZNCONV_CHECK) || ZNOpt_RuntimeTypeCheck)) {
        if (!checkObject(err, object))
            return 1;
        if (ZNOpt_RuntimeTypeCheck && checkType(object, type, err))
            return 1;
    }
    return slot->fetch(err, out, address, type, flags);
}

// A bit field's unit, first bit and width.
struct Bits {
    int unitBits;
    int position;
    int width;
};

bool bitsOf(ZNDStr *err, const char *type, const void *address, unsigned long flags, Bits *b,
            bool store) {
    zntype::BitField bf;
    if (!zntype::parseBitField(type, &bf) || bf.width < 0 || (bf.gnu && bf.position < 0)) {
        ZNDStr_Appendf(
            err, store ? "cannot convert to type \"%.*s\"" : "cannot convert from type \"%.*s\"",
            typeLength(type), type);
        return false;
    }
    b->unitBits = bf.gnu ? zntype::unitBits(bf.unit) : 32;
    b->position =
        bf.gnu ? (int)(bf.position % b->unitBits) : (int)(flags & ZNCONV_BIT_POSITION_MASK);
    b->width = bf.width > b->unitBits ? b->unitBits : (int)bf.width;
    // Bits outside the unit are dropped.
    ZNAssert(bf.width <= b->unitBits && b->position + b->width <= b->unitBits);
    ZNAssert((uintptr_t)address % (uintptr_t)(b->unitBits / 8) == 0);
    return true;
}

uint64_t widthMask(int width) { return width >= 64 ? ~0ull : (1ull << width) - 1; }

uint64_t readUnit(const void *address, int unitBits) {
    uint64_t unit = 0;
    memcpy(&unit, address, (size_t)unitBits / 8); // little-endian: the low bytes
    return unit;
}

int storeBits(ZNDStr *err, ZNConverterTable *conv, void *value, void *address, const char *type,
              unsigned long flags) {
    Bits b;
    if (!bitsOf(err, type, address, flags, &b, true))
        return 1;
    unsigned long slotFlags = flags & kNoPosition;
    uint64_t v;
    if (b.width <= 32) {
        int tmp = 0;
        if (conv->intSlot.store(err, value, &tmp, "i", slotFlags))
            return 1;
        v = (uint64_t)(uint32_t)tmp;
    } else {
        unsigned long long tmp = 0;
        if (conv->ulongLong.store(err, value, &tmp, "Q", slotFlags))
            return 1;
        v = tmp;
    }
    if (b.position >= b.unitBits || b.width == 0)
        return 0;
    uint64_t field = widthMask(b.width) << b.position;
    uint64_t unit = readUnit(address, b.unitBits);
    unit = (unit & ~field) | ((v << b.position) & field);
    memcpy(address, &unit, (size_t)b.unitBits / 8);
    return 0;
}

int fetchBits(ZNDStr *err, ZNConverterTable *conv, void *out, void *address, const char *type,
              unsigned long flags) {
    Bits b;
    if (!bitsOf(err, type, address, flags, &b, false))
        return 1;
    uint64_t v = 0;
    if (b.position < b.unitBits)
        v = (readUnit(address, b.unitBits) >> b.position) & widthMask(b.width);
    unsigned long slotFlags = flags & kNoPosition;
    if (b.width <= 32) {
        int tmp = (int)(uint32_t)v;
        return conv->intSlot.fetch(err, out, &tmp, "i", slotFlags);
    }
    unsigned long long tmp = v;
    return conv->ulongLong.fetch(err, out, &tmp, "Q", slotFlags);
}

int storePointerValue(ZNDStr *err, ZNLang *lang, void *value, void *address, const char *type,
                      unsigned long flags) {
    void **datum = static_cast<void **>(address);
    void *previous = *datum;
    bool owned = flags & ZNCONV_OWNED;
    int rc = lang->converters->pointer.store(err, value, address, type, flags);
    if (rc == 0 && owned)
        ownedReplace(datum, previous, nullptr, 0);
    if (rc != 4)
        return rc;
    // Allocate the pointee and convert into it.
    const char *pointee = zntype::typeStart(type + 1);
    long size = *pointee == 'v' || *type == '<' ? -1 : ZNType_Size(pointee);
    if (size < 0) {
        ZNDStr_Appendf(err, "pointer type \"%.*s\" size is not known", typeLength(type), type);
        return 1;
    }
    size_t bytes = size > 0 ? (size_t)size : 1;
    void *block;
    if (owned) {
        // Outlives the call: heap memory, freed when the pointer is replaced.
        block = calloc(1, bytes);
        if (!block) {
            ZNDStr_Appendf(err, "cannot allocate %ld bytes for pointer of type \"%.*s\"", size,
                           typeLength(type), type);
            return 1;
        }
    } else if (flags & ZNCONV_CYCLIC_POOL) {
        block = ZNTemp_Cyclic(bytes);
    } else if (flags & ZNCONV_AUTORELEASE) {
        block = ZNTemp_Bytes(bytes);
    } else {
        block = ZNTemp_Alloc(bytes);
    }
    *datum = block;
    if (owned)
        ownedReplace(datum, previous, block, bytes);
    if (ZNCValue_Store(err, lang, value, block, pointee, storePartFlags(flags))) {
        ZNDStr_Appendf(err, "\n    (while converting to pointer of type \"%.*s\")",
                       typeLength(type), type);
        return 1;
    }
    return 0;
}

bool isCompound(char c) { return c == '[' || c == '{' || c == '('; }
bool isPointer(char c) { return c == '^' || c == '|' || c == '<'; }

// The one type at `t`, terminated.  Pointer converters keep the type in the
// value they make, so they never see the rest of a method's signature.
class OneType {
  public:
    explicit OneType(const char *t) {
        const char *end = ZNType_Skip(t);
        if (!*end) {
            text_ = t;
            return;
        }
        size_t length = (size_t)(end - t);
        if (length < sizeof small_) {
            memcpy(small_, t, length);
            small_[length] = '\0';
            text_ = small_;
        } else {
            large_.assign(t, length);
            text_ = large_.c_str();
        }
    }
    OneType(const OneType &) = delete;
    OneType &operator=(const OneType &) = delete;
    const char *c_str() const { return text_; }

  private:
    char small_[64];
    std::string large_;
    const char *text_;
};

} // namespace

extern "C" int ZNCValue_Store(ZNDStr *err, ZNLang *lang, void *value, void *address,
                              const char *type, unsigned long flags) {
    if (!checkLang(err, lang, type) || !checkAddress(err, type, address, flags, true))
        return 1;
    Depth depth;
    if (!depth.ok()) {
        ZNDStr_Appendf(err, "type \"%.*s\" is nested too deeply", typeLength(type), type);
        return 1;
    }
    const char *t = ZNType_Canonical(zntype::typeStart(type));
    ZNConverterTable *conv = lang->converters;
    switch (*t) {
    case '@':
    case '#': return storeObject(err, ZNLang_SlotForType(conv, t, 1), value, address, t, flags);
    case '*':
        if ((flags & ZNCONV_CHECK) && !checkStringPointer(err, address))
            return 1;
        return conv->cString.store(err, value, address, t, flags);
    case 'b': return storeBits(err, conv, value, address, t, flags);
    case 'D': {
        double tmp = 0;
        if (conv->doubleSlot.store(err, value, &tmp, "d", flags & kNoPosition))
            return 1;
        long double wide = tmp;
        memcpy(address, &wide, sizeof wide);
        return 0;
    }
    default: break;
    }
    if (isCompound(*t) || isPointer(*t)) {
        ZNCTypeRecord *ctype = ZNLang_FindCType(lang, t);
        if (ctype && ctype->store)
            return ctype->store(err, value, address, t, flags);
        if (isPointer(*t)) {
            OneType one(t);
            return storePointerValue(err, lang, value, address, one.c_str(), flags);
        }
        return storeCompound(err, lang, value, static_cast<char *>(address), t, flags);
    }
    ZNConverterSlot *slot = ZNLang_SlotForType(conv, t, 1);
    if (!slot) {
        ZNDStr_Appendf(err, "cannot convert to type \"%.*s\"", typeLength(t), t);
        return 1;
    }
    return slot->store(err, value, address, t, flags);
}

extern "C" int ZNCValue_Fetch(ZNDStr *err, ZNLang *lang, void *outValue, void *address,
                              const char *type, unsigned long flags) {
    void **out = static_cast<void **>(outValue);
    if (out)
        *out = nullptr;
    if (!checkLang(err, lang, type))
        return 1;
    if (!out) {
        ZNAssert(out != nullptr);
        ZNDStr_Appendf(err, "no place for the value");
        return 1;
    }
    if (!checkAddress(err, type, address, flags, false))
        return 1;
    Depth depth;
    if (!depth.ok()) {
        ZNDStr_Appendf(err, "type \"%.*s\" is nested too deeply", typeLength(type), type);
        return 1;
    }
    const char *t = ZNType_Canonical(zntype::typeStart(type));
    ZNConverterTable *conv = lang->converters;
    switch (*t) {
    case '@':
    case '#': return fetchObject(err, ZNLang_SlotForType(conv, t, 0), out, address, t, flags);
    case '*':
    case '%':
        if ((flags & ZNCONV_CHECK) && !checkStringPointer(err, address))
            return 1;
        return conv->cString.fetch(err, out, address, t, flags);
    case 'b': return fetchBits(err, conv, out, address, t, flags);
    case 'D': {
        long double wide;
        memcpy(&wide, address, sizeof wide);
        double tmp = (double)wide;
        return conv->doubleSlot.fetch(err, out, &tmp, "d", flags & kNoPosition);
    }
    default: break;
    }
    if (isCompound(*t) || isPointer(*t)) {
        ZNCTypeRecord *ctype = ZNLang_FindCType(lang, t);
        if (ctype && ctype->fetch)
            return ctype->fetch(err, out, address, t, flags);
        if (isPointer(*t)) {
            OneType one(t);
            return conv->pointer.fetch(err, out, address, one.c_str(), flags);
        }
        return fetchCompound(err, lang, out, static_cast<char *>(address), t, flags);
    }
    ZNConverterSlot *slot = ZNLang_SlotForType(conv, t, 0);
    if (!slot) {
        ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", typeLength(t), t);
        return 1;
    }
    return slot->fetch(err, out, address, t, flags);
}

namespace {
struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
} // namespace

extern "C" int ZNCValue_Coerce(ZNDStr *err, ZNLang *lang, void *value, void *outValue,
                               const char *type, unsigned long flags) {
    if (outValue)
        *static_cast<void **>(outValue) = nullptr;
    if (!checkLang(err, lang, type))
        return 1;
    if (!outValue) {
        ZNAssert(outValue != nullptr);
        ZNDStr_Appendf(err, "no place for the value");
        return 1;
    }
    long size = ZNType_Size(type);
    if (size < 0) {
        ZNDStr_Appendf(err, "cannot convert type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    size_t bytes = (size_t)size + 32;
    size_t alignment = (size_t)ZNType_Alignment(type);
    if (alignment < alignof(max_align_t))
        alignment = alignof(max_align_t);
    void *raw = nullptr;
    if (posix_memalign(&raw, alignment, bytes) != 0) {
        ZNDStr_Appendf(err, "cannot allocate %ld bytes for type \"%.*s\"", size, typeLength(type),
                       type);
        return 1;
    }
    std::unique_ptr<void, FreeDeleter> buffer(raw);
    memset(raw, 0, bytes);
    int start = err->length;
    int rc = ZNCValue_Store(err, lang, value, raw, type, flags);
    if (rc == 0) {
        ZNDStr_SetLength(err, start);
        rc = ZNCValue_Fetch(err, lang, outValue, raw, type, flags);
    }
    // The temporary owns nothing once it is gone.
    ownedForget(raw, bytes);
    return rc;
}
