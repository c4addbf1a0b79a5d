// Whether an encoding is well formed.

#include <KelCore/ZNType.h>

#include "types/ZNTypeInternal.h"

#include <limits.h>

using namespace zntype;

namespace {

// Judges one type encoding by recursive descent. validType strips pointer and complex prefixes,
// validElement judges the element that remains, and nested types come back to validType, directly
// or through validMembers. One Walk carries the nesting depth through the whole descent, so each
// level entered is given back before its function returns. Only the first type is judged:
// ZNType_IsValid does not look at the text after it.
bool validType(const char *p, Walk &w, const char **end);

// Member types up to `close`; in a function type '.' may only be the last.
bool validMembers(const char *p, char close, Walk &w, const char **end) {
    if (!enter(w))
        return false;
    bool ok = true;
    // The end of the text needs no test of its own: validType refuses an empty type, which stops
    // the loop. An empty list such as <> passes.
    while (ok && *p != close) {
        const char *t = typeStart(p);
        if (close == '>' && *t == '.') {
            ok = t[1] == '>';
            p = t + 1;
            continue;
        }
        ok = validType(p, w, &p);
    }
    leave(w);
    *end = ok ? p + 1 : p;
    return ok;
}

bool validElement(const char *p, Walk &w, const char **end);

// Each pointer and complex level counts towards the depth limit, as the
// writers recurse once per level.
bool validType(const char *p, Walk &w, const char **end) {
    p = typeStart(p);
    *end = p;
    int levels = 0;
    bool ok = true, done = false;
    // Pointees and complex elements may be qualified (const void * is ^rv).
    while (*p == '^' || *p == '|' || *p == 'j') {
        if (!enter(w)) {
            ok = false;
            break;
        }
        levels++;
        bool pointer = *p != 'j';
        p = ZNType_SkipQualifiers(p + 1);
        // Only a pointer may have ? as its target: ^? ends here, while j? goes on to validElement
        // and is refused.
        if (pointer && *p == '?') {
            *end = p + 1;
            done = true;
            break;
        }
    }
    if (ok && !done)
        ok = validElement(p, w, end);
    // Gives back just the levels that were entered, also after a refusal: ^^i takes off two.
    w.depth -= levels;
    return ok;
}

bool validElement(const char *p, Walk &w, const char **end) {
    *end = p;
    if (isSimpleLetter(*p)) {
        *end = p + 1;
        return true;
    }
    switch (*p) {
    case '@':
    case '#': {
        const char *q = p + 1;
        if (*q == '\'') {
            q = ZNType_SkipName(q);
            // If the skip stopped right after the opening quote, q[-1] would be that quote itself,
            // hence the second test.
            if (q[-1] != '\'' || q == p + 2)
                return false; // unterminated class name
        } else if (*q == '"') {
            // A class name or the next element's name: either must be closed.
            const char *e = ZNType_SkipName(q);
            if (e == q + 1 || e[-1] != '"')
                return false;
        }
        *end = q;
        // A double-quoted text has been checked but not consumed: q still stands at its opening
        // quote.
        return true;
    }
    case 'b': {
        BitField bf;
        if (!parseBitField(p, &bf) || bf.width < 0)
            return false;
        *end = bf.end;
        // Without a unit b32 passes and b33 fails; a width of 0 passes.
        return bf.width <= (bf.gnu ? unitBits(bf.unit) : 32);
    }
    case '[': {
        const char *q = p + 1;
        long count;
        if (!readNumber(q, &count) || count < 0 || count > INT_MAX)
            return false;
        if (!enter(w))
            return false;
        bool ok = validType(q, w, &q);
        leave(w);
        if (!ok || *q != ']')
            return false;
        *end = q + 1;
        return true;
    }
    case '!': {
        const char *q = p + 1;
        long size, align;
        if (*q++ != '[' || !readNumber(q, &size) || *q++ != ',' || !readNumber(q, &align))
            return false;
        // The mask test admits powers of two only: 8 & 7 is 0, but 12 & 11 is 8.
        if (size <= 0 || size > INT_MAX || align <= 0 || (align & (align - 1)) != 0)
            return false;
        if (!enter(w))
            return false;
        bool ok = validType(q, w, &q);
        leave(w);
        if (!ok || *q != ']')
            return false;
        *end = q + 1;
        return true;
    }
    case '{':
    case '(': {
        Compound c;
        parseCompound(p, &c);
        if (!c.members) {
            const char *q = c.name ? c.name + c.nameLength : p + 1;
            *end = q;
            if (*q != c.close)
                return false;
            *end = q + 1;
            return true;
        }
        return validMembers(c.members, c.close, w, end);
    }
    case '<': return validMembers(p + 1, '>', w, end);
    default:
        // Empty text, ?, closing characters and unknown letters.
        return false;
    }
}

} // namespace

extern "C" BOOL ZNType_IsValid(const char *p) {
    if (!p)
        return NO;
    Walk w;
    const char *end;
    return validType(p, w, &end) ? YES : NO;
}
