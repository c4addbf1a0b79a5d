// Rewriting encodings into simpler forms, in place or into a buffer.

#include <KelCore/ZNType.h>

#include "types/ZNTypeInternal.h"

#include <string.h>

using namespace zntype;

namespace {

// The writer never gets ahead of the reader: every rule writes at most as
// many characters as it reads, so the destination may be the source.
struct Writer {
    // Next character to write. The writer does not terminate the text; ZNType_Rewrite adds the NUL
    // at the end.
    char *dst = nullptr;
    // Set when a rule alters or removes text; it becomes the result of ZNType_Rewrite.
    bool changed = false;
    Walk walk;

    void put(char c) { *dst++ = c; }
    const char *copy(const char *from, const char *to) {
        while (from < to)
            *dst++ = *from++;
        return to;
    }
    const char *drop(const char *from, const char *to) {
        if (to > from)
            changed = true;
        return to;
    }
};

bool isCloser(char c) { return c == '}' || c == ')' || c == ']' || c == '>'; }

// Copies the digits as they were written, so leading zeros and oversized values survive. Without a
// number nothing is copied.
const char *copyNumber(const char *p, Writer &out) {
    const char *e = p;
    long ignored;
    readNumber(e, &ignored);
    return out.copy(p, e);
}

const char *rewriteType(const char *s, Writer &out, int flags);

const char *rewriteMembers(const char *s, char close, Writer &out, int flags) {
    // Inside a member list a double-quoted string names the next member, so it must not be read as
    // a class name, and member names are exempt from ZNTYPE_RW_DROP_NAME.
    int inner = flags | ZNTYPE_RW_QUOTE_IS_NAME | ZNTYPE_RW_NESTED;
    // Past the nesting limit the rest of the text is copied unchanged. The reader then stands at
    // the NUL, so the enclosing levels unwind without writing more.
    if (!enter(out.walk))
        return out.copy(s, s + strlen(s));
    while (*s && *s != close) {
        const char *next = rewriteType(s, out, inner);
        if (next == s)
            next = out.copy(s, s + 1);
        s = next;
    }
    leave(out.walk);
    // An unterminated list gets no closing character made up for it.
    if (*s)
        out.put(*s++);
    return s;
}

// A class name after @ or # (or after the @ that ^# became).
const char *rewriteClassName(const char *s, Writer &out, int flags) {
    if (*s == '\'' || (*s == '"' && !(flags & ZNTYPE_RW_QUOTE_IS_NAME))) {
        const char *e = ZNType_SkipName(s);
        return flags & ZNTYPE_RW_DROP_CLASS ? out.drop(s, e) : out.copy(s, e);
    }
    return s;
}

// Rewrites one type in the order of the grammar: name, qualifiers, then the type itself, recursing
// for pointees, elements and members. Returns the first character not consumed, while the output
// position advances in out.
const char *rewriteType(const char *s, Writer &out, int flags) {
    const char *start = s;
    if (*s == '"' || *s == '\'') {
        const char *e = ZNType_SkipName(s);
        bool drop = (flags & ZNTYPE_RW_DROP_NAME) && !(flags & ZNTYPE_RW_NESTED);
        s = drop ? out.drop(s, e) : out.copy(s, e);
    }
    const char *q = ZNType_SkipQualifiers(s);
    char t = *q;
    if (flags & ZNTYPE_RW_DROP_QUALS) {
        out.drop(s, q);
    } else if (t == '^' || t == '|' || t == '*') {
        out.copy(s, q);
    } else {
        // In front of other types the qualifiers go, apart from V before v: "rni" becomes "i" and
        // "Vv" stays.
        for (; s < q; s++) {
            if (*s == 'V' && t == 'v')
                out.put(*s);
            else
                out.changed = true;
        }
    }
    s = q;
    // A name or qualifiers without a type: the closing character belongs to the enclosing
    // compound, which writes it.
    if (s != start && isCloser(*s))
        return s;
    switch (*s) {
    case 0: return s;
    case '^':
        if (s[1] == 'c' && (flags & ZNTYPE_RW_CHARPTR_STRING)) {
            out.put('*');
            out.changed = true;
            return s + 2;
        }
        // A pointer to # becomes a plain @, with a class name after it handled as for @ itself.
        if (s[1] == '#') {
            out.put('@');
            out.changed = true;
            return rewriteClassName(s + 2, out, flags);
        }
        [[fallthrough]];
    case '|': {
        // This test comes before the write, because in place the '^' may land on *s itself.
        if (*s == '|')
            out.changed = true;
        out.put('^');
        if (!enter(out.walk))
            return out.copy(s + 1, s + strlen(s));
        const char *e = rewriteType(s + 1, out, flags);
        leave(out.walk);
        return e;
    }
    case 'j': {
        out.put('j');
        if (!enter(out.walk))
            return out.copy(s + 1, s + strlen(s));
        const char *e = rewriteType(s + 1, out, flags);
        leave(out.walk);
        return e;
    }
    case '@':
    case '#': out.put(*s); return rewriteClassName(s + 1, out, flags);
    case '<': {
        // The skip runs before anything is written, since in place the output may overwrite '<'.
        // Requiring two characters read keeps the writer from passing the reader: "<v@:>" becomes
        // "^?".
        if (flags & ZNTYPE_RW_FUNCTION_PTR) {
            const char *e = ZNType_Skip(s);
            if (e - s >= 2 && e[-1] == '>') {
                out.put('^');
                out.put('?');
                out.changed = true;
                return e;
            }
        }
        out.put('<');
        return rewriteMembers(s + 1, '>', out, flags);
    }
    case '[': {
        out.put('[');
        s = copyNumber(s + 1, out);
        if (!enter(out.walk))
            return out.copy(s, s + strlen(s));
        // The element is rewritten under the same inner flags as a member list.
        s = rewriteType(s, out, flags | ZNTYPE_RW_QUOTE_IS_NAME | ZNTYPE_RW_NESTED);
        leave(out.walk);
        if (*s == ']')
            out.put(*s++);
        return s;
    }
    case '!': {
        // ![size,alignment element]
        out.put('!');
        s++;
        if (*s != '[')
            return s;
        out.put(*s++);
        s = copyNumber(s, out);
        if (*s == ',')
            out.put(*s++);
        s = copyNumber(s, out);
        if (!enter(out.walk))
            return out.copy(s, s + strlen(s));
        s = rewriteType(s, out, flags | ZNTYPE_RW_QUOTE_IS_NAME | ZNTYPE_RW_NESTED);
        leave(out.walk);
        if (*s == ']')
            out.put(*s++);
        return s;
    }
    case '{':
    case '(': {
        Compound c;
        parseCompound(s, &c);
        out.put(*s);
        // A bare reference such as {Name} has no members to rewrite and is copied as it stands.
        if (!c.members) {
            const char *e = c.name ? c.name + c.nameLength : s + 1;
            s = out.copy(s + 1, e);
            if (*s == c.close)
                out.put(*s++);
            return s;
        }
        // Drops the name together with its '=': "(U=ic)" becomes "(ic)".
        if (*s == '(' && c.name && (flags & ZNTYPE_RW_DROP_UNION))
            out.drop(s + 1, c.members);
        else
            out.copy(s + 1, c.members);
        return rewriteMembers(c.members, c.close, out, flags);
    }
    case 'b': {
        BitField bf;
        return out.copy(s, parseBitField(s, &bf) ? bf.end : s + 1);
    }
    default: return out.copy(s, s + 1);
    }
}

} // namespace

// The destination needs room for the source and its NUL, and may be the source itself. With
// nonzero flags some rules run whichever flag is set: '|' becomes '^', "^#" becomes '@', and
// qualifiers before non-pointers go.
extern "C" BOOL ZNType_Rewrite(const char *source, char *destination, int flags) {
    if (!source || !destination)
        return NO;
    if (flags == 0) {
        if (destination != source)
            memmove(destination, source, strlen(source) + 1);
        return NO;
    }
    Writer out;
    out.dst = destination;
    const char *s = source;
    while (*s) {
        const char *next = rewriteType(s, out, flags);
        if (next == s)
            next = out.copy(s, s + 1);
        // An offset after the type stays.
        s = out.copy(next, ZNType_SkipOffset(next));
    }
    *out.dst = 0;
    return out.changed ? YES : NO;
}

// Removes double-quoted strings and keeps single-quoted ones. The output cannot overtake the
// input, so buffer may be text itself; an unterminated string is removed up to the end.
extern "C" BOOL ZNType_StripNames(const char *text, char *buffer) {
    if (!text || !buffer)
        return NO;
    BOOL removed = NO;
    while (*text) {
        if (*text == '"') {
            text = ZNType_SkipName(text);
            removed = YES;
        } else {
            *buffer++ = *text++;
        }
    }
    *buffer = 0;
    return removed;
}

// Changes the mark in place without altering the length: "^^c" becomes "^|c". ZNType_Rewrite turns
// the '|' back into '^', and its ZNTYPE_RW_CHARPTR_STRING rule, which looks for "^c", does not
// match a marked pointer.
extern "C" void ZNType_MarkCharPointers(char *text) {
    if (!text)
        return;
    for (; *text; text++)
        if (text[0] == '^' && text[1] == 'c')
            text[0] = '|';
}
