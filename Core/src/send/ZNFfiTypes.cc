// Type encodings as libffi types, as x86-64 passes them.

#include "send/ZNFfi.h"

#include <KelCore/ZNType.h>

#include <limits.h>
#include <string.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Deeper nesting is refused rather than risking the stack.
constexpr int kMaxNesting = 64;

// Compounds passed by value are described element by element: larger ones
// are refused rather than building huge descriptions (and frames).
constexpr long kMaxCompoundSize = 65536;

// Byte classes of the x86-64 argument classification, in merge order.
enum : unsigned char { kNoClass = 0, kSse = 1, kX87 = 2, kInteger = 3 };

struct Failure {
    std::string message;
};

// ffi types built here; never freed, since cifs keep pointing at them.
struct Store {
    std::mutex lock;
    std::unordered_map<std::string, ffi_type *> byText;
    std::deque<ffi_type> types;
    std::deque<std::vector<ffi_type *>> elementLists;
};

Store &store() {
    static Store *s = new Store;
    return *s;
}

const char *typeStart(const char *p) { return ZNType_SkipQualifiers(ZNType_SkipName(p)); }

std::string typeText(const char *t) { return std::string(t, ZNType_Skip(t) - t); }

[[noreturn]] void fail(const std::string &message) { throw Failure{message}; }
[[noreturn]] void failType(const char *what, const char *t) {
    fail(std::string(what) + " \"" + typeText(t) + "\"");
}

// A structure written {Name} without members: the one registered for its tag.
const char *withMembers(const char *t) {
    if (*t != '{')
        return t;
    ZNTypeMember m;
    if (ZNType_FirstMember(t, &m) >= 0)
        return t;
    const char *def = ZNType_StructByTag(t);
    return def != t ? typeStart(def) : t;
}

ffi_type *scalar(char letter) {
    switch (letter) {
    case 'c': return &ffi_type_sint8;
    case 'C':
    case 'B': return &ffi_type_uint8;
    case 's': return &ffi_type_sint16;
    case 'S': return &ffi_type_uint16;
    case 'i': return &ffi_type_sint32;
    case 'I': return &ffi_type_uint32;
    case 'l':
    case 'q': return &ffi_type_sint64;
    case 'L':
    case 'Q': return &ffi_type_uint64;
    case 'f': return &ffi_type_float;
    case 'd': return &ffi_type_double;
    case 'D': return &ffi_type_longdouble;
    case 'v': return &ffi_type_void;
    case '@':
    case '#':
    case ':':
    case '*':
    case '%':
    case '^':
    case '|':
    case '<': return &ffi_type_pointer;
    default: return nullptr;
    }
}

ffi_type *unsignedOfSize(long size) {
    switch (size) {
    case 1: return &ffi_type_uint8;
    case 2: return &ffi_type_uint16;
    case 4: return &ffi_type_uint32;
    default: return &ffi_type_uint64;
    }
}

// An array's element type and count; false when it is not well formed.
bool arrayParts(const char *t, long *count, const char **element) {
    const char *q = t + 1;
    long n = 0;
    if (*q < '0' || *q > '9')
        return false;
    while (*q >= '0' && *q <= '9') {
        n = n * 10 + (*q - '0');
        if (n > INT_MAX)
            return false;
        q++;
    }
    *count = n;
    *element = q;
    return *q && *q != ']';
}

// Whether the type holds a union or a bit field anywhere inside.
bool needsClasses(const char *t, int depth) {
    if (depth > kMaxNesting)
        fail("type nested too deeply");
    t = typeStart(t);
    switch (*t) {
    case '(':
    case 'b': return true;
    case '[': {
        long count;
        const char *element;
        return arrayParts(t, &count, &element) && needsClasses(element, depth + 1);
    }
    case '{': {
        ZNTypeMember m;
        const char *s = withMembers(t);
        for (int r = ZNType_FirstMember(s, &m); r > 0; r = ZNType_NextMember(&m))
            if (needsClasses(m.type, depth + 1))
                return true;
        return false;
    }
    default: return false;
    }
}

void mark(unsigned char classes[16], long from, long to, unsigned char cls) {
    for (long b = from < 0 ? 0 : from; b < to && b < 16; b++)
        if (classes[b] < cls)
            classes[b] = cls;
}

// Marks the bytes of the first two eightbytes that a value of type t at
// `offset` occupies with the classes of its scalar parts.
void classify(const char *t, long offset, unsigned char classes[16], int depth) {
    if (depth > kMaxNesting)
        fail("type nested too deeply");
    t = typeStart(t);
    if (offset >= 16)
        return;
    switch (*t) {
    case 'f':
    case 'd': mark(classes, offset, offset + ZNType_Size(t), kSse); return;
    case 'D': mark(classes, offset, offset + 16, kX87); return;
    case 'j': {
        const char *e = typeStart(t + 1);
        unsigned char cls = *e == 'D' ? kX87 : (*e == 'f' || *e == 'd') ? kSse : kInteger;
        mark(classes, offset, offset + ZNType_Size(t), cls);
        return;
    }
    case '[': {
        long count;
        const char *element;
        if (!arrayParts(t, &count, &element))
            failType("cannot pass array", t);
        long stride = ZNType_AlignedSize(element);
        if (stride < 0)
            failType("cannot pass array", t);
        for (long i = 0; i < count && offset + i * stride < 16 && stride > 0; i++)
            classify(element, offset + i * stride, classes, depth + 1);
        return;
    }
    case '{':
    case '(': {
        const char *s = withMembers(t);
        ZNTypeMember m;
        int r = ZNType_FirstMember(s, &m);
        for (; r > 0; r = ZNType_NextMember(&m)) {
            if (*m.type == 'b') {
                long first = m.bit / 8, last = (m.bit + ZNType_Number(m.type) - 1) / 8;
                mark(classes, offset + m.offset + first, offset + m.offset + last + 1, kInteger);
            } else {
                classify(m.type, offset + m.offset, classes, depth + 1);
            }
        }
        if (r < 0)
            failType("cannot pass compound of unknown layout", t);
        return;
    }
    default:
        if (!scalar(*t) || *t == 'v')
            failType("cannot pass type", t);
        mark(classes, offset, offset + ZNType_Size(t), kInteger);
    }
}

ffi_type *newCompound(std::vector<ffi_type *> elements) {
    Store &s = store();
    elements.push_back(nullptr);
    s.elementLists.push_back(std::move(elements));
    s.types.push_back(ffi_type{});
    ffi_type *type = &s.types.back();
    type->type = FFI_TYPE_STRUCT;
    type->elements = s.elementLists.back().data();
    return type;
}

// A compound described by the classes of its eightbytes: units of its
// alignment, each an integer or a floating-point unit as its eightbyte is
// classed.  Larger than 16 bytes it travels in memory, where only size and
// alignment count.
ffi_type *byClasses(const char *t, long size, int align) {
    unsigned char classes[16] = {0};
    classify(t, 0, classes, 0);
    if (size <= 16) {
        for (int b = 0; b < 16; b++)
            if (classes[b] == kX87)
                align = 16; // a long double anywhere sends the whole value through memory
    }
    std::vector<ffi_type *> units;
    if (align >= 16) {
        for (long o = 0; o < size; o += 16)
            units.push_back(&ffi_type_longdouble);
        return newCompound(std::move(units));
    }
    unsigned char eightbyte[2] = {kNoClass, kNoClass};
    for (int b = 0; b < 16; b++)
        if (classes[b] > eightbyte[b / 8])
            eightbyte[b / 8] = classes[b];
    for (long o = 0; o < size; o += align) {
        bool sse = size <= 16 && eightbyte[o / 8] != kInteger;
        if (sse && align == 4)
            units.push_back(&ffi_type_float);
        else if (sse && align == 8)
            units.push_back(&ffi_type_double);
        else
            units.push_back(unsignedOfSize(align));
    }
    return newCompound(std::move(units));
}

ffi_type *build(const char *t, int depth);

// Looks up or builds the type of the one type at t; `t` is past element
// name and qualifiers.
ffi_type *cached(const char *t, int depth) {
    Store &s = store();
    std::string key = typeText(t);
    auto it = s.byText.find(key);
    if (it != s.byText.end())
        return it->second;
    ffi_type *type = build(t, depth);
    s.byText.emplace(std::move(key), type);
    return type;
}

// A structure member by member, arrays as repeated elements.
ffi_type *byMembers(const char *t, int depth) {
    std::vector<ffi_type *> elements;
    if (*t == '[') {
        long count;
        const char *element;
        arrayParts(t, &count, &element);
        ffi_type *e = cached(typeStart(element), depth + 1);
        elements.assign((size_t)count, e);
    } else {
        ZNTypeMember m;
        int r = ZNType_FirstMember(t, &m);
        for (; r > 0; r = ZNType_NextMember(&m)) {
            const char *mt = typeStart(m.type);
            if (*mt == '[') {
                long count;
                const char *element;
                if (!arrayParts(mt, &count, &element))
                    failType("cannot pass array", mt);
                ffi_type *e = cached(typeStart(element), depth + 1);
                elements.insert(elements.end(), (size_t)count, e);
            } else {
                elements.push_back(cached(mt, depth + 1));
            }
        }
        if (r < 0)
            failType("cannot pass structure of unknown layout", t);
    }
    return newCompound(std::move(elements));
}

ffi_type *build(const char *t, int depth) {
    if (depth > kMaxNesting)
        fail("type nested too deeply");
    if (ffi_type *type = scalar(*t))
        return type;
    switch (*t) {
    case 'j': {
        const char *e = typeStart(t + 1);
        if (*e == 'f')
            return &ffi_type_complex_float;
        if (*e == 'd')
            return &ffi_type_complex_double;
        if (*e == 'D')
            return &ffi_type_complex_longdouble;
        failType("cannot pass complex type", t);
    }
    case '[':
    case '{':
    case '(': break;
    default: failType("cannot pass type", t);
    }
    const char *s = withMembers(t);
    long size = ZNType_Size(s);
    int align = ZNType_Alignment(s);
    if (size < 0)
        failType("cannot pass compound of unknown layout", t);
    if (size == 0)
        failType("cannot pass empty compound", t);
    if (size > kMaxCompoundSize)
        failType(
            ("cannot pass compound of more than " + std::to_string(kMaxCompoundSize) + " bytes")
                .c_str(),
            t);
    if (*s == '[') {
        long count;
        const char *element;
        if (!arrayParts(s, &count, &element))
            failType("cannot pass array", s);
    }
    if (*s == '(' || needsClasses(s, depth))
        return byClasses(s, size, align);
    ffi_type *type = byMembers(s, depth);
    // libffi places members by their natural alignment; where the layout
    // rules say otherwise, the eightbyte classes describe the value.
    if (ffi_get_struct_offsets(FFI_DEFAULT_ABI, type, nullptr) != FFI_OK ||
        (long)type->size != size || type->alignment != align)
        return byClasses(s, size, align);
    return type;
}

// How a compound of at most 16 bytes holding a long double comes back
// from a call.  gcc returns it in the x87 register when all its bytes are
// x87 (a lone long double, also nested, in a one-element array or in a
// union of long doubles), else in memory.  libffi returns such structures
// in general registers instead: the first case is described as a scalar
// long double, which has the same bytes, and the second cannot be made.
enum class X87Return { None, Scalar, Unsupported };

X87Return x87Return(const char *t) {
    if (*t != '{' && *t != '(' && *t != '[')
        return X87Return::None;
    const char *s = withMembers(t);
    long size = ZNType_Size(s);
    if (size <= 0 || size > 16)
        return X87Return::None;
    unsigned char classes[16] = {0};
    classify(s, 0, classes, 0);
    int x87 = 0;
    for (unsigned char cls : classes)
        x87 += cls == kX87;
    if (x87 == 0)
        return X87Return::None;
    return x87 == 16 ? X87Return::Scalar : X87Return::Unsupported;
}

} // namespace

ffi_type *ZNFfi_ReturnType(const char *encoding, ZNDStr *err) {
    ffi_type *type = ZNFfi_Type(encoding, err);
    if (!type || type->type != FFI_TYPE_STRUCT)
        return type;
    Store &s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    try {
        const char *t = typeStart(encoding);
        switch (x87Return(t)) {
        case X87Return::None: return type;
        case X87Return::Scalar: return &ffi_type_longdouble;
        case X87Return::Unsupported:
            failType("cannot return compound mixing long double with other members", t);
        }
        return type;
    } catch (const Failure &f) {
        ZNDStr_Append(err, f.message.c_str(), -1);
        return nullptr;
    }
}

ffi_type *ZNFfi_Type(const char *encoding, ZNDStr *err) {
    if (!encoding || !*encoding) {
        ZNDStr_Append(err, "cannot pass an empty type", -1);
        return nullptr;
    }
    Store &s = store();
    std::lock_guard<std::mutex> guard(s.lock);
    try {
        return cached(typeStart(encoding), 0);
    } catch (const Failure &f) {
        ZNDStr_Append(err, f.message.c_str(), -1);
        return nullptr;
    }
}
