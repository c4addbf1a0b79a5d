// The entry points of the declaration parser: whole declaration texts and
// files, instance-variable lists, one method prototype, C parameter lists.
#include "parser/ZNParseDefine.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <memory>
#include <stdio.h>
#include <string.h>

using namespace znparse;

namespace {

struct ContextDeleter {
    void operator()(ZNParseContext *ctx) const { ZNParse_FreeContext(ctx); }
};
using ContextHolder = std::unique_ptr<ZNParseContext, ContextDeleter>;

void setMasks(ZNParseContext *ctx, int ivar, int var, int structs, int method) {
    ctx->maskIvar = ivar;
    ctx->maskVar = var;
    ctx->maskStruct = structs;
    ctx->maskMethod = method;
}

std::string firstLine(const std::string &messages) {
    size_t newline = messages.find('\n');
    return newline == std::string::npos ? messages : messages.substr(0, newline);
}

bool hasNewline(const char *text) { return strchr(text, '\n') != nullptr; }

const char *const kIvarClass = "__ZN__Dummy_Class__";

// Adds the ivars of the wrapped declaration to the given class.
struct IvarCallbacks : Callbacks {
    ZNLang *lang;
    Class cls, superclass;
    bool done = false;
    int definition(ZNParseContext *, Definition kind, const Node &def,
                   std::string *message) override {
        // Only the wrapper's own class: the text cannot close it and declare others.
        if (kind != kClassDef || done || def.name != kIvarClass)
            return 0;
        done = true;
        return AddIvars(lang, cls, superclass, def.ivars, message);
    }
};

// Takes the first method of the wrapped category.
struct MethodCallbacks : Callbacks {
    bool raw = false;
    bool found = false;
    MethodDecl method;
    int definition(ZNParseContext *, Definition kind, const Node &def,
                   std::string *message) override {
        if (kind != kCategoryDef || found || def.name != "Object" || def.second != "Private")
            return 0;
        if (def.methods.empty()) {
            *message = "no method";
            return 1;
        }
        method = def.methods.front();
        found = true;
        return 0;
    }
};

// Takes the type of the wrapped function "_".
struct ParamCallbacks : Callbacks {
    bool found = false;
    std::string type;
    int declaration(ZNParseContext *, const std::string &name, const std::string &t,
                    const std::string &, const std::string &, std::string *) override {
        if (name == "_" && !found) {
            found = true;
            type = t;
        }
        return 0;
    }
};

std::string qualified(const std::string &type, bool raw) {
    if (raw)
        return ZNType_SkipQualifiers(type.c_str());
    std::string copy = type;
    return ZNType_NormalizeQualifiers(&copy[0]);
}

} // namespace

extern "C" ZN_EXPORT int ZNParse_Declarations(ZNLang *lang, const char *fileName, const char *text,
                                              const char *prefix, ZNDStr *result, int flags) {
    FILE *stream = nullptr;
    if (fileName) {
        stream = fopen(fileName, "r");
        if (!stream) {
            ZNDStr_VAppend(result, "cannot open ", fileName, " for reading", (char *)nullptr);
            return 1;
        }
    }
    if (!stream && !text)
        return 0;
    ContextHolder ctx(ZNParse_NewContext(text, stream, fileName));
    DefineCallbacks callbacks;
    callbacks.lang = lang;
    callbacks.prefix = prefix ? prefix : "";
    callbacks.result = result;
    callbacks.flags = flags;
    ctx->lang = lang;
    ctx->callbacks = &callbacks;
    ctx->errorLimit = 20;
    int base = ZNOpt_RuntimeTypeCheck ? 0xE5 : 0xF5;
    setMasks(ctx.get(), base & ~0x10, base & ~0x02, base, base & ~0x20);
    ZNParse_Run(ctx.get());
    if (stream)
        fclose(stream);
    if (ctx->messages.empty())
        return 0;
    ZNDStr_Append(result, ctx->messages.c_str(), (int)ctx->messages.size());
    return 1;
}

extern "C" ZN_EXPORT int ZNParse_IvarDecls(ZNLang *lang, Class cls, Class superclass,
                                           const char *text, ZNDStr *err) {
    if (!text || !*ZNText_SkipSpace(text))
        return 0;
    if (!cls) {
        ZNDStr_Append(err, "no class for ivars", -1);
        return 1;
    }
    std::string wrapped = std::string("@interface __ZN__Dummy_Class__ {\n") + text + ";}@end";
    ContextHolder ctx(ZNParse_NewContext(wrapped.c_str(), nullptr, nullptr));
    IvarCallbacks callbacks;
    callbacks.lang = lang;
    callbacks.cls = cls;
    callbacks.superclass = superclass;
    ctx->lang = lang;
    ctx->callbacks = &callbacks;
    setMasks(ctx.get(), 0xC5, 0xC5, 0xC5, 0xC5);
    ZNParse_Run(ctx.get());
    if (ctx->messages.empty())
        return 0;
    std::string line = firstLine(ctx->messages);
    ZNDStr_Append(err, line.c_str(), (int)line.size());
    return 1;
}

extern "C" ZN_EXPORT int ZNParse_MethodDecl(ZNLang *lang, const char *text, ZNDStr *kindAndSelector,
                                            ZNDStr *signature, ZNDStr *argumentNames, int raw,
                                            ZNDStr *err) {
    if (!text) {
        ZNDStr_Append(err, "no method", -1);
        return 1;
    }
    std::string wrapped = std::string("@interface Object(Private)\n") + text + ";@end";
    ContextHolder ctx(ZNParse_NewContext(wrapped.c_str(), nullptr, nullptr));
    MethodCallbacks callbacks;
    callbacks.raw = raw != 0;
    ctx->lang = lang;
    ctx->callbacks = &callbacks;
    ctx->oneLine = !hasNewline(text);
    ctx->errorLimit = 0;
    int mask = ZNOpt_RuntimeTypeCheck ? 0xC5 : 0xD5;
    setMasks(ctx.get(), mask, mask, mask, mask);
    // The wrapper's category needs its class name whatever the runtime holds.
    ZNParse_DefineToken(ctx.get(), ZNTOK_CLASSNAME, "Object", "Object", 1, nullptr);
    ZNParse_Run(ctx.get());
    if (!ctx->messages.empty() || !callbacks.found) {
        std::string line =
            ctx->messages.empty() ? std::string("no method") : firstLine(ctx->messages);
        ZNDStr_Append(err, line.c_str(), (int)line.size());
        return 1;
    }
    const MethodDecl &m = callbacks.method;
    std::string types = qualified(m.returnType, raw) + " ", names;
    for (const Arg &a : m.args) {
        if (!a.name.empty() && a.name != "...")
            types += "\"" + a.name + "\"";
        types += qualified(a.type, raw) + " ";
        if (!a.name.empty() && a.name != "...")
            names += a.name + " ";
    }
    const char *sig = ZNSig_ForMethod(types.c_str(), err);
    if (!sig)
        return 1;
    ZNDStr_VAppend(kindAndSelector, m.classMethod ? "+" : "-", m.selector.c_str(), (char *)nullptr);
    ZNDStr_Append(signature, sig, -1);
    ZNDStr_Append(argumentNames, names.c_str(), (int)names.size());
    return 0;
}

namespace {

int parseParams(ZNLang *lang, const char *text, ZNDStr *out, bool strings) {
    if (!text) {
        ZNDStr_Append(out, "no parameter text", -1);
        return 1;
    }
    std::string wrapped = std::string("extern int _(\n") + text + ");";
    ContextHolder ctx(ZNParse_NewContext(wrapped.c_str(), nullptr, nullptr));
    ParamCallbacks callbacks;
    ctx->lang = lang;
    ctx->callbacks = &callbacks;
    ctx->oneLine = !hasNewline(text);
    ctx->errorLimit = 0;
    int mask = ZNOpt_RuntimeTypeCheck ? 0xC5 : 0xD5;
    if (!strings)
        mask &= ~0x1;
    setMasks(ctx.get(), mask, mask, mask, mask);
    ZNParse_Run(ctx.get());
    if (!ctx->messages.empty() || !callbacks.found) {
        std::string line =
            ctx->messages.empty() ? std::string("no parameters") : firstLine(ctx->messages);
        ZNDStr_Append(out, line.c_str(), (int)line.size());
        return 1;
    }
    const char *p = callbacks.type.c_str();
    if (strncmp(p, "<\"?\"i", 5) != 0) {
        ZNDStr_VAppend(out, "illegal parameter type ", p, (char *)nullptr);
        return 1;
    }
    p += 5;
    if (*p == '>') {
        ZNDStr_Append(out, "v", 1);
        return 0;
    }
    std::string encodings;
    while (*p && *p != '>') {
        const char *type = ZNType_SkipName(p);
        const char *end = ZNType_Skip(type);
        if (end == type)
            break;
        if (type != p && *ZNType_SkipQualifiers(type) == '<' && type[0] == '<') {
            // A named function keeps its name in its own name slot.
            const char *slotEnd = ZNType_SkipName(type + 1);
            encodings += "<\"" + std::string(p + 1, type - 1) + "\"" + std::string(slotEnd, end);
        } else {
            encodings.append(type, end);
        }
        p = end;
    }
    ZNDStr_Append(out, encodings.c_str(), (int)encodings.size());
    return 0;
}

} // namespace

extern "C" ZN_EXPORT int ZNParse_Params(ZNLang *lang, const char *text, ZNDStr *out) {
    return parseParams(lang, text, out, true);
}

extern "C" ZN_EXPORT int ZNParse_ParamsAsWritten(ZNLang *lang, const char *text, ZNDStr *out) {
    return parseParams(lang, text, out, false);
}
