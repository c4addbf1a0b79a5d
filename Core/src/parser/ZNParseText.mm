// Text scanning helpers for declaration text: identifiers, blanks,
// comments and bracket groups.
#include <KelCore/ZNParse.h>

#include <ctype.h>
#include <string.h>

namespace {

bool wordStart(char c) { return isalpha((unsigned char)c) || c == '_'; }
bool wordChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

char closerOf(char c) {
    switch (c) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '{': return '}';
    }
    return 0;
}

char openerOf(char c) {
    switch (c) {
    case ')': return '(';
    case '>': return '<';
    case ']': return '[';
    case '}': return '{';
    }
    return 0;
}

} // namespace

extern "C" ZN_EXPORT const char *ZNText_SkipIdentifier(const char *text, int qualified) {
    if (!text)
        return text;
    const char *p = text;
    if (qualified && p[0] == ':' && p[1] == ':')
        p += 2;
    if (!wordStart(*p))
        return text;
    while (wordChar(*p))
        p++;
    if (qualified && p[0] == ':' && p[1] == ':' && wordStart(p[2])) {
        p += 2;
        while (wordChar(*p))
            p++;
    }
    return p;
}

extern "C" ZN_EXPORT const char *ZNText_SkipSpace(const char *text) {
    while (text && isspace((unsigned char)*text))
        text++;
    return text;
}

extern "C" ZN_EXPORT const char *ZNText_SkipSpaceAndComments(const char *text) {
    if (!text)
        return text;
    const char *p = text;
    bool lineStart = true;
    for (;;) {
        if (*p == '\n') {
            lineStart = true;
            p++;
        } else if (isspace((unsigned char)*p)) {
            p++;
        } else if (p[0] == '/' && p[1] == '*') {
            const char *end = strstr(p + 2, "*/");
            p = end ? end + 2 : p + strlen(p);
            lineStart = false;
        } else if (p[0] == '/' && p[1] == '/') {
            p += strcspn(p, "\n");
        } else if (*p == '#' && lineStart) {
            p += strcspn(p, "\n");
        } else {
            return p;
        }
    }
}

extern "C" ZN_EXPORT const char *ZNText_SkipToClosing(const char *text, int closing) {
    if (!text)
        return nullptr;
    for (const char *p = text; *p; p++) {
        if (*p == closing)
            return p;
        if (char closer = closerOf(*p)) {
            p = ZNText_SkipToClosing(p + 1, closer);
            if (!p)
                return nullptr;
        }
    }
    return nullptr;
}

extern "C" ZN_EXPORT const char *ZNText_SkipBackToOpening(const char *start, const char *position,
                                                          int opening) {
    if (!start || !position)
        return nullptr;
    for (const char *p = position; p >= start; p--) {
        if (*p == opening)
            return p;
        if (char opener = openerOf(*p)) {
            p = ZNText_SkipBackToOpening(start, p - 1, opener);
            if (!p)
                return nullptr;
        }
    }
    return nullptr;
}
