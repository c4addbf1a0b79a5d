// Parser contexts: the name table, the nodes, error lines, and the type
// steps that turn declarators into encodings.
#include "parser/ZNParsePrivate.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <stdio.h>
#include <string.h>

using namespace znparse;

extern "C" ZN_EXPORT const ZNParseKeyword ZNParse_Keywords[] = {
    {"int", ZNTOK_TINT, nullptr, 0},
    {"char", ZNTOK_TZN_CHAR, nullptr, 0},
    {"id", ZNTOK_TID, nullptr, 2},
    {"short", ZNTOK_TSHORT, nullptr, 0},
    {"long", ZNTOK_TLONG, nullptr, 0},
    {"unsigned", ZNTOK_TUNSIGNED, nullptr, 0},
    {"signed", ZNTOK_TSIGNED, nullptr, 0},
    {"void", ZNTOK_TYPENAME, "v", 0},
    {"float", ZNTOK_TYPENAME, "f", 0},
    {"double", ZNTOK_TYPENAME, "d", 0},
    {"Class", ZNTOK_TYPENAME, "#", 0},
    {"SEL", ZNTOK_TYPENAME, ":", 2},
    {"STR", ZNTOK_TYPENAME, "*", 2},
    {"static", ZNTOK_TYPESTORAGE, "", 0},
    {"extern", ZNTOK_TYPESTORAGE, "", 0},
    {"struct", ZNTOK_STRUCT, nullptr, 0},
    {"union", ZNTOK_UNION, nullptr, 0},
    {"enum", ZNTOK_ENUM, nullptr, 0},
    {"typedef", ZNTOK_TYPEDEF, nullptr, 0},
    {"...", ZNTOK_ELLIPSIS, nullptr, 0},
    {"::", ZNTOK_DOUBLECOLON, nullptr, 0},
    {"NULL", ZNTOK_NUMBER, "0", 2},
    {"nil", ZNTOK_NUMBER, "0", 2},
    {"volatile", ZNTOK_TYPEQUALIFIER, "", 0},
    {"const", ZNTOK_TYPEQUALIFIER, "r", 0},
    {"__const__", ZNTOK_TYPEQUALIFIER, "r", 0},
    {"inline", ZNTOK_TYPEQUALIFIER, "", 0},
    {"__inline__", ZNTOK_TYPEQUALIFIER, "", 0},
    // C99's, as the C library's prototypes and headers write it.
    {"restrict", ZNTOK_TYPEQUALIFIER, "", 0},
    {"__restrict", ZNTOK_TYPEQUALIFIER, "", 0},
    {"__restrict__", ZNTOK_TYPEQUALIFIER, "", 0},
    {"in", ZNTOK_TYPEQUALIFIER, "n", 0},
    {"out", ZNTOK_TYPEQUALIFIER, "o", 0},
    {"inout", ZNTOK_TYPEQUALIFIER, "N", 0},
    {"oneway", ZNTOK_TYPEQUALIFIER, "V", 0},
    {"bycopy", ZNTOK_TYPEQUALIFIER, "O", 0},
    {"byref", ZNTOK_TYPEQUALIFIER, "R", 0},
    {"interface", ZNTOK_INTERFACE, nullptr, 0},
    {"implementation", ZNTOK_IMPLEMENTATION, nullptr, 0},
    {"end", ZNTOK_END, nullptr, 0},
    {"public", ZNTOK_PUBLIC, nullptr, 0},
    {"private", ZNTOK_PRIVATE, nullptr, 0},
    {"protected", ZNTOK_PROTECTED, nullptr, 0},
    {"protocol", ZNTOK_PROTOCOL, nullptr, 0},
    {"class", ZNTOK_CLASS, nullptr, 0},
    {"Nil", ZNTOK_CLASSNAME, "Nil", 2},
    {nullptr, 0, nullptr, 0},
};

Node *ZNParseContext::newNode(NodeKind kind) {
    nodes.push_back(std::make_unique<Node>());
    nodes.back()->kind = kind;
    return nodes.back().get();
}

void ZNParseContext::releaseOldNodes() {
    ZNAssert(typeStack.empty());
    typeStack.clear();
    while (!nodes.empty() && firstSerial < lastTokenSerial) {
        nodes.pop_front();
        firstSerial++;
    }
}

bool ZNParseContext::addError(const std::string &text) {
    messages += text;
    errorCount++;
    if (errorCount >= errorLimit) {
        if (errorLimit > 1)
            messages += "too many errors, exiting...\n";
        aborted = true;
    }
    return aborted;
}

bool ZNParseContext::semanticError(const std::string &message) {
    return addError(fileName + ":" + std::to_string(line) + ": " + message + "\n");
}

bool ZNParseContext::enterName(int token, const std::string &name, const std::string *text) {
    ZNDStrHolder err;
    if (!ZNParse_DefineToken(this, token, name.c_str(), text ? text->c_str() : nullptr, 1, &err))
        return true;
    semanticError(err.c_str());
    return false;
}

std::string ZNParseContext::rewrite(const std::string &encoding, int mask) const {
    std::string out(encoding);
    if (!out.empty())
        ZNType_Rewrite(encoding.c_str(), &out[0], mask);
    out.resize(strlen(out.c_str()));
    return out;
}

std::string znparse::pointerTo(const std::string &inner, char marker) {
    const char *start = inner.c_str();
    const char *type = ZNType_SkipQualifiers(start);
    // Qualifiers go before the pointer, as the runtime writes them ("r*").
    std::string qualifiers(start, type);
    if (type[0] == '#' && type[1] == '\'')
        return qualifiers + "@" + (type + 1);
    if (type[0] == '<')
        return inner;
    return qualifiers + marker + type;
}

std::string znparse::functionType(const std::string &returnType, const std::vector<Arg> &args) {
    std::string out = "<\"?\"" + returnType;
    if (args.size() == 1 && args[0].type == "v" && args[0].name.empty())
        return out + ">";
    for (const Arg &a : args)
        out += "\"" + (a.name.empty() ? std::string("?") : a.name) + "\"" + a.type;
    return out + ">";
}

std::string ZNParseContext::finish(const Node *d) const {
    std::string encoding = d->base;
    for (auto op = d->ops.rbegin(); op != d->ops.rend(); ++op) {
        switch (op->kind) {
        case '^':
        case '|': encoding = pointerTo(encoding, op->kind); break;
        case '[': encoding = "[" + std::to_string(op->number) + encoding + "]"; break;
        case '<': encoding = functionType(encoding, op->args); break;
        case 'b': encoding = "b" + std::to_string(op->number); break;
        case 'q': encoding = op->qualifier + encoding; break;
        }
    }
    return encoding;
}

int znparse::classify(ZNParseContext *ctx, const std::string &word, std::string *encoding) {
    const char *name = word.c_str();
    // The runtime's table only: asking the class loaders about every word of
    // a header would load scripts for mere identifiers.  Definitions load
    // the classes they name (ZNClass_Load).
    Class cls = objc_lookUpClass(name);
    if (cls && !ZNClass_IsDead(cls))
        return ZNTOK_CLASSNAME;
    if (ZNProtocol_Find(name))
        return ZNTOK_PROTOCOLNAME;
    const char *known = ctx->lang ? ZNLang_CTypeEncoding(ctx->lang, name) : nullptr;
    if (!known)
        known = ZNTypedef_Lookup(name);
    if (known) {
        *encoding = known;
        return ZNTOK_TYPENAME;
    }
    return ZNTOK_IDENTIFIER;
}

extern "C" ZN_EXPORT ZNParseContext *ZNParse_NewContext(const char *text, FILE *stream,
                                                        const char *fileName) {
    if (!text && !stream)
        return nullptr;
    ZNParseContext *ctx = new ZNParseContext;
    if (text)
        ctx->buffer = text;
    ctx->stream = stream;
    if (fileName && *fileName)
        ctx->fileName = fileName;
    for (const ZNParseKeyword *k = ZNParse_Keywords; k->name; k++)
        ctx->names[k->name] = {k->token, k->text ? k->text : "", k->text != nullptr, k->flags};
    return ctx;
}

extern "C" ZN_EXPORT void ZNParse_FreeContext(ZNParseContext *ctx) { delete ctx; }

extern "C" ZN_EXPORT int ZNParse_DefineToken(ZNParseContext *ctx, int token, const char *name,
                                             const char *text, int flag, ZNDStr *err) {
    if (!ctx || !name || !*name) {
        ZNDStr_Append(err, "illegal token name", -1);
        return 1;
    }
    auto hit = ctx->names.find(name);
    if (hit != ctx->names.end()) {
        NameEntry &e = hit->second;
        if (e.flags & 2)
            return 0;
        if (e.token != token) {
            if (!(e.flags & 1)) {
                ZNDStr_Appendf(err, "token `%s' #%ld already exist", name, (long)e.token);
                return 1;
            }
            ZNWarning("token `%s' #%ld already exist; newtype=#%ld", name, (long)e.token,
                      (long)token);
        }
    }
    ctx->names[name] = {token, text ? text : "", text != nullptr, flag};
    return 0;
}

extern "C" ZN_EXPORT void ZNParse_PrintTokens(ZNParseContext *ctx) {
    if (!ctx)
        return;
    for (const auto &entry : ctx->names)
        printf("#%3ld: %s [%s]\n", (long)entry.second.token, entry.first.c_str(),
               entry.second.hasText ? entry.second.text.c_str() : "");
}

extern "C" ZN_EXPORT int ZNParse_Run(ZNParseContext *ctx) {
    if (!ctx)
        return 1;
    int rc = runParser(ctx);
    ctx->typeStack.clear();
    return rc;
}

extern "C" ZN_EXPORT const char *ZNParse_Messages(ZNParseContext *ctx) {
    return ctx ? ctx->messages.c_str() : "";
}
