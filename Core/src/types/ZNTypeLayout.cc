// Sizes, alignments and the member layout of structures and unions, as
// gcc lays them out on x86-64.

#include <KelCore/ZNType.h>
#include <KelCore/ZNLog.h>

#include "types/ZNTypeInternal.h"

#include <limits.h>
#include <string.h>

#include <string>

namespace zntype {

// Computes sizes, alignments and member offsets of encoded C types. layoutOf dispatches on the
// type letter and recurses through arrays, pairs and compounds; layoutCompound walks a member list
// and leaves the placing to placeMember, which counts in bits so that bit fields and whole types
// share one running end. ZNType_FirstMember and ZNType_NextMember drive the same placeMember one
// member per call, keeping the running end in the caller's ZNTypeMember. A size of -1 means
// unknown and spreads outward to the enclosing type, while an alignment is still reported.
static_assert(sizeof(void *) == 8 && sizeof(long) == 8, "the layout rules are those of LP64");

// Both outputs are written only on success. Alignment equals size here, up to 16, except for v and
// V, which take no room and align to 1.
bool scalarLayout(char letter, long *size, int *align) {
    long s;
    switch (letter) {
    case 'c':
    case 'C':
    case 'B': s = 1; break;
    case 's':
    case 'S': s = 2; break;
    case 'i':
    case 'I':
    case 'f': s = 4; break;
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
    case 'd': s = 8; break;
    case '@':
    case '#':
    case ':':
    case '*':
    case '%':
    case '.': s = 8; break;
    case 'D':
    case 't':
    case 'T': s = 16; break;
    case 'v':
    case 'V':
        *size = 0;
        *align = 1;
        return true;
    default: return false;
    }
    *size = s;
    *align = (int)s;
    return true;
}

} // namespace zntype

using namespace zntype;

namespace {

// Alignment of what cannot be sized (?, an undefined structure): a word.
constexpr int kUnknownAlign = 8;

// The alignment is filled in even when the size is unknown, so an enclosing record can still
// report one.
struct Layout {
    long size; // -1: unknown
    int align;
};

// Rounds a non-negative value up to a multiple of align: 5 with 4 gives (5 + 3) / 4 * 4 = 8. An
// align of 0 or 1 returns the value as it is, which also keeps the division away from zero.
long roundUp(long value, long align) {
    return align > 1 ? (value + align - 1) / align * align : value;
}

Layout layoutOf(const char *p, Walk &w, const char **end);

// One member placed by the walk.
struct Placed {
    const char *type;
    const char *name;
    int nameLength;
    // Bytes from the start of the record. For a bit field this is where its storage unit begins,
    // and bit counts from there.
    long offset;
    int bit;
    int align;
    bool unknown;
};

// Places the member at `p` in a record whose used bits are `*bits` (a
// structure) or that starts every member at 0 (a union; `*bits` is the
// largest end).  Returns the text after the member.
const char *placeMember(const char *p, bool isUnion, long *bits, Walk &w, Placed *m) {
    m->name = nullptr;
    m->nameLength = 0;
    if (*p == '"' || *p == '\'') {
        const char *e = ZNType_SkipName(p);
        m->name = p + 1;
        // The length leaves out the quotes: for "ab" the text is 4 long and the name 2. An
        // unterminated name has just the opening quote to leave out, and the e - p > 1 test stops
        // a lone quote from being taken for its own closing one.
        m->nameLength = (int)(e - p - (e[-1] == *p && e - p > 1 ? 2 : 1));
        p = e;
    }
    const char *t = ZNType_SkipQualifiers(p);
    m->type = t;
    m->offset = 0;
    m->bit = 0;
    m->unknown = false;
    if (*t == '}' || *t == ')' || *t == ']' || *t == '>') {
        m->align = 1;
        m->unknown = true; // a name without a type
        return t;
    }
    long start = isUnion ? 0 : *bits;
    long endBits;
    const char *after;
    BitField bf;
    if (*t == 'b' && parseBitField(t, &bf)) {
        after = bf.end;
        // unitBits cannot give 0 here, because parseBitField accepts the gnu form only with a
        // valid unit letter. The legacy form is laid out in 32-bit units.
        int unit = bf.gnu ? unitBits(bf.unit) : 32;
        m->align = unit / 8;
        if (bf.width < 0 || bf.width > unit || (bf.gnu && bf.position < 0)) {
            if (w.warn && bf.width > unit)
                ZNAssertFailed(__FILE__, __LINE__);
            m->unknown = true;
            return after;
        }
        if (bf.gnu) {
            start = bf.position; // authoritative
        } else if (bf.width == 0) {
            start = roundUp(start, 32); // ends the unit
        } else if (start % 32 + bf.width > 32) {
            // With 30 bits used, a width of 5 would reach bit 35, so the field starts at bit 32
            // instead: offset 4, bit 0.
            start = start / 32 * 32 + 32; // a field does not straddle its unit
        }
        // The bit position is split into a byte offset of the unit and a bit inside it: b37i5
        // gives 37 / 32 * 4 = offset 4 and bit 5.
        m->offset = start / unit * (unit / 8);
        m->bit = (int)(start % unit);
        endBits = start + bf.width;
    } else {
        Layout l = layoutOf(t, w, &after);
        m->align = l.align;
        if (l.size < 0) {
            m->unknown = true;
            return after;
        }
        // A whole type starts on the first free byte, then on its own alignment: an int after one
        // char has start 8, so byte 1, which rounds up to 4.
        m->offset = roundUp((start + 7) / 8, l.align);
        if (m->offset + l.size > ZNTYPE_MAX_SIZE) {
            m->unknown = true; // too large to lay out
            return after;
        }
        endBits = (m->offset + l.size) * 8;
    }
    // The end only grows. A union thereby keeps its largest member, and a gnu position lower than
    // the current end cannot shrink the record.
    if (endBits > *bits)
        *bits = endBits;
    return after;
}

Layout layoutCompound(const Compound &c, Walk &w, const char **end) {
    bool isUnion = c.close == ')';
    long bits = 0;
    int align = 1;
    bool unknown = false;
    const char *p = c.members;
    // Past the limit the text counts as used up, so the loops of the enclosing levels see the NUL
    // and unwind.
    if (!enter(w)) {
        *end = p + strlen(p);
        return {-1, kUnknownAlign};
    }
    while (*p && *p != c.close) {
        Placed m;
        const char *next = placeMember(p, isUnion, &bits, w, &m);
        // A stray closing character of another kind consumes nothing in placeMember; stepping over
        // it keeps the loop moving.
        if (next == p)
            next++;
        p = next;
        // The walk goes on after an unknown member, because the caller needs the position past the
        // closing character and the largest alignment.
        if (m.unknown || w.overflow)
            unknown = true;
        if (m.align > align)
            align = m.align;
    }
    leave(w);
    if (!*p) {
        *end = p;
        return {-1, align}; // unterminated
    }
    *end = p + 1;
    if (unknown)
        return {-1, align};
    // Tail padding makes the size a multiple of the alignment: an int and a char end at bit 40, so
    // 5 bytes become 8.
    long size = roundUp((bits + 7) / 8, align);
    return {size > ZNTYPE_MAX_SIZE ? -1 : size, align};
}

Layout layoutOf(const char *p, Walk &w, const char **end) {
    p = typeStart(p);
    *end = p;
    long size;
    int align;
    if (scalarLayout(*p, &size, &align)) {
        // Only a single-quoted class name belongs to the type here. A double-quoted one is left in
        // place, since inside a record it names the next member.
        const char *q = p + 1;
        if ((*p == '@' || *p == '#') && *q == '\'')
            q = ZNType_SkipName(q);
        *end = q;
        return {size, align};
    }
    switch (*p) {
    case 0: return {-1, 1};
    case '?': *end = p + 1; return {-1, kUnknownAlign};
    // Pointers are sized without looking at the pointee, which is merely skipped, so a structure
    // that points to itself needs no recursion.
    case '^':
    case '|':
    case '<': {
        bool marker = *p == '|';
        *end = skipType(p, w);
        if (marker) {
            if (w.warn)
                ZNWarning("sizing illegal type '%c'", '|');
            return {-1, 8};
        }
        return {8, 8};
    }
    case 'b': {
        BitField bf;
        if (!parseBitField(p, &bf)) {
            *end = p + 1;
            return {-1, 4};
        }
        *end = bf.end;
        // Standing alone, a bit field takes no bytes of its own; placeMember gives it room inside
        // a record.
        return {0, bf.gnu ? unitBits(bf.unit) / 8 : 4};
    }
    case '[': {
        const char *q = p + 1;
        // readNumber leaves this at -1 when the count is absent, and the range test below then
        // makes the size unknown.
        long count = -1;
        readNumber(q, &count);
        if (!enter(w)) {
            *end = q + strlen(q);
            return {-1, kUnknownAlign};
        }
        Layout e = layoutOf(q, w, &q);
        leave(w);
        if (*q == ']')
            q++;
        else
            e.size = -1; // unterminated
        *end = q;
        long total;
        // Elements are spaced by their size rounded up to their alignment. The count limit also
        // turns away the INT_MAX + 1 that readNumber gives for oversized numbers, and the product
        // is checked for overflow before it is used.
        if (count < 0 || count > INT_MAX || e.size < 0 ||
            __builtin_mul_overflow(count, roundUp(e.size, e.align), &total) ||
            total > ZNTYPE_MAX_SIZE)
            return {-1, e.align};
        return {total, e.align};
    }
    case 'j': {
        if (!enter(w)) {
            *end = p + strlen(p);
            return {-1, kUnknownAlign};
        }
        Layout e = layoutOf(p + 1, w, end);
        leave(w);
        // Two elements side by side: jd gives 16 bytes aligned to 8. Comparing with half the
        // maximum keeps the doubled size within the limit.
        return {e.size < 0 || e.size > ZNTYPE_MAX_SIZE / 2 ? -1 : 2 * e.size, e.align};
    }
    case '!': {
        // gcc writes a vector as ![size,alignment element].
        const char *q = p + 1;
        long vsize = -1, valign = -1;
        if (*q == '[') {
            q++;
            readNumber(q, &vsize);
            if (*q == ',')
                q++;
            readNumber(q, &valign);
        }
        *end = skipType(p, w);
        // The size and alignment come from the text rather than from the element, so they are
        // checked here: the alignment must be a power of two up to 4096, and the skipped text must
        // end in ']'.
        if (vsize <= 0 || vsize > INT_MAX || valign <= 0 || valign > 4096 ||
            (valign & (valign - 1)) != 0 || (*end)[-1] != ']')
            return {-1, 1};
        return {vsize, (int)valign};
    }
    case '{':
    case '(': {
        Compound c;
        parseCompound(p, &c);
        if (c.members)
            return layoutCompound(c, w, end);
        const char *q = c.name ? c.name + c.nameLength : p + 1;
        *end = *q == c.close ? q + 1 : q;
        if (*p == '{' && *q == '}') {
            // {Name}: the structure registered under its tag, if it has members.
            const char *def = ZNType_StructByTag(p);
            // ZNType_StructByTag hands back its own argument when nothing is registered, so an
            // unchanged pointer means not found.
            if (def != p) {
                Compound d;
                parseCompound(def, &d);
                if (*def == '{' && d.members) {
                    // The position after the registered text is of no use to the caller, whose end
                    // was already set from the {Name} reference. The same Walk is passed on, so a
                    // structure holding its own tag by value runs into the nesting limit.
                    const char *ignored;
                    return layoutCompound(d, w, &ignored);
                }
            }
        }
        return {-1, kUnknownAlign};
    }
    default:
        if (w.warn)
            ZNWarning("sizing illegal type '%c'", *p);
        *end = p + 1;
        return {-1, 1};
    }
}

} // namespace

extern "C" long ZNType_Size(const char *p) {
    if (!p)
        return -1;
    Walk w;
    const char *end;
    return layoutOf(p, w, &end).size;
}

extern "C" int ZNType_Alignment(const char *p) {
    if (!p)
        return 1;
    Walk w;
    // ZNType_AlignedSize walks the text twice. Keeping layoutOf quiet here leaves its illegal-type
    // warnings to the size walk, so they are not given twice.
    w.warn = false;
    const char *end;
    return layoutOf(p, w, &end).align;
}

extern "C" long ZNType_AlignedSize(const char *p) {
    long size = ZNType_Size(p);
    return size < 0 ? -1 : roundUp(size, ZNType_Alignment(p));
}

// Rounds up to whole 8-byte words whatever the type's own alignment: 12 gives 16, and 0 stays 0.
extern "C" long ZNType_WordSize(const char *p) {
    long size = ZNType_Size(p);
    return size < 0 ? -1 : roundUp(size, (long)sizeof(void *));
}

extern "C" const char *ZNType_StructByTag(const char *p) {
    if (!p || *p != '{') {
        ZNAssertFailed(__FILE__, __LINE__);
        return p;
    }
    const char *n = p + 1;
    // The tag ends at '=' or '}', so {Name=...} and {Name} look up the same entry.
    size_t length = strcspn(n, "=}");
    std::string tag(n, length);
    const char *def = ZNTypedef_Lookup(("struct " + tag).c_str());
    // Tags come with and without a leading underscore (_NSRange, objc_class).
    if (!def && !tag.empty())
        def = ZNTypedef_Lookup(tag[0] == '_' ? ("struct " + tag.substr(1)).c_str()
                                             : ("struct _" + tag).c_str());
    return def ? def : p;
}

// Returns 1 when a member was placed, 0 at the closing character and -1 on failure or when the
// text ends early.
extern "C" int ZNType_NextMember(ZNTypeMember *m) {
    if (!m || !m->next_)
        return -1;
    const char *p = m->next_;
    if (*p == m->close_)
        return 0;
    if (!*p)
        return -1;
    Walk w;
    Placed placed;
    // Works on a copy, so a member that cannot be placed leaves the fields describing the previous
    // one.
    long bits = m->bits_;
    const char *next = placeMember(p, m->close_ == ')', &bits, w, &placed);
    if (placed.unknown || w.overflow || next == p) {
        // Offsets after an unplaceable member would be meaningless, so the walk is closed and
        // further calls return -1.
        m->next_ = nullptr;
        return -1;
    }
    m->type = placed.type;
    m->name = placed.name;
    m->nameLength = placed.nameLength;
    m->offset = placed.offset;
    m->bit = placed.bit;
    m->index++;
    m->bits_ = bits;
    m->next_ = next;
    return 1;
}

extern "C" int ZNType_FirstMember(const char *p, ZNTypeMember *m) {
    if (!p || !m)
        return -1;
    memset(m, 0, sizeof *m);
    const char *t = typeStart(p);
    if (*t != '{' && *t != '(')
        return -1;
    Compound c;
    parseCompound(t, &c);
    if (!c.members)
        return -1;
    m->next_ = c.members;
    m->close_ = c.close;
    // ZNType_NextMember increments the index, so the first member gets 0. An empty list such as
    // {S=} returns 0 straight away.
    m->index = -1;
    return ZNType_NextMember(m);
}
