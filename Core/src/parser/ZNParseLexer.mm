// The lexer of the declaration parser: reads the text and then the stream
// line by line, so that tokens and comments may span line-buffer refills.
#include "parser/ZNParsePrivate.h"

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

using namespace znparse;

namespace {

constexpr int kLineBuffer = 1000;

bool refill(ZNParseContext *ctx) {
    if (!ctx->stream)
        return false;
    char line[kLineBuffer];
    if (!fgets(line, kLineBuffer, ctx->stream))
        return false;
    ctx->buffer.assign(line);
    ctx->pos = 0;
    return !ctx->buffer.empty();
}

int peekChar(ZNParseContext *ctx) {
    int c = readChar(ctx);
    unreadChar(ctx, c);
    return c;
}

bool isWordStart(int c) { return c != EOF && (isalpha(c) || c == '_'); }
bool isWordChar(int c) { return c != EOF && (isalnum(c) || c == '_'); }

// After "long": reads a following "double" (one type of its own, not a
// long); anything else is left unread.
bool longDouble(ZNParseContext *ctx) {
    std::string seen;
    int c;
    while ((c = readChar(ctx)) == ' ' || c == '\t' || c == '\n' || c == '\r')
        seen += (char)c;
    std::string word;
    for (; isWordChar(c); c = readChar(ctx))
        word += (char)c;
    unreadChar(ctx, c);
    if (word == "double")
        return true;
    seen += word;
    for (auto i = seen.rbegin(); i != seen.rend(); ++i)
        unreadChar(ctx, (unsigned char)*i);
    return false;
}

// A "#" line: a line marker sets the line number and file name.
void hashLine(ZNParseContext *ctx) {
    std::string rest;
    int c;
    while ((c = readChar(ctx)) != EOF && c != '\n')
        rest += (char)c;
    const char *p = rest.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    if (!isdigit((unsigned char)*p))
        return;
    long number = strtol(p, const_cast<char **>(&p), 10);
    ctx->line = (int)(c == '\n' ? number : number - 1);
    while (*p == ' ' || *p == '\t')
        p++;
    if (*p == '"') {
        const char *end = strchr(p + 1, '"');
        std::string name = end ? std::string(p + 1, end) : std::string(p + 1);
        ctx->fileName = name.empty() ? "?" : name;
    }
}

// Reads a block comment after its "/*"; false at the end of the input.
void readComment(ZNParseContext *ctx, std::string *text) {
    *text = "/*";
    int c, previous = 0;
    while ((c = readChar(ctx)) != EOF) {
        *text += (char)c;
        if (previous == '*' && c == '/')
            return;
        previous = c;
    }
}

int finishWord(ZNParseContext *ctx, Node *node) {
    auto hit = ctx->names.find(node->name);
    if (hit != ctx->names.end()) {
        const NameEntry &e = hit->second;
        node->hasText = e.hasText;
        node->text = e.text;
        if (e.token == ZNTOK_NUMBER && e.hasText)
            node->name = e.text;
        return e.token;
    }
    if (!isWordStart((unsigned char)node->name[0]))
        return ZNTOK_IDENTIFIER;
    std::string encoding;
    int token = classify(ctx, node->name, &encoding);
    if (token == ZNTOK_TYPENAME) {
        node->text = encoding;
        node->hasText = true;
    }
    return token;
}

} // namespace

int znparse::readChar(ZNParseContext *ctx) {
    int c;
    if (!ctx->pushback.empty()) {
        c = ctx->pushback.back();
        ctx->pushback.pop_back();
    } else {
        if (ctx->pos >= ctx->buffer.size() && !refill(ctx))
            return EOF;
        c = (unsigned char)ctx->buffer[ctx->pos++];
    }
    if (c == '\n') {
        ctx->line++;
        ctx->column = 0;
    } else {
        ctx->column++;
    }
    return c;
}

void znparse::unreadChar(ZNParseContext *ctx, int c) {
    if (c == EOF)
        return;
    if (c == '\n')
        ctx->line--;
    else
        ctx->column--;
    ctx->pushback.push_back(c);
}

bool znparse::scriptComment(const std::string &comment, std::string *language, std::string *body) {
    const char *p = comment.c_str() + 2;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')
        p++;
    const char *start = p;
    while (isalnum((unsigned char)*p) && p - start <= 8)
        p++;
    if (p == start || p - start > 8 || *p != ':')
        return false;
    std::string name(start, p);
    if (!ZNLang_Find(name.c_str()))
        return false;
    if (language)
        *language = name;
    if (body) {
        std::string rest(p + 1);
        if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "*/") == 0)
            rest.resize(rest.size() - 2);
        *body = rest;
    }
    return true;
}

void ZNParseContext::skipToSync() {
    if (tokenKind == ';' || tokenKind == '}' || tokenKind == 0)
        return;
    int c;
    while ((c = znparse::readChar(this)) != EOF)
        if (c == '\n' || c == ';' || c == '}') {
            znparse::unreadChar(this, c);
            return;
        }
}

int znparse::lex(ZNParseContext *ctx, Node **value) {
    *value = nullptr;
    ctx->tokenText.clear();
    ctx->tokenKind = 0;
    if (ctx->aborted)
        return 0;
    int c;
    std::string comment;
    for (;;) {
        c = readChar(ctx);
        if (c == EOF)
            return 0;
        if (c == '\n') {
            ctx->atLineStart = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v')
            continue;
        if (c == '#' && ctx->atLineStart) {
            hashLine(ctx);
            continue;
        }
        ctx->atLineStart = false;
        if (c == '/') {
            int n = readChar(ctx);
            if (n == '/') {
                while ((n = readChar(ctx)) != EOF && n != '\n')
                    ;
                unreadChar(ctx, n);
                continue;
            }
            if (n == '*') {
                readComment(ctx, &comment);
                if (scriptComment(comment, nullptr, nullptr))
                    break;
                comment.clear();
                continue;
            }
            unreadChar(ctx, n);
        }
        break;
    }
    ctx->tokenColumn = ctx->column;
    Node *node = ctx->newNode(kToken);
    ctx->lastTokenSerial = ctx->firstSerial + (long)ctx->nodes.size() - 1;
    *value = node;
    int token;
    if (!comment.empty()) {
        node->name = comment;
        ctx->tokenText = comment;
        token = ZNTOK_COMMENT;
    } else if (isdigit(c)) {
        std::string digits(1, (char)c);
        int base = 10;
        if (c == '0' && (peekChar(ctx) == 'x' || peekChar(ctx) == 'X')) {
            digits += (char)readChar(ctx);
            base = 16;
        } else if (c == '0') {
            base = 8;
        }
        int n;
        while ((n = readChar(ctx)) != EOF && (base == 16 ? isxdigit(n) : isdigit(n)))
            digits += (char)n;
        // A fraction and an exponent belong to the number too (its integer
        // part is its value), as do the suffixes.
        if (base != 16 && n == '.' && isdigit(peekChar(ctx))) {
            digits += (char)n;
            while (isdigit(n = readChar(ctx)))
                digits += (char)n;
        }
        if (base != 16 && (n == 'e' || n == 'E')) {
            int sign = readChar(ctx);
            if (isdigit(sign) || ((sign == '+' || sign == '-') && isdigit(peekChar(ctx)))) {
                digits += (char)n;
                digits += (char)sign;
                while (isdigit(n = readChar(ctx)))
                    digits += (char)n;
            } else {
                unreadChar(ctx, sign);
            }
        }
        while (n == 'u' || n == 'U' || n == 'l' || n == 'L' || n == 'f' || n == 'F') {
            digits += (char)n;
            n = readChar(ctx);
        }
        unreadChar(ctx, n);
        ctx->tokenText = digits;
        bool fraction = digits.find_first_of(".eE") != std::string::npos;
        unsigned long v = fraction ? (unsigned long)(long)strtod(digits.c_str(), nullptr)
                                   : strtoul(digits.c_str() + (base == 16 ? 2 : 0), nullptr, base);
        node->name = std::to_string((long)v);
        token = ZNTOK_NUMBER;
    } else if (isWordStart(c)) {
        std::string word(1, (char)c);
        int n;
        while (isWordChar(n = readChar(ctx)))
            word += (char)n;
        unreadChar(ctx, n);
        node->name = ctx->tokenText = word;
        token = finishWord(ctx, node);
        if (token == ZNTOK_TLONG && longDouble(ctx)) {
            node->name = ctx->tokenText = "long double";
            node->text = "D";
            node->hasText = true;
            token = ZNTOK_TYPENAME;
        }
    } else if (c == '"' || c == '\'') {
        std::string text(1, (char)c);
        int n;
        while ((n = readChar(ctx)) != EOF && n != c && n != '\n') {
            text += (char)n;
            if (n == '\\') {
                n = readChar(ctx);
                if (n == EOF)
                    break;
                text += (char)n;
            }
        }
        if (n == c)
            text += (char)n;
        else
            unreadChar(ctx, n);
        node->name = ctx->tokenText = text;
        token = ZNTOK_STRING;
    } else if ((c == '.' || c == ':') && peekChar(ctx) == c) {
        int second = readChar(ctx);
        if (c == ':') {
            node->name = ctx->tokenText = "::";
            token = finishWord(ctx, node);
        } else if (peekChar(ctx) == '.') {
            readChar(ctx);
            node->name = ctx->tokenText = "...";
            token = finishWord(ctx, node);
        } else {
            unreadChar(ctx, second);
            node->name = ctx->tokenText = ".";
            token = '.';
        }
    } else {
        node->name = ctx->tokenText = std::string(1, (char)c);
        token = c;
    }
    ctx->tokenKind = token;
    return token;
}
