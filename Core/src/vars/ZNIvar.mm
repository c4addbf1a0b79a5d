// Instance variables: lookup by name through the class chain, the instance
// layout as a structure encoding, and enumeration.

#include <KelCore/ZNType.h>
#include <KelCore/ZNLog.h>

#include "types/ZNTypeInternal.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

using namespace zntype;

namespace {

// The instance variables a class declares itself, in declaration order.
class IvarList {
  public:
    explicit IvarList(Class cls) : list_(class_copyIvarList(cls, &count_)) {}
    ~IvarList() { free(list_); }
    IvarList(const IvarList &) = delete;
    IvarList &operator=(const IvarList &) = delete;
    unsigned count() const { return list_ ? count_ : 0; }
    Ivar operator[](unsigned i) const { return list_[i]; }

  private:
    unsigned count_ = 0; // before list_: the list's initialiser sets it
    Ivar *list_;
};

// Classes held in containers (g++ cannot instantiate containers of Class itself).
struct Level {
    Class cls;
};
using Chain = std::vector<Level>;

// The class chain from the root down to cls.  A metaclass's chain holds
// only metaclasses (the root metaclass's superclass is a plain class).
Chain chainOf(Class cls) {
    Chain chain;
    bool meta = class_isMetaClass(cls);
    for (Class c = cls; c; c = class_getSuperclass(c)) {
        if (meta && !class_isMetaClass(c))
            break;
        chain.insert(chain.begin(), Level{c});
    }
    return chain;
}

// Where enumeration and the structure encoding start: the class nearest to
// cls whose first instance variable lies at offset 0, else the root.
size_t startLevel(const Chain &chain) {
    for (size_t i = chain.size(); i-- > 0;) {
        IvarList ivars(chain[i].cls);
        if (ivars.count() && ivar_getOffset(ivars[0]) == 0)
            return i;
    }
    return 0;
}

long roundUp(long value, long align) {
    return align > 1 ? (value + align - 1) / align * align : value;
}

const char *typeOf(Ivar ivar) {
    const char *type = ivar_getTypeEncoding(ivar);
    return type ? type : "";
}

// Where a width-only field goes in a record whose used bits are `bits`.
long legacyFieldStart(long bits, long width) {
    if (width == 0)
        return roundUp(bits, 32);
    if (bits % 32 + width > 32)
        return bits / 32 * 32 + 32;
    return bits;
}

// Filler members from byte `from` up to byte `to`, each aligned to its size.
void appendPads(ZNDStr *ds, long from, long to, int *pads) {
    while (from < to) {
        char letter = 'c';
        long size = 1;
        if (from % 4 == 0 && from + 4 <= to) {
            letter = 'i';
            size = 4;
        } else if (from % 2 == 0 && from + 2 <= to) {
            letter = 's';
            size = 2;
        }
        ZNDStr_Appendf(ds, "\"__pad%d\"%c", (*pads)++, letter);
        from += size;
    }
}

} // namespace

extern "C" BOOL ZNIvar_Find(Class cls, const char *name, int index, ZNIvarInfo *out) {
    if (!cls || !name)
        return NO;
    bool found = false;
    int remaining = index;
    long counter = 0, previousOffset = 0;
    for (const Level &level : chainOf(cls)) {
        IvarList ivars(level.cls);
        for (unsigned i = 0; i < ivars.count(); i++) {
            Ivar ivar = ivars[i];
            const char *type = typeOf(ivar);
            long offset = (long)ivar_getOffset(ivar);
            int bit = 0;
            BitField bf;
            if (*type == 'b' && parseBitField(type, &bf) && bf.gnu) {
                // The position is authoritative; the runtime's offset is not.
                int unit = unitBits(bf.unit);
                bit = (int)(bf.position % unit);
                offset = bf.position / unit * (unit / 8);
            } else if (*type == 'b' && parseBitField(type, &bf)) {
                ZNAssert(bf.width <= 32);
                counter %= 8;
                if (counter + 8 * (previousOffset % 4) + bf.width > 32)
                    counter = 0;
                bit = (int)(counter + 8 * (offset % 4));
                previousOffset = offset;
                offset -= offset % 4;
                counter += bf.width;
            } else {
                counter = 0;
                previousOffset = offset;
            }
            if (!found) {
                const char *ivarName = ivar_getName(ivar);
                if (!ivarName || strcmp(ivarName, name) != 0)
                    continue;
                found = true;
            } else {
                remaining--;
            }
            if (remaining <= 0) {
                if (out) {
                    out->name = ivar_getName(ivar);
                    out->type = ZNType_QuoteClassNames(type);
                    out->offset = offset;
                    out->bit = bit;
                }
                return YES;
            }
        }
    }
    return NO;
}

extern "C" BOOL ZNIvar_FindInObject(id object, const char *name, int index, ZNIvarInfo *out) {
    return ZNIvar_Find(object ? object_getClass(object) : Nil, name, index, out);
}

extern "C" int ZNIvar_StructEncoding(Class cls, ZNDStr *ds) {
    if (!cls || !ds)
        return 1;
    Chain chain = chainOf(cls);
    ZNDStr_Append(ds, "{?=", 3);
    long bits = 0; // the layout so far, in bits
    long previousOffset = -1;
    bool previousBits = false;
    int running = 0, pads = 0;
    for (size_t level = startLevel(chain); level < chain.size(); level++) {
        IvarList ivars(chain[level].cls);
        for (unsigned i = 0; i < ivars.count(); i++, running++) {
            Ivar ivar = ivars[i];
            const char *type = ZNType_QuoteClassNames(typeOf(ivar));
            long offset = (long)ivar_getOffset(ivar);
            long end;
            BitField bf;
            bool isBits = *type == 'b' && parseBitField(type, &bf);
            if (isBits && bf.gnu) {
                if (bf.position < bits || bf.width < 0)
                    continue;
                end = bf.position + bf.width;
            } else if (isBits) {
                if (offset < previousOffset || (offset == previousOffset && !previousBits) ||
                    bf.width < 0 || bf.width > 32)
                    continue;
                if (offset * 8 > bits) {
                    appendPads(ds, (bits + 7) / 8, offset, &pads);
                    bits = offset * 8;
                }
                end = legacyFieldStart(bits, bf.width) + bf.width;
            } else {
                long size = ZNType_Size(type);
                long align = ZNType_Alignment(type);
                if (size < 0) {
                    ZNAssertFailed(__FILE__, __LINE__);
                    continue;
                }
                // Overlapping or misaligned variables cannot be members.
                if (offset * 8 < bits || offset % align != 0)
                    continue;
                long used = (bits + 7) / 8;
                if (offset > roundUp(used, align))
                    appendPads(ds, used, offset, &pads);
                end = (offset + size) * 8;
            }
            const char *name = ivar_getName(ivar);
            if (name)
                ZNDStr_Appendf(ds, "\"%s\"%s", name, type);
            else
                ZNDStr_Appendf(ds, "\"_%d\"%s", running, type);
            if (end > bits)
                bits = end;
            previousOffset = offset;
            previousBits = isBits;
        }
    }
    ZNDStr_Append(ds, "}", 1);
    return 0;
}

extern "C" int ZNIvar_Enumerate(void *context, void *word, id object, Class cls, BOOL allLevels,
                                ZNIvarEnumFunction function, void *data) {
    if (!cls)
        return 0;
    Chain levels;
    if (allLevels) {
        Chain chain = chainOf(cls);
        levels.assign(chain.begin() + (long)startLevel(chain), chain.end());
    } else {
        levels.push_back(Level{cls});
    }
    std::unordered_set<std::string> seen;
    int counter = 0;
    for (const Level &level : levels) {
        if (function) {
            int result = function(context, word, object, level.cls, -1, nullptr, data);
            if (result)
                return result;
        }
        IvarList ivars(level.cls);
        for (unsigned i = 0; i < ivars.count(); i++) {
            const char *name = ivar_getName(ivars[i]);
            if (!seen.insert(name ? name : "???").second)
                continue;
            if (function) {
                int result = function(context, word, object, level.cls, counter, ivars[i], data);
                if (result)
                    return result;
            }
            counter++;
        }
    }
    return 0;
}

extern "C" int ZNIvar_Count(Class cls, BOOL allLevels) {
    int count = 0;
    ZNIvar_Enumerate(
        &count, nullptr, nil, cls, allLevels,
        [](void *context, void *, id, Class, int index, Ivar, void *) {
            if (index >= 0)
                (*static_cast<int *>(context))++;
            return 0;
        },
        nullptr);
    return count;
}

namespace {
int log2Of(long alignment) {
    int n = 0;
    while ((1L << n) < alignment)
        n++;
    return n;
}
} // namespace

extern "C" BOOL ZNIvar_Add(Class cls, const char *name, const char *encoding) {
    if (!cls || !name || !encoding)
        return NO;
    const char *type = typeStart(encoding);
    long size = ZNType_Size(type);
    long alignment = ZNType_Alignment(type);
    std::string entered = type;
    BitField bf;
    if (*type == 'b') {
        if (!parseBitField(type, &bf) || bf.width < 1)
            return NO;
        char unit = bf.gnu ? bf.unit : 'I';
        int bits = unitBits(unit);
        int bit = bf.gnu ? (int)(bf.position % bits) : 0;
        if (bf.width > bits || bit + bf.width > bits)
            return NO;
        size = alignment = bits / 8;
        // Where class_addIvar will put the unit.
        long offset = roundUp((long)class_getInstanceSize(cls), alignment);
        entered = "b" + std::to_string(offset * 8 + bit) + unit + std::to_string(bf.width);
    }
    if (size <= 0 || alignment <= 0)
        return NO;
    return class_addIvar(cls, name, (size_t)size, (uint8_t)log2Of(alignment), entered.c_str());
}
