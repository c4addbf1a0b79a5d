// Glob matching (Tcl_StringMatch semantics) and path base names.

#include <KelCore/ZNString.h>

#include <string.h>

namespace {
// Decodes one UTF-8 character at s (not at its end); a byte that does not
// start a well-formed sequence stands for itself.  Returns the bytes used.
int decode(const char *s, unsigned *ch) {
    const unsigned char *p = (const unsigned char *)s;
    unsigned c = p[0];
    if (c < 0x80) {
        *ch = c;
        return 1;
    }
    int extra;
    unsigned value, minimum;
    if ((c & 0xe0) == 0xc0) {
        extra = 1, value = c & 0x1f, minimum = 0x80;
    } else if ((c & 0xf0) == 0xe0) {
        extra = 2, value = c & 0x0f, minimum = 0x800;
    } else if ((c & 0xf8) == 0xf0) {
        extra = 3, value = c & 0x07, minimum = 0x10000;
    } else {
        *ch = c;
        return 1;
    }
    for (int i = 1; i <= extra; i++) {
        if ((p[i] & 0xc0) != 0x80) {
            *ch = c;
            return 1;
        }
        value = (value << 6) | (p[i] & 0x3f);
    }
    if (value < minimum || value > 0x10ffff) {
        *ch = c;
        return 1;
    }
    *ch = value;
    return extra + 1;
}

// Matches the one pattern element at *pattern (not '*', not the end) against
// the character at *string (not the end), advancing both.  False when the
// character does not match.
bool matchOne(const char **pattern, const char **string) {
    const char *p = *pattern;
    unsigned ch, pc;
    *string += decode(*string, &ch);
    if (*p == '?') {
        *pattern = p + 1;
        return true;
    }
    if (*p == '[') {
        p++;
        for (;;) {
            if (*p == ']' || *p == '\0')
                return false;
            unsigned start, end;
            p += decode(p, &start);
            if (*p == '-') {
                p++;
                if (*p == '\0')
                    return false;
                p += decode(p, &end);
                // [a-z] and [z-a] alike
                if ((start <= ch && ch <= end) || (end <= ch && ch <= start))
                    break;
            } else if (start == ch) {
                break;
            }
        }
        // Skip the rest of the set; an unterminated set ends the pattern.
        while (*p != ']') {
            if (*p == '\0') {
                *pattern = p;
                return true;
            }
            p++;
        }
        *pattern = p + 1;
        return true;
    }
    if (*p == '\\') {
        p++;
        if (*p == '\0')
            return false;
    }
    p += decode(p, &pc);
    *pattern = p;
    return pc == ch;
}
} // namespace

// Iterative with backtracking to the last star only: each element other than
// '*' takes exactly one character, so this gives the results of Tcl's
// recursive matcher without its exponential worst case.
extern "C" int ZNString_Match(const char *string, const char *pattern) {
    if (!string || !pattern)
        return 0;
    const char *starPattern = nullptr, *starString = nullptr;
    for (;;) {
        if (*pattern == '*') {
            while (*pattern == '*')
                pattern++;
            if (!*pattern)
                return 1;
            starPattern = pattern;
            starString = string;
            continue;
        }
        if (!*string)
            return *pattern == '\0';
        if (*pattern && matchOne(&pattern, &string))
            continue;
        // Mismatch, or pattern used up before the string: the last star takes one more character.
        if (!starPattern)
            return 0;
        unsigned ch;
        starString += decode(starString, &ch);
        string = starString;
        pattern = starPattern;
    }
}

extern "C" const char *ZNPath_BaseName(const char *path) {
    if (!path)
        return path;
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    const char *backslash = strrchr(base, '\\');
    return backslash ? backslash + 1 : base;
}
