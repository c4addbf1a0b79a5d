#include "TestLang.h"

#import <Foundation/Foundation.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>

#include <KelCore/Bridge/ZNConvertGeneric.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

using TL::Kind;

TLValue::~TLValue() {
    for (TLValue *item : items)
        delete item;
    if (kind == Kind::Object)
        [object release];
}

namespace TL {

static TLValue *make(Kind k) {
    TLValue *v = new TLValue;
    v->kind = k;
    return v;
}

TLValue *none() { return make(Kind::None); }
TLValue *Int(long long x) {
    TLValue *v = make(Kind::Int);
    v->i = x;
    return v;
}
TLValue *UInt(unsigned long long x) {
    TLValue *v = make(Kind::UInt);
    v->u = x;
    return v;
}
TLValue *Double(double x) {
    TLValue *v = make(Kind::Double);
    v->d = x;
    return v;
}
TLValue *Text(const std::string &x) {
    TLValue *v = make(Kind::Text);
    v->text = x;
    return v;
}
TLValue *Object(id x) {
    TLValue *v = make(Kind::Object);
    v->object = [x retain];
    return v;
}
TLValue *Klass(Class x) {
    TLValue *v = make(Kind::Class);
    v->object = (id)x;
    return v;
}
TLValue *Sel(SEL x) {
    TLValue *v = make(Kind::Selector);
    v->sel = x;
    return v;
}
TLValue *Sel(const char *name) { return Sel(name ? sel_registerName(name) : (SEL) nullptr); }
TLValue *Ptr(void *x) {
    TLValue *v = make(Kind::Pointer);
    v->pointer = x;
    return v;
}
TLValue *List(std::initializer_list<TLValue *> items) {
    return List(std::vector<TLValue *>(items));
}
TLValue *List(std::vector<TLValue *> items) {
    TLValue *v = make(Kind::List);
    v->items = std::move(items);
    return v;
}

TLValue *Copy(const TLValue *v) {
    if (!v)
        return nullptr;
    TLValue *c = make(v->kind);
    c->i = v->i;
    c->u = v->u;
    c->d = v->d;
    c->text = v->text;
    c->object = v->kind == Kind::Object ? [v->object retain] : v->object;
    c->sel = v->sel;
    c->pointer = v->pointer;
    for (const TLValue *item : v->items)
        c->items.push_back(Copy(item));
    return c;
}

void Free(TLValue *v) { delete v; }

static Kind kindOf(const TLValue *v) { return v ? v->kind : Kind::None; }

bool Equal(const TLValue *a, const TLValue *b) {
    if (kindOf(a) != kindOf(b))
        return false;
    switch (kindOf(a)) {
    case Kind::None: return true;
    case Kind::Int: return a->i == b->i;
    case Kind::UInt: return a->u == b->u;
    case Kind::Double: return a->d == b->d;
    case Kind::Text: return a->text == b->text;
    case Kind::Object:
    case Kind::Class: return a->object == b->object;
    case Kind::Selector:
        if (!a->sel || !b->sel)
            return a->sel == b->sel;
        return strcmp(sel_getName(a->sel), sel_getName(b->sel)) == 0;
    case Kind::Pointer: return a->pointer == b->pointer;
    case Kind::List:
        if (a->items.size() != b->items.size())
            return false;
        for (size_t k = 0; k < a->items.size(); k++)
            if (!Equal(a->items[k], b->items[k]))
                return false;
        return true;
    }
    return false;
}

std::string Repr(const TLValue *v) {
    char buf[64];
    switch (kindOf(v)) {
    case Kind::None: return "none";
    case Kind::Int: return std::to_string(v->i);
    case Kind::UInt: return std::to_string(v->u) + "u";
    case Kind::Double: snprintf(buf, sizeof buf, "%.17g", v->d); return buf;
    case Kind::Text: return "\"" + v->text + "\"";
    case Kind::Object:
        if (!v->object)
            return "<nil>";
        snprintf(buf, sizeof buf, "<%s 0x%lx>", object_getClassName(v->object),
                 (unsigned long)(uintptr_t)v->object);
        return buf;
    case Kind::Class:
        return std::string("#") + (v->object ? class_getName((Class)v->object) : "Nil");
    case Kind::Selector:
        return std::string("@sel(") + (v->sel ? sel_getName(v->sel) : "NULL") + ")";
    case Kind::Pointer:
        snprintf(buf, sizeof buf, "ptr(0x%lx)", (unsigned long)(uintptr_t)v->pointer);
        return buf;
    case Kind::List: {
        std::string s = "[";
        for (size_t k = 0; k < v->items.size(); k++) {
            if (k)
                s += ", ";
            s += Repr(v->items[k]);
        }
        return s + "]";
    }
    }
    return "?";
}

static std::atomic<long> outstanding{0};
long OutstandingItems() { return outstanding.load(); }

} // namespace TL

void PrintTo(const TLValue &v, std::ostream *os) { *os << TL::Repr(&v); }

/* ------------------------------------------------------------------ */
/* Converters */

namespace {

const char *kindName(const TLValue *v) {
    static const char *const names[] = {"none",   "integer", "unsigned", "double",  "text",
                                        "object", "class",   "selector", "pointer", "list"};
    return names[static_cast<int>(v ? v->kind : Kind::None)];
}

int typeLength(const char *type) { return (int)(ZNType_Skip(type) - type); }

int fail(ZNDStr *err, const char *expected, const TLValue *v) {
    ZNDStr_Appendf(err, "expected %s but got %s", expected, kindName(v));
    return 1;
}

void setOut(void *out, TLValue *v) { *static_cast<TLValue **>(out) = v; }

/* Integers: T is the letter's C type. */
template <class T>
int storeInt(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    const TLValue *v = static_cast<const TLValue *>(value);
    T x;
    if (v && v->kind == Kind::Int)
        x = static_cast<T>(v->i);
    else if (v && v->kind == Kind::UInt)
        x = static_cast<T>(v->u);
    else
        return fail(err, "integer", v);
    if (flags & ZNCONV_PROMOTED) {
        // A register-sized slot: the letter's value, extended to 64 bits.
        if (std::is_signed<T>::value)
            *static_cast<int64_t *>(address) = static_cast<int64_t>(x);
        else
            *static_cast<uint64_t *>(address) = static_cast<uint64_t>(x);
    } else {
        memcpy(address, &x, sizeof x);
    }
    return 0;
}

template <class T> int fetchInt(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    T x;
    memcpy(&x, address, sizeof x); // the low bytes also under ZNCONV_PROMOTED
    if (std::is_signed<T>::value)
        setOut(out, TL::Int(static_cast<long long>(x)));
    else
        setOut(out, TL::UInt(static_cast<unsigned long long>(x)));
    return 0;
}

template <class T>
int storeReal(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    const TLValue *v = static_cast<const TLValue *>(value);
    T x;
    if (v && v->kind == Kind::Double)
        x = static_cast<T>(v->d);
    else if (v && v->kind == Kind::Int)
        x = static_cast<T>(v->i);
    else if (v && v->kind == Kind::UInt)
        x = static_cast<T>(v->u);
    else
        return fail(err, "number", v);
    memcpy(address, &x, sizeof x);
    return 0;
}

template <class T> int fetchReal(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    T x;
    memcpy(&x, address, sizeof x);
    setOut(out, TL::Double(static_cast<double>(x)));
    return 0;
}

int storeObject(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    const TLValue *v = static_cast<const TLValue *>(value);
    id x;
    if (!v || v->kind == Kind::None)
        x = nil;
    else if (v->kind == Kind::Object || v->kind == Kind::Class)
        x = v->object;
    else if (v->kind == Kind::Text)
        x = [NSString stringWithUTF8String:v->text.c_str()];
    else
        return fail(err, "object", v);
    *static_cast<id *>(address) = x;
    return 0;
}

int fetchObject(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    setOut(out, TL::Object(*static_cast<id *>(address)));
    return 0;
}

int storeClass(ZNDStr *err, void *value, void *address, const char *type, unsigned long flags) {
    const TLValue *v = static_cast<const TLValue *>(value);
    if (v && v->kind == Kind::Text)
        return fail(err, "class", v);
    return storeObject(err, value, address, type, flags);
}

int fetchClass(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    setOut(out, TL::Klass(*static_cast<Class *>(address)));
    return 0;
}

int storeSelector(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    const TLValue *v = static_cast<const TLValue *>(value);
    SEL x;
    if (!v || v->kind == Kind::None)
        x = nullptr;
    else if (v->kind == Kind::Selector)
        x = v->sel;
    else if (v->kind == Kind::Text)
        x = sel_registerName(v->text.c_str());
    else
        return fail(err, "selector", v);
    *static_cast<SEL *>(address) = x;
    return 0;
}

int fetchSelector(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    setOut(out, TL::Sel(*static_cast<SEL *>(address)));
    return 0;
}

int storeCString(ZNDStr *err, void *value, void *address, const char *, unsigned long flags) {
    const TLValue *v = static_cast<const TLValue *>(value);
    if (v && v->kind != Kind::None && v->kind != Kind::Text)
        return fail(err, "text", v);
    char **slot = static_cast<char **>(address);
    char *copy = nullptr;
    if (v && v->kind == Kind::Text) {
        size_t n = v->text.size() + 1;
        if (flags & ZNCONV_OWNED)
            copy = static_cast<char *>(malloc(n));
        else if (flags & ZNCONV_CYCLIC_POOL)
            copy = static_cast<char *>(ZNTemp_Cyclic(n));
        else if (flags & ZNCONV_AUTORELEASE)
            copy = static_cast<char *>(ZNTemp_Bytes(n));
        else
            copy = static_cast<char *>(ZNTemp_Alloc(n));
        if (!copy) {
            ZNDStr_Appendf(err, "out of memory");
            return 1;
        }
        memcpy(copy, v->text.c_str(), n);
    }
    if (flags & ZNCONV_OWNED)
        free(*slot);
    *slot = copy;
    return 0;
}

int fetchCString(ZNDStr *, void *out, void *address, const char *, unsigned long) {
    const char *s = *static_cast<char **>(address);
    setOut(out, s ? TL::Text(s) : TL::none());
    return 0;
}

int storeAtom(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    static std::mutex lock;
    static std::set<std::string> atoms;
    const TLValue *v = static_cast<const TLValue *>(value);
    if (!v || v->kind == Kind::None) {
        *static_cast<const char **>(address) = nullptr;
        return 0;
    }
    if (v->kind != Kind::Text)
        return fail(err, "text", v);
    std::lock_guard<std::mutex> hold(lock);
    *static_cast<const char **>(address) = atoms.insert(v->text).first->c_str();
    return 0;
}

int failAtomFetch(ZNDStr *err, void *, void *, const char *, unsigned long) {
    ZNDStr_Appendf(err, "atoms are fetched as C strings");
    return 1;
}

int fetchVoid(ZNDStr *, void *out, void *, const char *, unsigned long) {
    setOut(out, TL::none());
    return 0;
}

int fetchGeneric(ZNDStr *err, void *out, void *, const char *type, unsigned long flags) {
    if (flags & ZNCONV_IGNORE_UNCONVERTIBLE) {
        setOut(out, TL::none());
        return 0;
    }
    ZNDStr_Appendf(err, "cannot convert from type \"%.*s\"", typeLength(type), type);
    return 1;
}

int storePointer(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    const TLValue *v = static_cast<const TLValue *>(value);
    if (v && v->kind == Kind::List)
        return 4;
    if (v && v->kind == Kind::Pointer)
        *static_cast<void **>(address) = v->pointer;
    else if (!v || v->kind == Kind::None)
        *static_cast<void **>(address) = nullptr;
    else
        return fail(err, "pointer", v);
    return 0;
}

int fetchPointer(ZNDStr *, void *out, void *address, const char *type, unsigned long) {
    TLValue *v = TL::Ptr(*static_cast<void **>(address));
    v->text = type;
    setOut(out, v);
    return 0;
}

int storeCharArray(ZNDStr *, void *value, void *address, const char *type, unsigned long) {
    const TLValue *v = static_cast<const TLValue *>(value);
    if (!v || v->kind != Kind::Text)
        return 2;
    long count = ZNType_Size(type);
    if (count < 0)
        return 2;
    memset(address, 0, (size_t)count);
    memcpy(address, v->text.data(), std::min((size_t)count, v->text.size()));
    return 0;
}
int fetchCharArray(ZNDStr *, void *, void *, const char *, unsigned long) { return 2; }

void *seqNew(long count) {
    return TL::List(std::vector<TLValue *>(count > 0 ? (size_t)count : 0, nullptr));
}
void seqRelease(void *sequence) { TL::Free(static_cast<TLValue *>(sequence)); }
void seqSetItem(void *sequence, long index, void *item) {
    TLValue *list = static_cast<TLValue *>(sequence);
    TLValue *v = static_cast<TLValue *>(item);
    if (!list || list->kind != Kind::List || index < 0) {
        TL::Free(v);
        return;
    }
    if ((size_t)index >= list->items.size())
        list->items.resize((size_t)index + 1, nullptr);
    TL::Free(list->items[(size_t)index]);
    list->items[(size_t)index] = v;
}
long seqLength(void *value) {
    const TLValue *v = static_cast<const TLValue *>(value);
    return v && v->kind == Kind::List ? (long)v->items.size() : -1;
}
void *seqGetItem(void *value, long index, int nilAsNull) {
    TLValue *v = static_cast<TLValue *>(value);
    if (!v || v->kind != Kind::List || index < 0 || (size_t)index >= v->items.size())
        return nullptr;
    TLValue *item = v->items[(size_t)index];
    if (nilAsNull && item && item->kind == Kind::None)
        item = nullptr;
    if (item)
        TL::outstanding++;
    return item;
}
void seqReleaseItem(void *item) {
    if (item)
        TL::outstanding--;
}

#define SLOT(f, s)                                                                                 \
    { f, s }
ZNConverterTable converters = {
    SLOT(fetchObject, storeObject),
    SLOT(fetchClass, storeClass),
    SLOT(fetchSelector, storeSelector),
    SLOT(fetchInt<signed char>, storeInt<signed char>),
    SLOT(fetchInt<unsigned char>, storeInt<unsigned char>),
    SLOT(fetchInt<int>, storeInt<int>),
    SLOT(fetchInt<unsigned int>, storeInt<unsigned int>),
    SLOT(fetchInt<short>, storeInt<short>),
    SLOT(fetchInt<unsigned short>, storeInt<unsigned short>),
    SLOT(fetchInt<long>, storeInt<long>),
    SLOT(fetchInt<unsigned long>, storeInt<unsigned long>),
    SLOT(fetchInt<long long>, storeInt<long long>),
    SLOT(fetchInt<unsigned long long>, storeInt<unsigned long long>),
    SLOT(fetchReal<float>, storeReal<float>),
    SLOT(fetchReal<double>, storeReal<double>),
    SLOT(fetchCString, storeCString),
    SLOT(failAtomFetch, storeAtom),
    SLOT(fetchVoid, ZNConvert_StoreVoid),
    SLOT(fetchGeneric, ZNConvert_StoreGeneric),
    SLOT(ZNConvert_FetchBits, ZNConvert_StoreBits),
    SLOT(fetchPointer, storePointer),
    {fetchCharArray, storeCharArray},
    seqNew,
    seqRelease,
    seqSetItem,
    seqLength,
    seqGetItem,
    seqReleaseItem,
};
#undef SLOT

} // namespace

ZNConverterTable *TestLang_Converters(void) { return &converters; }

ZNLang *TestLang_Table(void) {
    static ZNLang *table = ZNLang_New("TestLang", &converters);
    return table;
}
