// Whether text typed into an interactor is a complete Python input.
#include <KelPy/ZNKelPyInterp.h>

#include <cctype>
#include <cstring>

namespace {
bool isLineBreak(char c) { return c == '\n' || c == '\r'; }
bool isSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
} // namespace

extern "C" int KelPy_IsExpressionComplete(const char *text) {
    if (!text)
        return 1;
    size_t length = strlen(text);
    if (length > 0 && isSpace(text[0]))
        return 1;
    int depth = 0;
    char triple = 0; // the quote of an open triple-quoted string
    char plain = 0;  // the quote of an open plain string
    char lastSignificant = 0;
    bool colonOnLine = false, laterLineIndented = false;
    for (size_t i = 0; i < length; i++) {
        char c = text[i];
        if (triple) {
            if (c == '\\')
                i++;
            else if (c == triple && i + 2 < length && text[i + 1] == triple &&
                     text[i + 2] == triple) {
                i += 2;
                triple = 0;
            }
            continue;
        }
        if (plain) {
            if (c == '\\')
                i++;
            else if (c == plain)
                plain = 0;
            continue;
        }
        switch (c) {
        case ' ':
        case '\t': continue;
        case '\'':
        case '"':
            if (i + 2 < length && text[i + 1] == c && text[i + 2] == c) {
                triple = c;
                i += 2;
            } else {
                plain = c;
            }
            lastSignificant = c;
            continue;
        case '#':
            while (i < length && !isLineBreak(text[i]))
                i++;
            if (i >= length)
                goto scanned; // a comment to the end of the text
            c = text[i];
            [[fallthrough]];
        case '\n':
        case '\r':
            if (i + 1 < length) {
                colonOnLine = false;
                if (isSpace(text[i + 1]))
                    laterLineIndented = true;
            }
            continue;
        case '\\':
            if (i + 1 < length && (isLineBreak(text[i + 1]) || text[i + 1] == '#'))
                i++;
            continue;
        case '(':
        case '[':
        case '{': depth++; break;
        case ')':
        case ']':
        case '}': depth--; break;
        case ':': colonOnLine = true; break;
        default: break;
        }
        lastSignificant = c;
    }
scanned:
    if (depth > 0 || triple || length == 0 || !isLineBreak(text[length - 1]))
        return 0;
    if (length == 1 || isLineBreak(text[length - 2]))
        return 1;
    if (lastSignificant == ':' || colonOnLine || laterLineIndented ||
        (length >= 2 && text[length - 2] == '\\'))
        return 0;
    return 1;
}
