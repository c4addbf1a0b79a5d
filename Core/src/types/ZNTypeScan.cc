// Walking the encoding grammar: names, qualifiers, offsets, one type, and
// the parts of bit fields and compounds.

#include <KelCore/ZNType.h>
#include <KelCore/ZNLog.h>

#include "types/ZNTypeInternal.h"

#include <limits.h>
#include <string.h>

namespace zntype {

// Walks encoded type text and finds where names, qualifiers, offsets and whole types end. skipType
// is the centre: it passes the name and qualifiers, then skips one type, recursing through
// skipMembers for bracketed lists and using parseBitField and parseCompound for the parts of those
// forms. Recursion is bracketed by enter and leave on a shared Walk; when enter refuses, the
// caller returns the end of the text so that the outer loops stop too. The public functions at the
// end check for null and start a fresh Walk where they need one.
bool enter(Walk &w) {
    if (w.depth >= kMaxDepth) {
        if (!w.overflow)
            ZNWarning("type nested more than %d levels deep", kMaxDepth);
        w.overflow = true;
        return false;
    }
    w.depth++;
    return true;
}

// V is listed because skipType tests the letter after the qualifiers have been skipped, so a V
// still standing there is a type. Letters that may carry more text, such as @, # and b, are left
// out.
bool isSimpleLetter(char c) {
    switch (c) {
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case 'i':
    case 'I':
    case 'l':
    case 'L':
    case 'q':
    case 'Q':
    case 'f':
    case 'd':
    case 'v':
    case 'B':
    case 'D':
    case 't':
    case 'T':
    case ':':
    case '*':
    case '%':
    case '.':
    case 'V': return true;
    default: return false;
    }
}

// The result 0, which the NUL gives as well, is what ends the loops over a qualifier run.
int qualifierFlag(const char *p) {
    switch (*p) {
    case 'r': return ZNTYPE_CONST;
    case 'n': return ZNTYPE_IN;
    case 'o': return ZNTYPE_OUT;
    case 'N': return ZNTYPE_INOUT;
    case 'O': return ZNTYPE_BYCOPY;
    case 'R': return ZNTYPE_BYREF;
    case 'V':
        // Standing alone, or before an offset or a name, V is a type of its own.
        return p[1] && !isDigit(p[1]) && p[1] != '"' ? ZNTYPE_ONEWAY : 0;
    default: return 0;
    }
}

// On failure value is left untouched, so callers can preset a default such as -1.
bool readNumber(const char *&p, long *value) {
    const char *q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        q++;
    }
    if (!isDigit(*q))
        return false;
    long v = 0;
    // Accumulation stops once v passes INT_MAX, so a long run of digits cannot overflow the 64-bit
    // long, yet the remaining digits are still consumed: 99999999999 yields 2147483648.
    for (; isDigit(*q); q++)
        if (v <= INT_MAX)
            v = v * 10 + (*q - '0');
    if (v > INT_MAX)
        v = (long)INT_MAX + 1; // too big: callers refuse it
    *value = negative ? -v : v;
    p = q;
    return true;
}

// A nonzero result also serves parseBitField as the test for a valid unit letter.
int unitBits(char letter) {
    switch (letter) {
    case 'c':
    case 'C':
    case 'B': return 8;
    case 's':
    case 'S': return 16;
    case 'i':
    case 'I': return 32;
    case 'l':
    case 'L': return (int)sizeof(long) * 8;
    case 'q':
    case 'Q': return 64;
    default: return 0;
    }
}

bool parseBitField(const char *p, BitField *bf) {
    const char *q = p + 1;
    long position;
    // gcc's form: b<position><unit letter><width>.
    if (isDigit(*q)) {
        const char *r = q;
        // The digit after the unit letter decides between the forms: b37i5 is position 37, unit i,
        // width 5, while in b5i the width is 5 and i is the next member.
        if (readNumber(r, &position) && unitBits(*r) && isDigit(r[1])) {
            const char *s = r + 1;
            long width;
            readNumber(s, &width);
            *bf = {true, position, *r, width, s};
            return true;
        }
    }
    long width;
    // A sign is accepted here, so the width may come out negative; placeMember refuses such a
    // field.
    if (!readNumber(q, &width))
        return false;
    *bf = {false, 0, 'i', width, q};
    return true;
}

// Fills c with pointers into the text at p, so name is not NUL-terminated and goes with
// nameLength. A structure has a name even if it is empty, and {Name} leaves members null.
void parseCompound(const char *p, Compound *c) {
    const char *q = p + 1;
    c->close = *p == '{' ? '}' : ')';
    c->name = nullptr;
    c->nameLength = 0;
    c->members = nullptr;
    if (*p == '{') {
        const char *n = q;
        while (*q && *q != '=' && *q != '}')
            q++;
        c->name = n;
        c->nameLength = (size_t)(q - n);
        if (*q == '=')
            c->members = q + 1;
        return;
    }
    // A union has a name only when one (or ?) is followed by '='.
    if (*q == '?' && (q[1] == '=' || q[1] == ')')) {
        c->name = q;
        c->nameLength = 1;
        c->members = q[1] == '=' ? q + 2 : nullptr;
        return;
    }
    // Besides identifiers, g++ writes names like "<unnamed union>" and
    // "ns::U".  Only a name can reach '=' without opening a compound.
    if (*q && !strchr("=(){}[]\"'^", *q)) {
        const char *r = q;
        while (*r && !strchr("=(){}[]\"'^", *r))
            r++;
        if (*r == '=') {
            c->name = q;
            c->nameLength = (size_t)(r - q);
            c->members = r + 1;
            return;
        }
    }
    // No name was found, so the members start right after '(': in "(ic)" the scan above stops at
    // ')' instead of '='.
    c->members = q;
}

// The order matters: a name stands before the qualifiers, as in "x"r*.
const char *typeStart(const char *p) { return ZNType_SkipQualifiers(ZNType_SkipName(p)); }

static bool isCloser(char c) { return c == '}' || c == ')' || c == ']' || c == '>'; }

// Skips a bracketed run of member types up to `close` and past it.
static const char *skipMembers(const char *p, char close, Walk &w) {
    // Returning the end of the text makes the loops of the enclosing levels finish as well.
    if (!enter(w))
        return p + strlen(p);
    while (*p && *p != close)
        p = skipType(p, w);
    leave(w);
    return *p ? p + 1 : p;
}

// Returns the position after one type and consumes at least one character unless the text is at
// its end, which the loop in skipMembers relies on.
const char *skipType(const char *start, Walk &w) {
    const char *p = typeStart(start);
    // A name or qualifiers before a closing character: leave it to the compound.
    if (p != start && isCloser(*p))
        return p;
    // gcc qualifies pointees too: const void * is ^rv.
    while (*p == '^' || *p == '|' || *p == 'j')
        p = ZNType_SkipQualifiers(p + 1);
    if (isSimpleLetter(*p) || *p == '?')
        return p + 1;
    switch (*p) {
    case 0: return p;
    case '@':
    // A double-quoted string after @ is left alone, since in a member list it is the name of the
    // next member.
    case '#': p++; return *p == '\'' ? ZNType_SkipName(p) : p;
    case 'b': {
        BitField bf;
        return parseBitField(p, &bf) ? bf.end : p + 1;
    }
    case '[': {
        long count;
        p++;
        readNumber(p, &count);
        if (!enter(w))
            return p + strlen(p);
        p = skipType(p, w);
        leave(w);
        if (*p == ']')
            return p + 1;
        // After an overflow the text has been skipped to its end, so a missing ']' is expected and
        // not reported.
        if (!w.overflow)
            ZNAssertFailed(__FILE__, __LINE__);
        return p;
    }
    case '!': {
        long number;
        p++;
        if (*p != '[')
            return p;
        p++;
        readNumber(p, &number);
        if (*p == ',')
            p++;
        readNumber(p, &number);
        if (!enter(w))
            return p + strlen(p);
        p = skipType(p, w);
        leave(w);
        return *p == ']' ? p + 1 : p;
    }
    case '{':
    case '(': {
        Compound c;
        parseCompound(p, &c);
        if (!c.members) {
            // Without a member list the closing character follows the name directly; if it is
            // missing, the position after the name is returned.
            const char *q = c.name ? c.name + c.nameLength : p + 1;
            return *q == c.close ? q + 1 : q;
        }
        return skipMembers(c.members, c.close, w);
    }
    case '<': return skipMembers(p + 1, '>', w);
    default: ZNWarning("skipping illegal type '%c'", *p); return p + 1;
    }
}

} // namespace zntype

using namespace zntype;

// The closing quote must match the opening one. An unterminated name runs to the NUL, and text
// that does not start with a quote is returned unchanged.
extern "C" const char *ZNType_SkipName(const char *p) {
    if (!p || (*p != '"' && *p != '\''))
        return p;
    char quote = *p++;
    while (*p && *p != quote)
        p++;
    return *p ? p + 1 : p;
}

extern "C" const char *ZNType_SkipQualifiers(const char *p) {
    if (!p)
        return p;
    while (qualifierFlag(p))
        p++;
    return p;
}

extern "C" const char *ZNType_SkipOffset(const char *p) {
    if (!p)
        return p;
    // A sign is taken only with a digit behind it, so a lone '+' or '-' stays in the text.
    if ((*p == '+' || *p == '-') && isDigit(p[1]))
        p++;
    while (isDigit(*p))
        p++;
    return p;
}

extern "C" const char *ZNType_Skip(const char *p) {
    if (!p)
        return p;
    Walk w;
    return skipType(p, w);
}

extern "C" const char *ZNType_SkipWithOffset(const char *p) {
    return ZNType_SkipOffset(ZNType_Skip(p));
}

extern "C" const char *ZNType_Members(const char *p) {
    if (!p)
        return p;
    const char *t = typeStart(p);
    if (*t != '{' && *t != '(')
        return p;
    Compound c;
    parseCompound(t, &c);
    if (c.members)
        return c.members;
    // Without members this points at the closing character, so a loop that stops there sees an
    // empty list; text that is not a compound gives back p.
    return c.name ? c.name + c.nameLength : t + 1;
}

// Counts from the first member, as ZNType_Members returns it: for {S=ic} with '}' the result is 2.
// Offsets are not skipped here, unlike in ZNType_CountTypes.
extern "C" int ZNType_CountMembers(const char *p, char closing) {
    if (!p)
        return 0;
    Walk w;
    int count = 0;
    while (*p && *p != closing) {
        const char *next = skipType(p, w);
        if (next == p)
            next++;
        p = next;
        count++;
    }
    return count;
}

// Each type is taken together with the offset behind it: "v16@0:8" splits into v16, @0 and :8 and
// gives 3.
extern "C" int ZNType_CountTypes(const char *list) {
    if (!list)
        return 0;
    int count = 0;
    const char *p = list;
    while (*p) {
        const char *next = ZNType_SkipWithOffset(p);
        if (next == p)
            next++;
        p = next;
        count++;
    }
    return count;
}

// Gives the width of a bit field, 5 for both b5 and b37i5. A result of 0 stands for a zero width
// as well as for text that is no bit field.
extern "C" int ZNType_Number(const char *p) {
    if (!p)
        return 0;
    const char *t = typeStart(p);
    BitField bf;
    if (*t != 'b' || !parseBitField(t, &bf))
        return 0;
    return (int)bf.width;
}
