// The scanners of mixed WebScript source: blanks and comments, tokens
// outside strings, and balanced text for the completeness test.
#include <KelWebScript/KelWebScript.h>

#include <string.h>

namespace {

bool startsWith(const char *p, const char *word) { return !strncmp(p, word, strlen(word)); }

// Past an escape or a comment at p, or p itself when there is none; never
// past the terminating zero.
const char *skipEscapeOrComment(const char *p) {
    if (p[0] == '\\')
        return p[1] ? p + 2 : p + 1;
    if (p[0] == '/' && p[1] == '/') {
        const char *end = strchr(p + 2, '\n');
        return end ? end + 1 : p + strlen(p);
    }
    if (p[0] == '/' && p[1] == '*') {
        const char *end = strstr(p + 2, "*/");
        return end ? end + 2 : p + strlen(p);
    }
    return p;
}

char closerOf(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

// Deeper nesting is never complete text; stopping there keeps the stack small.
const int kMaxNesting = 2000;

const char *scanToClose(const char *text, char close, int *depth, BOOL nest, int level);

} // namespace

const char *KelWebScript_SkipBlanks(const char *text) {
    const char *p = text;
    for (;;) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
            p++;
        } else if (p[0] == '/' && (p[1] == '/' || p[1] == '*')) {
            p = skipEscapeOrComment(p);
        } else {
            return p;
        }
    }
}

const char *KelWebScript_FindToken(const char *text, const char *token) {
    const char *p = text;
    size_t length = strlen(token);
    while (*p) {
        const char *next = skipEscapeOrComment(p);
        if (next != p) {
            p = next;
        } else if (*p == '"') {
            int scratch = 0;
            p = KelWebScript_ScanToClose(p + 1, '"', &scratch, NO);
            if (!*p)
                return p;
            p++;
        } else if (length && !strncmp(p, token, length)) {
            return p;
        } else {
            p++;
        }
    }
    return p;
}

const char *KelWebScript_ScanToClose(const char *text, char close, int *depth, BOOL nest) {
    return scanToClose(text, close, depth, nest, 0);
}

namespace {

const char *scanToClose(const char *text, char close, int *depth, BOOL nest, int level) {
    const char *p = text;
    if (!*p)
        return p;
    if (level > kMaxNesting)
        return p + strlen(p);
    while (*p) {
        if (*p == close) {
            --*depth;
            return p;
        }
        const char *next = skipEscapeOrComment(p);
        if (next != p) {
            p = next;
            continue;
        }
        if (!nest) {
            p++;
            continue;
        }
        if (*p == '"' || *p == '\'' || *p == '(' || *p == '[' || *p == '{') {
            bool quote = *p == '"' || *p == '\'';
            ++*depth;
            const char *end =
                scanToClose(p + 1, quote ? *p : closerOf(*p), depth, quote ? NO : YES, level + 1);
            if (!*end)
                return end;
            p = end + 1;
        } else if (startsWith(p, "@implementation")) {
            ++*depth;
            const char *end = KelWebScript_FindToken(p + 15, "@end");
            if (!*end)
                return end;
            --*depth;
            p = end + 4;
        } else if (startsWith(p, "@interface")) {
            ++*depth;
            const char *end = KelWebScript_FindToken(p + 10, "@end");
            if (!*end)
                return end;
            const char *next = KelWebScript_SkipBlanks(end + 4);
            if (!startsWith(next, "@implementation"))
                return next;
            end = KelWebScript_FindToken(next + 15, "@end");
            if (!*end)
                return end;
            --*depth;
            p = end + 4;
        } else {
            p++;
        }
    }
    if (!close)
        --*depth;
    return p;
}

} // namespace
