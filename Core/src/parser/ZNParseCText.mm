// Type encodings written back as C declarations, naming registered types
// by their names.  Works from the outside in, keeping the base type and
// the declarator apart.
#include "parser/ZNParseCText.h"
#include "types/ZNTypeInternal.h"

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <string.h>

namespace {

struct Writer {
    ZNLang *lang;
    int flags;
    std::string error;
    int level; // aggregates and argument lists around the type being written
    int depth; // types being written, outermost first
    bool tooDeep = false;
};

// Counts one level of the writer's recursion for as long as it lives.
struct DeclaratorLevel {
    Writer &w;
    explicit DeclaratorLevel(Writer &writer) : w(writer) { w.depth++; }
    ~DeclaratorLevel() { w.depth--; }
    DeclaratorLevel(const DeclaratorLevel &) = delete;
    DeclaratorLevel &operator=(const DeclaratorLevel &) = delete;
};

// Pretty mode: a line break and two blanks per level.
std::string lineBreak(int level) { return "\n" + std::string((size_t)(2 * level), ' '); }

bool isPlainIdentifier(const std::string &s) {
    if (s.empty() || !(isalpha((unsigned char)s[0]) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(isalnum((unsigned char)c) || c == '_'))
            return false;
    return true;
}

// Whether a type can start at p (after qualifiers); the scanner would warn otherwise.
bool legalStart(const char *p) {
    p = ZNType_SkipQualifiers(p);
    return *p && strchr("cCsSiIlLqQfdv#:*%?@BD.^|[{(<bj", *p);
}

bool isArray(const std::string &s) { return !s.empty() && s.back() == ']'; }

// The quoted name at p (at its opening quote): its text in *name and the
// place after it in *after; false, with the error set, when it is not
// closed.
bool quotedName(Writer &w, const char *p, std::string *name, const char **after) {
    const char *e = ZNType_SkipName(p);
    if (e - p < 2 || e[-1] != *p) {
        w.error = std::string("unterminated name in ctype `") + p + "'";
        return false;
    }
    name->assign(p + 1, e - 1);
    *after = e;
    return true;
}

std::string join(const std::string &base, const std::string &declarator) {
    return declarator.empty() ? base : base + " " + declarator;
}

const char *qualifierWord(char c) {
    switch (c) {
    case 'r': return "const";
    case 'n': return "in";
    case 'N': return "inout";
    case 'o': return "out";
    case 'O': return "bycopy";
    case 'R': return "byref";
    case 'V': return "oneway";
    }
    return nullptr;
}

const char *baseWord(char c) {
    switch (c) {
    case 'c': return "char";
    case 'C': return "unsigned char";
    case 's': return "short";
    case 'S': return "unsigned short";
    case 'i': return "int";
    case 'I': return "unsigned int";
    case 'l': return "long";
    case 'L': return "unsigned long";
    case 'q': return "long long";
    case 'Q': return "unsigned long long";
    case 'f': return "float";
    case 'd': return "double";
    case 'v': return "void";
    case '#': return "Class";
    case ':': return "SEL";
    case '*': return "STR";
    case '%': return "atom";
    case '?': return "unknown";
    case '@': return "id";
    case 'B': return "_Bool";
    case 'D': return "long double";
    case '.': return "...";
    }
    return nullptr;
}

// The name registered for the whole type at p (one type), or null.
const char *registeredName(Writer &w, const char *p, const char *end) {
    if (w.flags & 1)
        return nullptr;
    // Plain scalars keep their C spelling.
    if (end - p <= 1)
        return nullptr;
    std::string type(p, end);
    if (w.lang)
        if (const char *name = ZNLang_CTypeName(w.lang, type.c_str()))
            return name;
    const char *name = ZNTypedef_NameOf(type.c_str());
    if (name && strcmp(name, type.c_str()) != 0)
        return name;
    return nullptr;
}

bool write(Writer &w, const char *p, std::string declarator, bool nested, std::string *out);

bool writeMembers(Writer &w, const char *p, char close, bool pretty, std::string *out) {
    int index = 0;
    w.level++;
    while (*p && *p != close) {
        std::string name;
        const char *type = p;
        bool named = *p != '"' || quotedName(w, p, &name, &type);
        if (name.empty() || name == "?")
            name = "_" + std::to_string(index);
        const char *end = named && legalStart(type) ? ZNType_Skip(type) : type;
        std::string member;
        if (named && end == type)
            w.error = std::string("illegal ctype `") + type + "'";
        if (end == type || !write(w, std::string(type, end).c_str(), name, true, &member)) {
            if (!w.tooDeep)
                w.error += std::string("\n  (while unparsing ") +
                           (close == '}' ? "struct" : "union") + ")";
            w.level--;
            return false;
        }
        *out += (pretty ? lineBreak(w.level) : std::string(" ")) + member + ";";
        p = end;
        index++;
    }
    w.level--;
    return true;
}

bool writeFunction(Writer &w, const char *p, const std::string &declarator, bool nested,
                   std::string *out) {
    // p is past '<'; the function's own name slot comes first.
    std::string ownName;
    if (*p == '"' && !quotedName(w, p, &ownName, &p))
        return false;
    const char *returnEnd = legalStart(p) ? ZNType_Skip(p) : p;
    if (returnEnd == p) {
        w.error = std::string("illegal ctype `") + p + "'";
        return false;
    }
    std::string args;
    const char *a = returnEnd;
    bool first = true;
    bool pretty = (w.flags & 2) && ZNType_CountMembers(returnEnd, '>') > 3;
    w.level++;
    while (*a && *a != '>') {
        std::string name;
        const char *type = a;
        if (*a == '"') {
            if (!quotedName(w, a, &name, &type))
                return false;
            if (name == "?" || name == "...")
                name.clear();
        }
        const char *end = legalStart(type) ? ZNType_Skip(type) : type;
        if (end == type) {
            w.error = std::string("illegal ctype `") + type + "'";
            return false;
        }
        std::string arg;
        if (!write(w, std::string(type, end).c_str(), name, true, &arg)) {
            w.level--;
            return false;
        }
        args += (pretty ? std::string(first ? "" : ",") + lineBreak(w.level)
                        : std::string(first ? "" : ", ")) +
                arg;
        first = false;
        a = end;
    }
    w.level--;
    std::string inner;
    if (!nested && isPlainIdentifier(declarator))
        inner = declarator + "(" + args + ")";
    else
        inner = "(" + (declarator.empty() ? std::string("*") : declarator) + ")(" + args + ")";
    return write(w, std::string(p, returnEnd).c_str(), inner, true, out);
}

bool write(Writer &w, const char *p, std::string declarator, bool nested, std::string *out) {
    DeclaratorLevel level(w);
    // The innermost type is no nesting level of its own.
    if (w.depth > ZNTYPE_MAX_DEPTH + 1) {
        w.error = "ctype nested more than " + std::to_string(ZNTYPE_MAX_DEPTH) + " levels deep";
        w.tooDeep = true;
        return false;
    }
    if (*p == '"') {
        std::string name;
        if (!quotedName(w, p, &name, &p))
            return false;
        if (declarator.empty())
            declarator = name;
    }
    // Qualifiers of this level come first.
    std::string qualifiers;
    const char *q = ZNType_SkipQualifiers(p);
    for (const char *c = p; c < q; c++)
        if (const char *word = qualifierWord(*c))
            qualifiers += std::string(word) + " ";
    p = q;
    // Checked first: the scanner would warn about an illegal letter.
    if (!legalStart(p)) {
        w.error = std::string("illegal ctype `") + p + "'";
        return false;
    }
    std::string body;
    // An ill-formed type is not skipped as a whole: the scanner would warn.
    bool valid = ZNType_IsValid(p);
    const char *end = valid ? ZNType_Skip(p) : p + strlen(p);
    if (const char *name = valid ? registeredName(w, p, end) : nullptr) {
        body = join(name, declarator);
    } else {
        switch (*p) {
        case '^':
        case '|': {
            std::string d = isArray(declarator) ? "*(" + declarator + ")" : "*" + declarator;
            if (!write(w, p + 1, d, true, &body))
                return false;
            break;
        }
        case '[': {
            char *after = nullptr;
            long count = strtol(p + 1, &after, 10);
            std::string d =
                declarator.empty() || isPlainIdentifier(declarator) || isArray(declarator)
                    ? declarator
                    : "(" + declarator + ")";
            d += "[" + std::to_string(count) + "]";
            const char *elementEnd = end - 1 > after ? end - 1 : after;
            std::string element(static_cast<const char *>(after), elementEnd);
            if (!write(w, element.c_str(), d, true, &body))
                return false;
            break;
        }
        case 'b': body = join("int", declarator + ":" + std::to_string(ZNType_Number(p))); break;
        case '<':
            if (!writeFunction(w, p + 1, declarator, nested, &body))
                return false;
            break;
        case '{':
        case '(': {
            const char *keyword = *p == '{' ? "struct" : "union";
            char close = *p == '{' ? '}' : ')';
            // gcc tags an anonymous aggregate "<unnamed struct>" (blank included).
            bool gccAnonymous = p[1] == '<';
            const char *nameEnd = p + 1 + strcspn(p + 1, gccAnonymous ? "=})" : "=}) ");
            std::string name = gccAnonymous ? std::string("?") : std::string(p + 1, nameEnd);
            const char *first = *nameEnd == '=' ? nameEnd + 1 : nullptr; // the first member
            // A union may come without a tag, its members right after '('
            // ("(ld^v)"), as the type scanner reads it; a union it cannot
            // read that way is one named by its tag ("(U)").
            if (*p == '(' && valid) {
                zntype::Compound compound;
                zntype::parseCompound(p, &compound);
                if (!compound.name) {
                    name.clear();
                    first = compound.members;
                }
            }
            // An aggregate declared without members is written as one without.
            bool members = first && *first != close;
            std::string text;
            if (name.empty() || name == "?") {
                text = members ? std::string(keyword) : "unknown";
            } else {
                text = std::string(keyword) + " " + name;
            }
            if (members && !(!name.empty() && name != "?" && (w.flags & 8))) {
                bool pretty = (w.flags & 2) && ZNType_CountMembers(first, close) > 1;
                text += " {";
                if (!writeMembers(w, first, close, pretty, &text))
                    return false;
                text += pretty ? lineBreak(w.level) + "}" : std::string(" }");
            }
            body = join(text, declarator);
            break;
        }
        case 'j': {
            std::string inner;
            if (!write(w, std::string(p + 1, end).c_str(), "", true, &inner))
                return false;
            body = join("_Complex " + inner, declarator);
            break;
        }
        case '@':
            if (p[1] == '\'' || (p[1] == '"' && !nested)) {
                std::string name;
                const char *after;
                if (!quotedName(w, p + 1, &name, &after))
                    return false;
                if (!name.empty() && name[0] == '<')
                    body = join("id" + name, declarator);
                else
                    body = join(name, "*" + declarator);
                break;
            }
            [[fallthrough]];
        default:
            if (const char *word = baseWord(*p)) {
                body = join(word, declarator);
                break;
            }
            w.error = std::string("illegal ctype `") + p + "'";
            return false;
        }
    }
    if (!qualifiers.empty() && isArray(declarator))
        *out += qualifiers + "(" + body + ")";
    else
        *out += qualifiers + body;
    return true;
}

} // namespace

int znparse::TypeToCText(ZNLang *lang, const char *encoding, int flags, std::string *out,
                         std::string *error) {
    Writer w{lang, flags, std::string(), 0, 0};
    if (!encoding || !*encoding) {
        *error = "illegal ctype `'";
        return 1;
    }
    std::string text;
    if (!write(w, encoding, "", false, &text)) {
        *error = w.error;
        return 1;
    }
    *out += text;
    return 0;
}
