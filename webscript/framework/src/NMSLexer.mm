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

// An identifier at the position after blanks and comments, or "".
std::string identifier(ParseContext *ctx) {
    if (!skipSpace(ctx))
        return "";
    size_t start = ctx->pos;
    if (peek(ctx) == -1 || !isIdentStart((unsigned char)peek(ctx)))
        return "";
    while (peek(ctx) != -1 && isIdentChar((unsigned char)peek(ctx)))
        ctx->pos++;
    return std::string(ctx->text + start, ctx->pos - start);
}

bool expect(ParseContext *ctx, char c) {
    if (!skipSpace(ctx) || peek(ctx) != c)
        return false;
    ctx->pos++;
    return true;
}

// Moves past the next "@end" outside comments; false when there is none.
bool skipToEnd(ParseContext *ctx) {
    for (;;) {
        if (!skipSpace(ctx) || peek(ctx) == -1)
            return false;
        if (peek(ctx) == '@' && ctx->length - ctx->pos >= 4 &&
            !memcmp(ctx->text + ctx->pos, "@end", 4) &&
            (peek(ctx, 4) == -1 || !isIdentChar((unsigned char)peek(ctx, 4)))) {
            ctx->pos += 4;
            return true;
        }
        ctx->pos++;
    }
}

// "@interface Name : Super { ivars } declarations @end", read whole: the
// declarations are C, not WebScript.
int lexInterface(ParseContext *ctx, Node **value) {
    std::string name = identifier(ctx);
    if (name.empty() || !expect(ctx, ':'))
        return NMS_UNDEF;
    std::string super = identifier(ctx);
    if (super.empty() || !skipSpace(ctx))
        return NMS_UNDEF;
    std::string ivars;
    if (peek(ctx) == '{') {
        size_t start = ++ctx->pos;
        int depth = 1;
        for (;;) {
            int c = peek(ctx);
            if (c == -1)
                return NMS_UNDEF;
            ctx->pos++;
            if (c == '\n')
                ctx->line++;
            else if (c == '{')
                depth++;
            else if (c == '}' && --depth == 0)
                break;
        }
        ivars.assign(ctx->text + start, ctx->pos - 1 - start);
    }
    if (!skipToEnd(ctx))
        return NMS_UNDEF;
    NSString *superName = stringOf(super), *ivarText = stringOf(ivars);
    if (!superName || !ivarText)
        return NMS_UNDEF;
    Node *node = ctx->program->make(Kind::Interface, ctx->tokenLine);
    node->text = name;
    node->value = [[NSArray alloc] initWithObjects:superName, ivarText, nil];
    [superName release];
    [ivarText release];
    *value = node;
    return INTERFACE;
}

// "@implementation Name" or "@implementation Name (Category)"; the
// category name may be left out.
int lexImplementation(ParseContext *ctx, Node **value) {
    std::string name = identifier(ctx);
    if (name.empty() || !skipSpace(ctx))
        return NMS_UNDEF;
    NSString *category = nil;
    if (peek(ctx) == '(') {
        ctx->pos++;
        std::string c = identifier(ctx);
        if (!expect(ctx, ')'))
            return NMS_UNDEF;
        category = stringOf(c);
    }
    Node *node = ctx->program->make(Kind::Implementation, ctx->tokenLine);
    node->text = name;
    node->value = category;
    ctx->inImplementation = true;
    ctx->braceDepth = 0;
    *value = node;
    return IMPLEMENTATION;
}

// A method header, from its sign to the brace of its body.
int lexMethodHeader(ParseContext *ctx, Node **value) {
    size_t start = ctx->pos - 1;
    while (peek(ctx) != -1 && peek(ctx) != '{' && peek(ctx) != ';' && peek(ctx) != '}') {
        if (peek(ctx) == '\n')
            ctx->line++;
        ctx->pos++;
    }
    if (peek(ctx) != '{')
        return NMS_UNDEF;
    Node *node = ctx->program->make(Kind::Method, ctx->tokenLine);
    node->text.assign(ctx->text + start, ctx->pos - start);
    *value = node;
    return METHOD_HEADER;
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
        if (next != -1 && isIdentStart((unsigned char)next)) {
            std::string word = identifier(ctx);
            ctx->tokenText = "@" + word;
            if (word == "interface" && !ctx->inImplementation)
                return lexInterface(ctx, value);
            if (word == "implementation" && !ctx->inImplementation)
                return lexImplementation(ctx, value);
            if (word == "end" && ctx->inImplementation && ctx->braceDepth == 0) {
                ctx->inImplementation = false;
                return END;
            }
        }
        return NMS_UNDEF;
    case '|': return next == '|' ? two(OR) : NMS_UNDEF;
    case '&': return next == '&' ? two(AND) : NMS_UNDEF;
    case '=': return next == '=' ? two(EQ) : '=';
    case '!': return next == '=' ? two(NE) : '!';
    case '<': return next == '=' ? two(LE) : '<';
    case '>': return next == '=' ? two(GE) : '>';
    case '+':
    case '-':
        if (ctx->inImplementation && ctx->braceDepth == 0)
            return lexMethodHeader(ctx, value);
        if (c == '+')
            return next == '=' ? two(PLUSEQ) : '+';
        return next == '=' ? two(MINUSEQ) : '-';
    case '{':
        if (ctx->inImplementation)
            ctx->braceDepth++;
        return c;
    case '}':
        if (ctx->inImplementation && ctx->braceDepth > 0)
            ctx->braceDepth--;
        return c;
    case '*':
    case '/':
    case '%':
    case '(':
    case ')':
    case '[':
    case ']':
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
