// Arrays, structures and unions, walked by the core with the language's
// sequence operations.

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNType.h>

#include "convert/ZNCValuePrivate.h"
#include "types/ZNTypeInternal.h"

#include <stdlib.h>

using namespace zncv;

namespace {

struct Array {
    long count;
    const char *element;
};

Array arrayOf(const char *type) {
    Array a{0, type + 1};
    zntype::readNumber(a.element, &a.count);
    return a;
}

bool isCharElement(const char *element) {
    const char *e = zntype::typeStart(element);
    return *e == 'c' || *e == 'C';
}

// An item that `get item` lent, released when the holder goes.
class Item {
  public:
    Item(ZNConverterTable *conv, void *sequence, long index, int nilAsNull)
        : conv_(conv), item_(conv->seqGetItem(sequence, index, nilAsNull)) {}
    ~Item() {
        if (item_)
            conv_->seqReleaseItem(item_);
    }
    Item(const Item &) = delete;
    Item &operator=(const Item &) = delete;
    void *get() const { return item_; }

  private:
    ZNConverterTable *conv_;
    void *item_;
};

int storeArray(ZNDStr *err, ZNLang *lang, void *value, char *address, const char *type,
               unsigned long flags) {
    ZNConverterTable *conv = lang->converters;
    Array a = arrayOf(type);
    if (isCharElement(a.element) && conv->charArray.store) {
        int rc = conv->charArray.store(err, value, address, type, flags);
        if (rc <= 1)
            return rc;
    }
    long size = ZNType_AlignedSize(a.element);
    if (size < 0 || a.count < 0) {
        ZNDStr_Appendf(err, "cannot convert to C array of type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    long length = conv->seqLength(value);
    if (length < 0) {
        ZNDStr_Appendf(err, "cannot convert to C array: invalid sequence");
        return 1;
    }
    if (length != a.count)
        ZNLang_Warning(lang, "bad sequence size %ld for array with %ld elements", length, a.count);
    long n = length < a.count ? length : a.count;
    unsigned long partFlags = storePartFlags(flags);
    for (long i = 0; i < n; i++) {
        Item item(conv, value, i, 0);
        if (ZNCValue_Store(err, lang, item.get(), address + i * size, a.element, partFlags)) {
            ZNDStr_Appendf(err, "\n    (while converting element %ld of type \"%.*s\" array)", i,
                           typeLength(a.element), a.element);
            return 1;
        }
    }
    return 0;
}

int fetchArray(ZNDStr *err, ZNLang *lang, void **out, char *address, const char *type,
               unsigned long flags) {
    ZNConverterTable *conv = lang->converters;
    Array a = arrayOf(type);
    if (isCharElement(a.element) && conv->charArray.fetch) {
        int rc = conv->charArray.fetch(err, out, address, type, flags);
        if (rc <= 1)
            return rc;
        *out = nullptr;
    }
    long size = ZNType_AlignedSize(a.element);
    if (size < 0 || a.count < 0) {
        ZNDStr_Appendf(err, "cannot convert from C array of type \"%.*s\"", typeLength(type), type);
        return 1;
    }
    void *sequence = conv->seqNew(a.count);
    unsigned long partFlags = fetchPartFlags(flags);
    for (long i = 0; i < a.count; i++) {
        void *item = nullptr;
        if (ZNCValue_Fetch(err, lang, &item, address + i * size, a.element, partFlags)) {
            conv->seqRelease(sequence);
            ZNDStr_Appendf(err, "\n  (while converting element %ld of type \"%.*s\" array)", i,
                           typeLength(a.element), a.element);
            return 1;
        }
        conv->seqSetItem(sequence, i, item);
    }
    *out = sequence;
    return 0;
}

// The structure or union with its member list: `type` itself, or for a
// structure without one the structure registered under its tag; null when
// the members are unknown.
const char *withMembers(const char *type) {
    zntype::Compound c;
    zntype::parseCompound(type, &c);
    if (c.members)
        return type;
    if (*type != '{')
        return nullptr;
    const char *def = ZNType_StructByTag(type);
    if (def == type || *def != '{')
        return nullptr;
    zntype::parseCompound(def, &c);
    return c.members ? def : nullptr;
}

int memberCount(const char *def) {
    zntype::Compound c;
    zntype::parseCompound(def, &c);
    return ZNType_CountMembers(c.members, c.close);
}

int storeMember(ZNDStr *err, ZNLang *lang, void *item, char *address, const ZNTypeMember &m,
                unsigned long partFlags, const char *kind) {
    if (ZNCValue_Store(err, lang, item, address + m.offset, m.type,
                       partFlags | (unsigned long)m.bit)) {
        ZNDStr_Appendf(err, "\n   (while converting %s element of type \"%.*s\")", kind,
                       typeLength(m.type), m.type);
        return 1;
    }
    return 0;
}

int mangled(ZNDStr *err, const char *kind) {
    ZNDStr_Appendf(err, "cannot convert to C %s element: mangled type", kind);
    return 1;
}

int storeStruct(ZNDStr *err, ZNLang *lang, void *value, char *address, const char *def, int members,
                unsigned long partFlags) {
    ZNConverterTable *conv = lang->converters;
    long length = conv->seqLength(value);
    if (length != members) {
        ZNDStr_Appendf(err, "bad sequence size %ld for structure with %d elements", length,
                       members);
        return 1;
    }
    ZNTypeMember m;
    int r = ZNType_FirstMember(def, &m);
    for (int i = 0; i < members; i++, r = ZNType_NextMember(&m)) {
        if (r != 1)
            return mangled(err, "struct");
        Item item(conv, value, i, 0);
        if (storeMember(err, lang, item.get(), address, m, partFlags, "struct"))
            return 1;
    }
    return 0;
}

int storeUnion(ZNDStr *err, ZNLang *lang, void *value, char *address, const char *def, int members,
               unsigned long partFlags) {
    ZNConverterTable *conv = lang->converters;
    partFlags |= ZNCONV_CHECK;
    long length = conv->seqLength(value);
    int index = 0;
    {
        Item first(conv, value, 0, 0);
        if (!first.get()) {
            ZNDStr_Appendf(err, "bad union index");
            return 1;
        }
        if (conv->intSlot.store(err, first.get(), &index, "i", 0)) {
            ZNDStr_Appendf(err, "\n    (while converting union index)");
            return 1;
        }
    }
    if (index >= 0) {
        if (length != 2) {
            ZNDStr_Appendf(err, "bad sequence size %ld for union with %d elements", length,
                           members);
            return 1;
        }
        if (index >= members) {
            ZNDStr_Appendf(err, "bad union index %d for union with %d elements", index, members);
            return 1;
        }
    } else if (length != members + 1) {
        ZNDStr_Appendf(err, "bad sequence size %ld for union with %d elements", length, members);
        return 1;
    }
    ZNTypeMember m;
    int r = ZNType_FirstMember(def, &m);
    for (int i = 0; i < members; i++, r = ZNType_NextMember(&m)) {
        if (r != 1)
            return mangled(err, "union");
        if (index >= 0 && i != index)
            continue;
        // A null item leaves its member as it is.
        Item item(conv, value, index >= 0 ? 1 : i + 1, index < 0);
        if (index < 0 && !item.get())
            continue;
        if (storeMember(err, lang, item.get(), address, m, partFlags, "union"))
            return 1;
        if (index >= 0)
            break;
    }
    return 0;
}

int fetchMembers(ZNDStr *err, ZNLang *lang, void **out, char *address, const char *def, int members,
                 unsigned long flags, bool isUnion) {
    ZNConverterTable *conv = lang->converters;
    const char *kind = isUnion ? "union" : "struct";
    void *sequence = conv->seqNew(members + (isUnion ? 1 : 0));
    *out = sequence;
    unsigned long partFlags = fetchPartFlags(flags) | (isUnion ? ZNCONV_CHECK : 0);
    if (isUnion) {
        int none = -1;
        void *item = nullptr;
        if (conv->intSlot.fetch(err, &item, &none, "i", 0)) {
            conv->seqRelease(sequence);
            *out = nullptr;
            return 1;
        }
        conv->seqSetItem(sequence, 0, item);
    }
    ZNTypeMember m;
    int r = ZNType_FirstMember(def, &m);
    for (int i = 0; i < members; i++, r = ZNType_NextMember(&m)) {
        if (r != 1) {
            conv->seqRelease(sequence);
            *out = nullptr;
            ZNDStr_Appendf(err, "cannot convert from C %s element", kind);
            return 1;
        }
        int start = err->length;
        void *item = nullptr;
        if (ZNCValue_Fetch(err, lang, &item, address + m.offset, m.type,
                           partFlags | (unsigned long)m.bit)) {
            if (isUnion) {
                // A member that cannot be read as this one stays null.
                ZNDStr_SetLength(err, start);
                continue;
            }
            conv->seqRelease(sequence);
            *out = nullptr;
            ZNDStr_Appendf(err, "\n    (while converting %s element of type \"%.*s\")", kind,
                           typeLength(m.type), m.type);
            return 1;
        }
        conv->seqSetItem(sequence, i + (isUnion ? 1 : 0), item);
    }
    return 0;
}

} // namespace

namespace zncv {

int storeCompound(ZNDStr *err, ZNLang *lang, void *value, char *address, const char *type,
                  unsigned long flags) {
    if (*type == '[')
        return storeArray(err, lang, value, address, type, flags);
    bool isUnion = *type == '(';
    const char *def = withMembers(type);
    if (!def) {
        ZNDStr_Appendf(err, "cannot convert structure to C datum; unknown signature for \"%.*s\"",
                       typeLength(type), type);
        return 1;
    }
    if (lang->converters->seqLength(value) < 0) {
        ZNDStr_Appendf(err, "cannot convert to C %s: invalid sequence",
                       isUnion ? "union" : "struct");
        return 1;
    }
    int members = memberCount(def);
    unsigned long partFlags = storePartFlags(flags);
    return isUnion ? storeUnion(err, lang, value, address, def, members, partFlags)
                   : storeStruct(err, lang, value, address, def, members, partFlags);
}

int storeFlatStruct(ZNDStr *err, ZNLang *lang, void *value, char *address,
                    const ZNCValueFlatMember *members, size_t count, unsigned long flags) {
    // The levels the general store counts: the structure and a member.
    Depth outer, inner;
    if (!outer.ok() || !inner.ok())
        return 1;
    ZNConverterTable *conv = lang->converters;
    if (conv->seqLength(value) != (long)count)
        return 1;
    unsigned long partFlags = storePartFlags(flags);
    int start = err->length;
    for (size_t i = 0; i < count; i++) {
        const ZNCValueFlatMember &m = members[i];
        ZNConverterSlot *slot = ZNLang_SlotForType(conv, m.type, 1);
        Item item(conv, value, (long)i, 0);
        if (!slot || slot->store(err, item.get(), address + m.offset, m.type, partFlags)) {
            ZNDStr_SetLength(err, start);
            return 1;
        }
    }
    return 0;
}

int fetchCompound(ZNDStr *err, ZNLang *lang, void **out, char *address, const char *type,
                  unsigned long flags) {
    if (*type == '[')
        return fetchArray(err, lang, out, address, type, flags);
    const char *def = withMembers(type);
    if (!def) {
        ZNDStr_Appendf(err, "cannot convert C structure datum; unknown signature for \"%.*s\"",
                       typeLength(type), type);
        return 1;
    }
    return fetchMembers(err, lang, out, address, def, memberCount(def), flags, *type == '(');
}

} // namespace zncv
