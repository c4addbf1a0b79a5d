// What completed declarations define: C functions and globals, typedefs,
// structure tags, classes with instance variables, categories, protocols
// and their methods, with script bodies from implementation comments.
#include "parser/ZNParseDefine.h"

#include <KelCore/KelCore.h>

#include <objc/runtime.h>

#include <string.h>

using namespace znparse;

namespace {

void *ownerFor(ZNLang *lang) {
    void *current = ZNLang_Current(lang);
    return current ? current : (void *)lang;
}

// The class or superclass that already declares `name`, or Nil.
Class declaredIvarOwner(Class cls, const char *name) {
    for (; cls; cls = class_getSuperclass(cls))
        if (class_getInstanceVariable(cls, name))
            return cls;
    return Nil;
}

} // namespace

int znparse::AddIvars(ZNLang *lang, Class cls, Class superclass, const std::vector<Arg> &ivars,
                      std::string *message) {
    for (size_t i = 0; i < ivars.size(); i++) {
        const Arg &v = ivars[i];
        const char *type = v.type.c_str();
        std::string head = "ivar " + v.name;
        if (v.type.empty()) {
            *message = head + ": illegal type";
            return 1;
        }
        if (v.type == "v") {
            *message = head + ": void type is illegal";
            return 1;
        }
        if (!ZNType_CanFetch(lang, type)) {
            *message = head + ": illegal type `" + v.type + "'";
            return 1;
        }
        if (ZNType_QualifierFlags(type)) {
            *message = head + ": type cannot have qualifiers '" + v.type + "'";
            return 1;
        }
        bool duplicate = class_getInstanceVariable(cls, v.name.c_str()) != nullptr;
        for (size_t j = 0; j < i; j++)
            duplicate = duplicate || ivars[j].name == v.name;
        if (duplicate) {
            *message = head + ": duplicate declaration";
            return 1;
        }
        if (Class owner = declaredIvarOwner(superclass, v.name.c_str())) {
            *message = head + ": already declared in class " + class_getName(owner);
            return 1;
        }
        // A bit field takes a unit of its own (ZNIvar_Add); it needs bits.
        bool sized = *type == 'b' ? ZNType_Number(type) > 0 : ZNType_Size(type) > 0;
        if (!sized) {
            *message = "illegal type \"" + v.type + "\" for ivar \"" + v.name + "\"";
            return 1;
        }
    }
    for (const Arg &v : ivars) {
        if (!ZNIvar_Add(cls, v.name.c_str(), v.type.c_str())) {
            *message = "ivar " + v.name + ": duplicate declaration";
            return 1;
        }
    }
    return 0;
}

int DefineCallbacks::declaration(ZNParseContext *, const std::string &name, const std::string &type,
                                 const std::string &library, const std::string &alias,
                                 std::string *message) {
    std::string symbol = name;
    if (!library.empty())
        symbol = library + "::" + name;
    else if (!prefix.empty())
        symbol = prefix + "::" + name;
    std::string entry = alias.empty() ? name : alias;
    const char *t = type.c_str();
    int kind = *ZNType_SkipQualifiers(t) == '<' ? ZNCFUN_FUNCTION : ZNCFUN_GLOBAL;
    if (kind == ZNCFUN_GLOBAL && (!ZNType_IsValid(t) || type == "v")) {
        *message = "invalid type '" + type + "' for global " + entry;
        return 1;
    }
    if (listing()) {
        size_t colon = symbol.rfind(':');
        std::string last = colon == std::string::npos ? symbol : symbol.substr(colon + 1);
        const char *dollar = kind == ZNCFUN_GLOBAL ? "$" : "";
        if (entry == symbol || entry == last)
            ZNDStr_VAppend(result, dollar, symbol.c_str(), " ", t, "\n", (char *)nullptr);
        else
            ZNDStr_VAppend(result, dollar, entry.c_str(), " ", t, " ", symbol.c_str(), "\n",
                           (char *)nullptr);
    }
    if (flags & ZNPARSE_DEFINE_CFUNS) {
        ZNDStrHolder err;
        if (!ZNCFun_Define(kind, entry.c_str(), t, symbol.c_str(), nullptr, &err)) {
            *message = err.c_str();
            return 1;
        }
    }
    return 0;
}

int DefineCallbacks::typedefName(ZNParseContext *, const std::string &name, const std::string &type,
                                 std::string *message) {
    if (listing())
        ZNDStr_VAppend(result, "%", name.c_str(), " ", type.c_str(), "\n", (char *)nullptr);
    if (flags & ZNPARSE_DEFINE_TYPEDEFS) {
        ZNDStrHolder err;
        if (ZNTypedef_Define(name.c_str(), type.c_str(), 2, &err)) {
            *message = err.c_str();
            return 1;
        }
    }
    return 0;
}

int DefineCallbacks::structTypedef(ZNParseContext *, const Node &type, std::string *message) {
    if (type.aggregate == 'e' || !type.hasMembers || type.name.empty())
        return 0;
    std::string name = std::string(type.aggregate == 's' ? "struct~" : "union~") + type.name;
    if (listing())
        ZNDStr_VAppend(result, "%", name.c_str(), " ", type.text.c_str(), "\n", (char *)nullptr);
    if (flags & ZNPARSE_DEFINE_STRUCTS) {
        ZNDStrHolder err;
        if (ZNTypedef_Define(name.c_str(), type.text.c_str(), 2, &err)) {
            *message = err.c_str();
            return 1;
        }
    }
    return 0;
}

ZNLang *DefineCallbacks::definitionLang() {
    if (lang)
        return lang;
    return ZNLang_Find("ObjC");
}

int DefineCallbacks::addProtocols(ZNCategoryRecord *record, const Node &def, std::string *message) {
    for (const std::string &name : def.protocols) {
        Protocol *p = ZNProtocol_Lookup(Nil, name.c_str());
        if (!p) {
            *message = "no protocol " + name;
            return 1;
        }
        ZNCategory_AddProtocol(record, p, nullptr);
    }
    return 0;
}

// Adds the methods; a method with a body in another language installs the
// pending record and continues in a new one.  The current record comes back
// through *record (null once it has been consumed by a failure).
int DefineCallbacks::addMethods(ZNCategoryRecord **record, const Node &def, bool isProtocol,
                                std::string *message) {
    for (const MethodDecl &m : def.methods) {
        ZNCategoryRecord *r = *record;
        ZNLang *recordLang = r->lang;
        if (!ZNType_CanStore(recordLang, m.returnType.c_str())) {
            *message = "illegal return type '" + m.returnType + "' for method " + m.selector;
            return 1;
        }
        std::string types = m.returnType, names;
        for (const Arg &a : m.args) {
            if (a.type != "." && !ZNType_CanConvert(recordLang, a.type.c_str())) {
                *message = "illegal argument type '" + a.type + "' for method " + m.selector +
                           ", arg " + a.name;
                return 1;
            }
            types += " " + a.type;
            if (!names.empty())
                names += " ";
            names += a.name;
        }
        SEL selector = sel_registerName(m.selector.c_str());
        ZNDStrHolder err;
        const char *signature = ZNSig_ForMethod(types.c_str(), &err);
        if (!signature) {
            *message = err.c_str();
            return 1;
        }
        void *handle = nullptr;
        std::string body, language;
        bool scripted =
            !isProtocol && m.hasComment && lang && scriptComment(m.comment, &language, &body);
        ZNLang *bodyLang = scripted ? ZNLang_Find(language.c_str()) : nullptr;
        if (bodyLang && strcmp(bodyLang->name, "ObjC") != 0) {
            if (bodyLang != r->lang) {
                Class cls = r->cls;
                std::string name = r->name ? r->name : "";
                if (ZNCategory_Install(r, &err)) {
                    *record = nullptr;
                    *message = err.c_str();
                    return 1;
                }
                r = *record = ZNCategory_New(cls, name.c_str(), bodyLang, ownerFor(bodyLang));
                if (!r) {
                    *message = "could not create category " + std::string(class_getName(cls)) +
                               "(" + name + ")";
                    return 1;
                }
            }
            if (!bodyLang->compileMethod) {
                *message = std::string("cannot compile ") + bodyLang->name;
                return 1;
            }
            Class target = m.classMethod ? object_getClass((id)r->cls) : r->cls;
            handle = bodyLang->compileMethod(target, selector, names.c_str(), signature,
                                             body.c_str(), &err);
            if (!handle) {
                *message = err.c_str();
                return 1;
            }
        } else {
            body.clear();
        }
        if (ZNCategory_AddMethod(r, selector, signature, handle, names.c_str(),
                                 handle ? body.c_str() : nullptr, m.classMethod, &err)) {
            if (handle && r->lang && r->lang->releaseMethod)
                r->lang->releaseMethod(handle);
            *message = err.c_str();
            return 1;
        }
    }
    return 0;
}

int DefineCallbacks::defineClass(const Node &def, std::string *message) {
    const char *name = def.name.c_str();
    if (listing())
        ZNDStr_VAppend(result, "#@class ", name, ":",
                       def.second.empty() ? "Nil" : def.second.c_str(), "\n", (char *)nullptr);
    if (!(flags & ZNPARSE_DEFINE_CLASSES))
        return 0;
    Class superclass = Nil;
    if (!def.second.empty() && !(superclass = ZNClass_Load(def.second.c_str()))) {
        *message = "class " + def.second + " is not defined";
        return 1;
    }
    ZNLang *l = definitionLang();
    ZNDStrHolder err;
    Class cls = ZNClass_Create(superclass, name, ZNOpt_ClassRedefineOk, &err);
    if (!cls) {
        *message = err.c_str();
        return 1;
    }
    if (AddIvars(l, cls, superclass, def.ivars, message)) {
        ZNClass_Dispose(cls);
        return 1;
    }
    ZNClass_Register(cls);
    // Records take registered classes only; a registered class stays.
    ZNCategoryRecord *record = l ? ZNCategory_New(cls, name, l, ownerFor(l)) : nullptr;
    if (!record) {
        *message = std::string("could not create category for class ") + name;
        return 1;
    }
    if (addProtocols(record, def, message) || addMethods(&record, def, false, message)) {
        ZNCategory_Free(record);
        return 1;
    }
    if (ZNCategory_Install(record, &err)) {
        *message = err.c_str();
        return 1;
    }
    return 0;
}

int DefineCallbacks::defineCategory(const Node &def, std::string *message) {
    const char *name = def.name.c_str(), *category = def.second.c_str();
    if (listing())
        ZNDStr_VAppend(result, "#@category ", name, "(", category, ")\n", (char *)nullptr);
    if (!(flags & ZNPARSE_DEFINE_CATEGORIES))
        return 0;
    Class cls = ZNClass_Load(name);
    if (!cls) {
        *message = "class " + def.name + " is not defined";
        return 1;
    }
    ZNLang *l = definitionLang();
    ZNCategoryRecord *record = l ? ZNCategory_New(cls, category, l, ownerFor(l)) : nullptr;
    if (!record) {
        *message = "could not create category " + def.name + "(" + def.second + ")";
        return 1;
    }
    if (addProtocols(record, def, message) || addMethods(&record, def, false, message)) {
        ZNCategory_Free(record);
        return 1;
    }
    ZNDStrHolder err;
    if (ZNCategory_Install(record, &err)) {
        *message = err.c_str();
        return 1;
    }
    return 0;
}

int DefineCallbacks::defineProtocol(const Node &def, std::string *message) {
    const char *name = def.name.c_str();
    if (listing())
        ZNDStr_VAppend(result, "#@protocol ", name, "\n", (char *)nullptr);
    if (!(flags & ZNPARSE_DEFINE_PROTOCOLS))
        return 0;
    ZNLang *l = definitionLang();
    ZNCategoryRecord *record = l ? ZNCategory_New(Nil, name, l, ownerFor(l)) : nullptr;
    if (!record) {
        *message = "could not create protocol";
        return 1;
    }
    if (addProtocols(record, def, message) || addMethods(&record, def, true, message)) {
        ZNCategory_Free(record);
        return 1;
    }
    ZNDStrHolder err;
    if (!ZNCategory_DefineProtocol(record, name, &err)) {
        *message = err.c_str();
        return 1;
    }
    return 0;
}

int DefineCallbacks::definition(ZNParseContext *, Definition kind, const Node &def,
                                std::string *message) {
    switch (kind) {
    case kClassDef: return defineClass(def, message);
    case kCategoryDef: return defineCategory(def, message);
    case kProtocolDef: return defineProtocol(def, message);
    }
    return 0;
}
