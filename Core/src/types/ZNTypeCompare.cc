// Comparing encodings type by type.

#include <KelCore/ZNType.h>

#include "types/ZNTypeInternal.h"

#include <string.h>

using namespace zntype;

namespace {

// Compares two type encodings by walking both texts in step, one type at a time. ZNType_SameTypes
// skips the offsets between types and calls sameType, which goes through sameCompound and
// sameMembers back into itself for nested types. One Walk is shared by the whole comparison, and
// nesting that enter() refuses counts as a difference. The comparison is deliberately loose in
// places: a missing class name, a structure given only by its tag, or another spelling of a tag
// can still match.
static_assert(sizeof(long) == sizeof(long long), "l and q are compared as one type");

char sameLetter(char c) {
    switch (c) {
    case 'l': return 'q';
    case 'L': return 'Q';
    default: return c;
    }
}

// A class name after @ or #: single-quoted anywhere, double-quoted only
// outside compounds (inside them it is the next member's name).
const char *className(const char *p, bool nested, const char **name, size_t *length) {
    *name = nullptr;
    *length = 0;
    if (*p == '\'' || (*p == '"' && !nested)) {
        const char *e = ZNType_SkipName(p);
        *name = p + 1;
        *length = (size_t)(e - p - 1);
        // For "NSString" in its quotes e - p is 10, so the length starts at 9 and drops to 8
        // without the closing quote. The second test keeps a lone opening quote from being taken
        // for a closing one.
        if (e[-1] == *p && e - p > 1)
            (*length)--;
        return e;
    }
    return p;
}

// On a match both pointers stand past the type. After a mismatch they may be anywhere, so callers
// must stop there.
bool sameType(const char *&a, const char *&b, bool nested, Walk &w);

// Member lists up to their closing characters, and past them.
bool sameMembers(const char *&a, char closeA, const char *&b, char closeB, Walk &w) {
    if (!enter(w))
        return false;
    bool same = true;
    while (same) {
        const char *ta = typeStart(a), *tb = typeStart(b);
        if (*ta == closeA || *tb == closeB) {
            // Both lists have to close together: "i}" against "ii}" fails on the second round.
            // Text that ends too early stops the loop as well, because sameType() refuses the end
            // of the text.
            same = *ta == closeA && *tb == closeB;
            a = ta + 1;
            b = tb + 1;
            break;
        }
        same = sameType(a, b, true, w);
    }
    leave(w);
    return same;
}

// After the name of a structure without members.
const char *pastReference(const Compound &c, const char *start) {
    const char *q = c.name ? c.name + c.nameLength : start + 1;
    return *q == c.close ? q + 1 : q;
}

bool sameCompound(const char *&a, const char *&b, Walk &w) {
    Compound ca, cb;
    parseCompound(a, &ca);
    parseCompound(b, &cb);
    const char *na = ca.name ? ca.name : "?";
    size_t la = ca.name ? ca.nameLength : 1;
    const char *nb = cb.name ? cb.name : "?";
    size_t lb = cb.name ? cb.nameLength : 1;
    // Taken before the underscores go. CGPoint and CGSize begin alike, so their names must agree
    // and they differ even with equal members; CGPoint and NSPoint begin differently, so their
    // members decide.
    bool sameFirst = *na == *nb;
    // A leading underscore does not make another tag (_NSRange, NSRange).
    if (*na == '_' && la > 1) {
        na++;
        la--;
    }
    if (*nb == '_' && lb > 1) {
        nb++;
        lb--;
    }
    bool sameName = la == lb && strncmp(na, nb, la) == 0;
    if (!ca.members || !cb.members) {
        // A reference by tag matches the structure of that tag.
        a = ca.members ? ZNType_Skip(a) : pastReference(ca, a);
        b = cb.members ? ZNType_Skip(b) : pastReference(cb, b);
        // "?" stands for a missing tag, so two nameless structures cannot be matched by reference.
        return sameName && !(la == 1 && *na == '?');
    }
    // Names that begin alike must be the same name; others are compared
    // by their members.
    if (sameFirst && !sameName)
        return false;
    a = ca.members;
    b = cb.members;
    return sameMembers(a, ca.close, b, cb.close, w);
}

bool sameBitField(const char *&a, const char *&b) {
    BitField fa, fb;
    bool pa = parseBitField(a, &fa), pb = parseBitField(b, &fb);
    if (!pa || !pb)
        return false;
    a = fa.end;
    b = fb.end;
    if (fa.width != fb.width)
        return false;
    // Position and unit are compared only when both sides give them; otherwise equal widths are
    // enough.
    if (fa.gnu && fb.gnu)
        return fa.position == fb.position && unitBits(fa.unit) == unitBits(fb.unit);
    return true;
}

bool sameType(const char *&a, const char *&b, bool nested, Walk &w) {
    a = typeStart(a);
    b = typeStart(b);
    // Prefixes come off in pairs. "^^i" against "^i" leaves "^i" against "i", which the letter
    // test below rejects.
    while ((*a == '^' || *a == '|' || *a == 'j') && *a == *b) {
        a = typeStart(a + 1);
        b = typeStart(b + 1);
    }
    char c = sameLetter(*a);
    if (!c || c != sameLetter(*b))
        return false;
    switch (c) {
    case '@':
    case '#': {
        const char *na, *nb;
        size_t la, lb;
        a = className(a + 1, nested, &na, &la);
        b = className(b + 1, nested, &nb, &lb);
        // Names count only when both sides have one: a plain @ matches @"NSString", while
        // @"NSString" and @"NSArray" differ.
        return !na || !nb || (la == lb && strncmp(na, nb, la) == 0);
    }
    case 'b': return sameBitField(a, b);
    case '[': {
        // The -1 stays when no count is written, so "[i]" does not match "[4i]".
        long ca = -1, cb = -1;
        a++;
        b++;
        readNumber(a, &ca);
        readNumber(b, &cb);
        if (ca != cb || !enter(w))
            return false;
        bool same = sameType(a, b, true, w);
        leave(w);
        if (!same || *a != ']' || *b != ']')
            return false;
        a++;
        b++;
        return true;
    }
    case '!': {
        // ![size,alignment element]
        const char *ea = ZNType_Skip(a), *eb = ZNType_Skip(b);
        // Compared as plain text, so the l and q that match elsewhere are different here.
        size_t la = (size_t)(ea - a), lb = (size_t)(eb - b);
        bool same = la == lb && strncmp(a, b, la) == 0;
        a = ea;
        b = eb;
        return same;
    }
    case '{':
    case '(': return sameCompound(a, b, w);
    case '<':
        a++;
        b++;
        return sameMembers(a, '>', b, '>', w);
    default:
        a++;
        b++;
        return true;
    }
}

// Lets a method's encoding match one without offsets: "v16@0:8" and "v@:" both come down to v, @
// and :.
const char *skipOffsetText(const char *p) {
    while (*p == '+' || *p == '-' || isDigit(*p))
        p++;
    return p;
}

} // namespace

extern "C" BOOL ZNType_SameTypes(const char *a, const char *b) {
    if (!a || !b)
        return NO;
    Walk w;
    for (;;) {
        a = skipOffsetText(a);
        b = skipOffsetText(b);
        // Both texts must run out together, so "i" and "ii" differ while two empty texts are the
        // same.
        if (!*a || !*b)
            return !*a && !*b ? YES : NO;
        if (!sameType(a, b, false, w))
            return NO;
    }
}

extern "C" BOOL ZNType_Compatible(const char *a, const char *b) {
    if (!a || !b)
        return NO;
    // Void on either side fits anything, and only the first type is looked at. "^v" begins with
    // '^', so it is compared like other types.
    if (*typeStart(a) == 'v' || *typeStart(b) == 'v')
        return YES;
    return ZNType_SameTypes(a, b);
}
