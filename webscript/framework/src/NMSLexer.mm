// The WebScript lexer: hand-written over UTF-8 bytes, never reading past
// the text's end.  Names of loaded classes come back as a token of their
// own, which is what lets the grammar tell "Name *x" from a product.
#include "NMSParseContext.h"
#include "NMSGrammar.hh"

#include <objc/runtime.h>

#include <string.h>

namespace nms {
namespace {

struct Keyword {
    const char *text;
    int token;
};

const Keyword kKeywords[] = {
    {"if", IF},      {"else", ELSE},    {"while", WHILE},       {"do", DO},
    {"for", FOR},    {"break", BREAK},  {"continue", CONTINUE}, {"return", RETURN},
    {"id", TID},     {"nil", TNIL},     {"YES", TYES},          {"NO", TNO},
    {"self", TSELF}, {"super", TSUPER},
};

bool isIdentStart(unsigned char c) { return c == '_' || isalpha(c) || c >= 0x80; }
bool isIdentChar(unsigned char c) { return isIdentStart(c) || isdigit(c); }

int peek(ParseContext *ctx, size_t ahead = 0) {
    size_t at = ctx->pos + ahead;
    return at < ctx->length ? (unsigned char)ctx->text[at] : -1;
}

// Skips blanks and comments; false at an unterminated comment.
bool skipSpace(ParseContext *ctx) {
    for (;;) {
        int c = peek(ctx);
        if (c == '\n') {
            ctx->line++;
            ctx->pos++;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ctx->pos++;
        } else if (c == '/' && peek(ctx, 1) == '/') {
            while (peek(ctx) != -1 && peek(ctx) != '\n')
                ctx->pos++;
        } else if (c == '/' && peek(ctx, 1) == '*') {
            ctx->pos += 2;
            for (;;) {
                int d = peek(ctx);
                if (d == -1)
                    return false;
                if (d == '*' && peek(ctx, 1) == '/') {
                    ctx->pos += 2;
                    break;
                }
                if (d == '\n')
                    ctx->line++;
                ctx->pos++;
            }
        } else {
            return true;
        }
    }
}

NSString *stringOf(const std::string &bytes) {
    NSString *s = [[NSString alloc] initWithBytes:bytes.data()
                                           length:bytes.size()
                                         encoding:NSUTF8StringEncoding];
    return s;
}

// A quoted text after its opening quote; -1 when unterminated or not UTF-8.
int lexString(ParseContext *ctx, Node **value) {
    std::string bytes;
    for (;;) {
        int c = peek(ctx);
        if (c == -1 || c == '\n')
            return NMS_UNDEF;
        ctx->pos++;
        if (c == '"')
            break;
        if (c != '\\') {
            bytes += (char)c;
            continue;
        }
        int e = peek(ctx);
        if (e == -1)
            return NMS_UNDEF;
        ctx->pos++;
        switch (e) {
        case 'n': bytes += '\n'; break;
        case 't': bytes += '\t'; break;
        case 'r': bytes += '\r'; break;
        case '0': bytes += '\0'; break;
        case 'a': bytes += '\a'; break;
        case 'b': bytes += '\b'; break;
        case 'f': bytes += '\f'; break;
        case 'v': bytes += '\v'; break;
        case '\n': ctx->line++; break;
        default: bytes += (char)e; break;
        }
    }
    NSString *s = stringOf(bytes);
    if (!s)
        return NMS_UNDEF;
    Node *node = ctx->program->make(Kind::Literal, ctx->tokenLine);
    node->value = s;
    *value = node;
    return STRING;
}

int lexNumber(ParseContext *ctx, Node **value) {
    size_t start = ctx->pos;
    bool real = false;
    while (isdigit(peek(ctx)))
        ctx->pos++;
    if (peek(ctx) == '.' && isdigit(peek(ctx, 1))) {
        real = true;
        ctx->pos++;
        while (isdigit(peek(ctx)))
            ctx->pos++;
    }
    if ((peek(ctx) == 'e' || peek(ctx) == 'E') &&
        (isdigit(peek(ctx, 1)) ||
         ((peek(ctx, 1) == '-' || peek(ctx, 1) == '+') && isdigit(peek(ctx, 2))))) {
        real = true;
        ctx->pos += 2;
        while (isdigit(peek(ctx)))
            ctx->pos++;
    }
    std::string digits(ctx->text + start, ctx->pos - start);
    ctx->tokenText = digits;
    Node *node = ctx->program->make(Kind::Literal, ctx->tokenLine);
    if (real) {
        node->value = [[NSNumber alloc] initWithDouble:strtod(digits.c_str(), nullptr)];
    } else {
        errno = 0;
        long long n = strtoll(digits.c_str(), nullptr, 10);
        if (errno == ERANGE)
            node->value = [[NSNumber alloc] initWithDouble:strtod(digits.c_str(), nullptr)];
        else
            node->value = [[NSNumber alloc] initWithLongLong:n];
    }
    *value = node;
    return NUMBER;
}

} // namespace

int lex(ParseContext *ctx, Node **value) {
    *value = nullptr;
    if (!skipSpace(ctx)) {
        ctx->tokenText = "/*";
        return NMS_UNDEF;
    }
    ctx->tokenLine = ctx->line;
    int c = peek(ctx);
    if (c == -1) {
        ctx->tokenText = "end of text";
        return 0;
    }
    if (isdigit(c))
        return lexNumber(ctx, value);
    if (isIdentStart((unsigned char)c)) {
        size_t start = ctx->pos;
        while (peek(ctx) != -1 && isIdentChar((unsigned char)peek(ctx)))
            ctx->pos++;
        ctx->tokenText.assign(ctx->text + start, ctx->pos - start);
        for (const Keyword &k : kKeywords)
            if (ctx->tokenText == k.text)
                return k.token;
        NSString *name = stringOf(ctx->tokenText);
        if (!name)
            return NMS_UNDEF;
        Class cls = objc_lookUpClass(ctx->tokenText.c_str());
        Node *node = ctx->program->make(cls ? Kind::ClassRef : Kind::Var, ctx->tokenLine);
        node->text = ctx->tokenText;
        node->name = name;
        node->cls = cls;
        *value = node;
        return cls ? CLASSNAME : IDENT;
    }
    ctx->pos++;
    int next = peek(ctx);
    ctx->tokenText.assign(1, (char)c);
    auto two = [&](int token) {
        ctx->tokenText += (char)next;
        ctx->pos++;
        return token;
    };
    switch (c) {
    case '"': return lexString(ctx, value);
    case '@':
        if (next == '"') {
            ctx->pos++;
            return lexString(ctx, value);
        }
        if (next == '(')
            return two(ARRAY_OPEN);
        if (next == '{')
            return two(DICT_OPEN);
        return NMS_UNDEF;
    case '|': return next == '|' ? two(OR) : -1;
    case '&': return next == '&' ? two(AND) : -1;
    case '=': return next == '=' ? two(EQ) : '=';
    case '!': return next == '=' ? two(NE) : '!';
    case '<': return next == '=' ? two(LE) : '<';
    case '>': return next == '=' ? two(GE) : '>';
    case '+': return next == '=' ? two(PLUSEQ) : '+';
    case '-': return next == '=' ? two(MINUSEQ) : '-';
    case '*':
    case '/':
    case '%':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case ';':
    case ',':
    case ':': return c;
    default:
        if (c >= 0x80 || c < 0x20)
            ctx->tokenText = "byte " + std::to_string(c);
        return NMS_UNDEF;
    }
}

} // namespace nms
