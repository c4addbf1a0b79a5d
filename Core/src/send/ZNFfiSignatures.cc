// Call interfaces per signature text, and their variadic extensions.

#include "send/ZNFfi.h"
#include "ZNFfiDirect.h"

#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNType.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// The front of the cache: slots keyed by the address of the signature
// text, each pointing at an immutable alias {address, entry}.  A hit still
// compares the text, since the memory of a signature may be reused.
// Aliases are never freed (a reader may hold one); there is one per
// address, replaced only when the text at that address changes.
struct Alias {
    const char *types;
    const ZNFfiSig *sig;
};
constexpr unsigned kFrontSize = 256;

// Behind the front, every alias by address, read without the lock: open
// addressing, at most half full, entries replaced but never removed.  A
// grown table replaces the old one, which stays for readers still in it.
struct AliasTable {
    explicit AliasTable(size_t capacity)
        : mask(capacity - 1), slots(new std::atomic<const Alias *>[capacity]) {
        for (size_t i = 0; i < capacity; i++)
            slots[i].store(nullptr, std::memory_order_relaxed);
    }
    size_t mask;
    std::unique_ptr<std::atomic<const Alias *>[]> slots;
};

size_t addressHome(const char *types, size_t mask) {
    return (size_t)(((uintptr_t)types * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

struct Cache {
    std::mutex lock;
    std::unordered_map<std::string, ZNFfiSig *> byText;
    std::unordered_map<const char *, Alias *> aliases;
    std::map<std::pair<const ZNFfiSig *, std::string>, ZNFfiSig *> extended;
    std::atomic<const Alias *> front[kFrontSize] = {};
    std::atomic<const AliasTable *> byAddress{nullptr};
    std::vector<std::unique_ptr<AliasTable>> tables; // every one made; the last is current
    size_t addressCount = 0;
};

// Under the lock: `alias` becomes the entry of its address.
void enterAlias(Cache &c, const Alias *alias) {
    AliasTable *t = c.tables.empty() ? nullptr : c.tables.back().get();
    if (!t || (c.addressCount + 1) * 2 > t->mask + 1) {
        auto grown = std::make_unique<AliasTable>(t ? (t->mask + 1) * 2 : 1024);
        if (t)
            for (size_t i = 0; i <= t->mask; i++)
                if (const Alias *old = t->slots[i].load(std::memory_order_relaxed)) {
                    size_t j = addressHome(old->types, grown->mask);
                    while (grown->slots[j].load(std::memory_order_relaxed))
                        j = (j + 1) & grown->mask;
                    grown->slots[j].store(old, std::memory_order_relaxed);
                }
        t = grown.get();
        c.tables.push_back(std::move(grown));
        c.byAddress.store(t, std::memory_order_release);
    }
    size_t i = addressHome(alias->types, t->mask);
    for (const Alias *a; (a = t->slots[i].load(std::memory_order_relaxed)); i = (i + 1) & t->mask)
        if (a->types == alias->types) {
            t->slots[i].store(alias, std::memory_order_release);
            return;
        }
    t->slots[i].store(alias, std::memory_order_release);
    c.addressCount++;
}

Cache &cache() {
    static Cache *c = new Cache;
    return *c;
}

unsigned frontSlot(const char *types) { return (unsigned)((uintptr_t)types >> 3) % kFrontSize; }

// Signatures are short: a plain loop beats the library's setup cost.
bool sameText(const char *a, const char *b) {
    while (*a && *a == *b)
        a++, b++;
    return *a == *b;
}

const char *typeStart(const char *p) { return ZNType_SkipQualifiers(ZNType_SkipName(p)); }

ZNFfiReturn returnKind(const char *t) {
    switch (*t) {
    case 'v': return ZNFfiReturn::Void;
    case 'c':
    case 's':
    case 'i':
    case 'l':
    case 'q': return ZNFfiReturn::Signed;
    case 'C':
    case 'B':
    case 'S':
    case 'I':
    case 'L':
    case 'Q':
    case '@':
    case '#':
    case ':':
    case '*':
    case '%':
    case '^':
    case '|':
    case '<': return ZNFfiReturn::Unsigned;
    case 'f': return ZNFfiReturn::Float;
    case 'd': return ZNFfiReturn::Double;
    default: return ZNFfiReturn::Memory;
    }
}

// Reads the offset after a type: digits, or '+' and digits for the
// register part of a frame, which this layout does not use.
bool readOffset(const char *&p, long *offset) {
    const char *q = p;
    if (*q == '+' || *q == '-')
        return false;
    if (*q < '0' || *q > '9')
        return false;
    *offset = strtol(q, const_cast<char **>(&p), 10);
    return true;
}

// The members of the structure at `canonical` when each is a number the
// send stores through its number converter; empty otherwise.
std::vector<ZNCValueFlatMember> flatMembers(const char *canonical) {
    std::vector<ZNCValueFlatMember> members;
    if (!canonical || *canonical != '{')
        return members;
    ZNTypeMember m;
    int r = ZNType_FirstMember(canonical, &m);
    for (; r == 1; r = ZNType_NextMember(&m)) {
        if (m.bit != 0 || !m.type || !*m.type || !strchr("cCsSiIlLqQBfd", *m.type) ||
            ZNType_Canonical(m.type) != m.type) {
            members.clear();
            return members;
        }
        members.push_back(ZNCValueFlatMember{m.type, m.offset});
    }
    if (r != 0)
        members.clear();
    return members;
}

// The places of the objects in a value of type `t` at `base`, appended to
// `out` (at most kMaxOutObjects of them); unions and pointers inside are
// not followed.
constexpr size_t kMaxOutObjects = 64;

void objectPlaces(const char *t, long base, std::vector<long> &out, int depth) {
    t = ZNType_Canonical(typeStart(t));
    if (!t || depth > 8 || out.size() >= kMaxOutObjects)
        return;
    if (*t == '@') {
        out.push_back(base);
    } else if (*t == '{') {
        ZNTypeMember m;
        for (int r = ZNType_FirstMember(t, &m); r == 1; r = ZNType_NextMember(&m))
            if (m.bit == 0 && m.type)
                objectPlaces(m.type, base + m.offset, out, depth + 1);
    } else if (*t == '[') {
        char *element = nullptr;
        long count = strtol(t + 1, &element, 10);
        long size = element ? ZNType_Size(element) : -1;
        for (long k = 0; size > 0 && k < count && out.size() < kMaxOutObjects; k++)
            objectPlaces(element, base + k * size, out, depth + 1);
    }
}

// The argument `t` (its text from its element name on) as a way objects
// come back, when it is one.
bool outObjectsOf(const char *text, const char *t, int arg, ZNFfiOutObjects *out) {
    if (*t != '^')
        return false;
    int flags = ZNType_QualifierFlags(ZNType_SkipName(text));
    if ((flags & ZNTYPE_CONST) || (flags & ZNTYPE_INOUT) == ZNTYPE_IN)
        return false;
    out->arg = arg;
    out->offsets.clear();
    objectPlaces(t + 1, 0, out->offsets, 0);
    if (out->offsets.empty())
        return false;
    out->extent = out->offsets.back() + (long)sizeof(void *);
    for (long offset : out->offsets)
        if (offset + (long)sizeof(void *) > out->extent)
            out->extent = offset + (long)sizeof(void *);
    return true;
}

// Fills a new entry from a signature in this system's layout.
ZNFfiSig *describe(const std::string &text, const char *layout, int fixedCount, ZNDStr *err) {
    auto sig = new ZNFfiSig();
    sig->text = text;
    sig->layout = layout;
    sig->fixedCount = fixedCount;
    sig->variadic = false;
    const char *p = typeStart(layout);
    sig->returnType = p;
    sig->returnCanonical = ZNType_Canonical(p);
    sig->returnKind = returnKind(p);
    ffi_type *rtype = ZNFfi_ReturnType(p, err);
    p = ZNType_Skip(p);
    if (!rtype || !readOffset(p, &sig->frameSize)) {
        if (rtype)
            ZNDStr_Appendf(err, "signature \"%s\" has no frame size", layout);
        delete sig;
        return nullptr;
    }
    sig->returnSize = sig->returnKind == ZNFfiReturn::Void ? 0 : (long)ZNType_Size(sig->returnType);
    while (*p && *p != '>') {
        const char *text = p;
        const char *t = typeStart(p);
        if (*t == '.') {
            sig->variadic = true;
            break;
        }
        ffi_type *atype = ZNFfi_Type(t, err);
        long offset = 0;
        p = ZNType_Skip(t);
        if (!atype || !readOffset(p, &offset)) {
            if (atype)
                ZNDStr_Appendf(err, "signature \"%s\" has an argument without frame offset",
                               layout);
            delete sig;
            return nullptr;
        }
        sig->argTypes.push_back(atype);
        sig->argEncodings.push_back(t);
        sig->argCanonical.push_back(ZNType_Canonical(t));
        sig->argFlatMembers.push_back(flatMembers(sig->argCanonical.back()));
        sig->argOffsets.push_back(offset);
        sig->argSizes.push_back(ZNType_Size(t));
        ZNFfiOutObjects outs;
        if (outObjectsOf(text, sig->argCanonical.back(), (int)sig->argTypes.size() - 1, &outs))
            sig->outObjects.push_back(std::move(outs));
    }
    sig->argCount = (int)sig->argTypes.size();
    ffi_status status = fixedCount >= 0
                            ? ffi_prep_cif_var(&sig->cif, FFI_DEFAULT_ABI, (unsigned)fixedCount,
                                               (unsigned)sig->argCount, rtype, sig->argTypes.data())
                            : ffi_prep_cif(&sig->cif, FFI_DEFAULT_ABI, (unsigned)sig->argCount,
                                           rtype, sig->argTypes.data());
    if (status != FFI_OK) {
        ZNDStr_Appendf(err, "cannot prepare a call for signature \"%s\" (libffi status %d)", layout,
                       (int)status);
        delete sig;
        return nullptr;
    }
    if (fixedCount < 0)
        ZNFfi_PrepareDirect(sig);
    return sig;
}

// The type a variadic call passes a value of type t as.
std::string promoted(const char *t) {
    switch (*t) {
    case 'f': return "d";
    case 'c':
    case 'C':
    case 'B':
    case 's':
    case 'S': return "i";
    default: return std::string(t, ZNType_Skip(t) - t);
    }
}

} // namespace

const ZNFfiSig *ZNFfi_Signature(const char *types, ZNDStr *err) {
    if (!types) {
        ZNDStr_Append(err, "no signature", -1);
        return nullptr;
    }
    Cache &c = cache();
    std::atomic<const Alias *> &slot = c.front[frontSlot(types)];
    const Alias *alias = slot.load(std::memory_order_acquire);
    if (alias && alias->types == types && sameText(alias->sig->text.c_str(), types))
        return alias->sig;
    if (const AliasTable *t = c.byAddress.load(std::memory_order_acquire)) {
        size_t i = addressHome(types, t->mask);
        for (const Alias *a; (a = t->slots[i].load(std::memory_order_acquire));
             i = (i + 1) & t->mask)
            if (a->types == types) {
                if (!sameText(a->sig->text.c_str(), types))
                    break;
                slot.store(a, std::memory_order_release);
                return a->sig;
            }
    }

    std::string text(types);
    const ZNFfiSig *sig = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.byText.find(text);
        if (it != c.byText.end())
            sig = it->second;
    }
    if (!sig) {
        const char *layout = ZNSig_FromPrototype(types, err);
        if (!layout)
            return nullptr;
        ZNFfiSig *made = describe(text, layout, -1, err);
        if (!made)
            return nullptr;
        std::lock_guard<std::mutex> guard(c.lock);
        auto inserted = c.byText.emplace(text, made);
        if (!inserted.second)
            delete made; // another thread was first
        sig = inserted.first->second;
    }
    std::lock_guard<std::mutex> guard(c.lock);
    Alias *&known = c.aliases[types];
    if (!known || known->sig != sig) {
        known = new Alias{types, sig};
        enterAlias(c, known);
    }
    slot.store(known, std::memory_order_release);
    return sig;
}

const ZNFfiSig *ZNFfi_Extended(const ZNFfiSig *sig, int extra, ZNDStr *err) {
    if (extra <= 0)
        return sig;
    if (sig->argCount == 0) {
        ZNDStr_Append(err, "no declared argument gives the type of further arguments", -1);
        return nullptr;
    }
    const char *last = sig->argEncodings[(size_t)sig->argCount - 1];
    std::string one = promoted(last), more;
    for (int i = 0; i < extra; i++)
        more += one;
    return ZNFfi_ExtendedWith(sig, more.c_str(), err);
}

const ZNFfiSig *ZNFfi_ExtendedWith(const ZNFfiSig *sig, const char *types, ZNDStr *err) {
    if (!types || !*types)
        return sig;
    Cache &c = cache();
    auto key = std::make_pair(sig, std::string(types));
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto it = c.extended.find(key);
        if (it != c.extended.end())
            return it->second;
    }
    // The prototype: return type, the declared arguments, then the others.
    std::string prototype(sig->returnType, ZNType_Skip(sig->returnType) - sig->returnType);
    const char *p = ZNType_SkipOffset(ZNType_Skip(sig->returnType));
    for (int i = 0; i < sig->argCount; i++) {
        const char *t = typeStart(p);
        const char *end = ZNType_Skip(t);
        prototype.append(t, end - t);
        p = ZNType_SkipOffset(end);
    }
    prototype += types;
    const char *layout = ZNSig_FromPrototype(prototype.c_str(), err);
    if (!layout)
        return nullptr;
    ZNFfiSig *made = describe(layout, layout, sig->argCount, err);
    if (!made)
        return nullptr;
    std::lock_guard<std::mutex> guard(c.lock);
    auto inserted = c.extended.emplace(key, made);
    if (!inserted.second)
        delete made;
    return inserted.first->second;
}
