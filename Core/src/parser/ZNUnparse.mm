// The declaration unparser's type and registry-entry forms, and the
// listings of classes, typedef names and registry names.
#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNCategory.h>
#include <KelCore/ZNUnparse.h>

#include "classes/ZNClassPrivate.h"
#include "parser/ZNUnparsePrivate.h"
#include "ZNRuntimeClasses.h"
#include "parser/ZNParseCText.h"

#include <objc/runtime.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace {

using znunparse::replaceWithError;

void appendWord(ZNDStr *text, const char *name) {
    if (text->length)
        ZNDStr_Append(text, " ", 1);
    ZNDStr_Append(text, name, -1);
}

bool matches(const char *name, const char *pattern) {
    return !pattern || ZNString_Match(name, pattern);
}

// No pattern, or one of stars alone: every name matches.
bool matchesAll(const char *pattern) { return !pattern || !pattern[strspn(pattern, "*")]; }

// The types of a list (a signature's return type first), each without its offset.
std::vector<std::string> splitTypes(const char *list) {
    std::vector<std::string> types;
    for (const char *p = list; p && *p;) {
        const char *start = p;
        const char *end = ZNType_Skip(ZNType_SkipName(p));
        if (end == start)
            break;
        types.emplace_back(start, end);
        p = ZNType_SkipOffset(end);
    }
    return types;
}

} // namespace

extern "C" int ZNUnparse_Type(ZNLang *lang, const char *encoding, ZNDStr *text, int flags) {
    std::string out, error;
    if (znparse::TypeToCText(lang, encoding, flags, &out, &error))
        return replaceWithError(text, error);
    ZNDStr_Append(text, out.c_str(), (int)out.size());
    return 0;
}

extern "C" int ZNUnparse_Ivar(ZNLang *lang, Ivar ivar, ZNDStr *text, int flags) {
    const char *name = ivar ? ivar_getName(ivar) : nullptr;
    const char *type = ivar ? ivar_getTypeEncoding(ivar) : nullptr;
    if (!name || !type)
        return replaceWithError(text, "no instance variable");
    std::string encoding = std::string("\"") + name + "\"" + ZNType_QuoteClassNames(type);
    return ZNUnparse_Type(lang, encoding.c_str(), text, flags);
}

extern "C" int ZNUnparse_ClassIvar(ZNLang *lang, Class cls, const char *name, ZNDStr *text) {
    Ivar ivar = cls && name ? class_getInstanceVariable(cls, name) : nullptr;
    if (!ivar) {
        ZNDStr_SetLength(text, 0);
        ZNDStr_Appendf(text, "no ivar \"%s\" in class %s\n", name ? name : "",
                       ZNClass_ShownName(cls));
        return 1;
    }
    return ZNUnparse_Ivar(lang, ivar, text, ZNUNPARSE_PRETTY);
}

extern "C" int ZNUnparse_CFun(ZNLang *lang, const char *name, int item, ZNDStr *text) {
    ZNDStrHolder err;
    ZNCFunEntry *entry = name ? ZNCFun_Lookup(name, 0, &err) : nullptr;
    if (!entry)
        return replaceWithError(text, err.c_str());
    bool function = entry->kind == ZNCFUN_FUNCTION;
    switch (item) {
    case 0: {
        if (!function) {
            ZNDStr_Append(text, entry->name, -1);
            return 0;
        }
        // The names are in the type text; the parsed signature has none.
        const char *list = entry->typeText && *entry->typeText == '<' ? entry->typeText + 1 : "";
        if (*list == '"')
            list = ZNType_SkipName(list);
        std::string inner(list,
                          strcspn(list, ">") == strlen(list) ? strlen(list) : strlen(list) - 1);
        std::vector<std::string> types = splitTypes(inner.c_str());
        for (size_t i = 1; i < types.size(); i++) {
            const char *type = types[i].c_str();
            std::string argument = "a" + std::to_string(i - 1);
            if (*type == '"')
                argument.assign(type + 1, (size_t)(ZNType_SkipName(type) - type - 2));
            ZNDStr_Appendf(text, "%s%s", i > 1 ? " " : "", argument.c_str());
        }
        return 0;
    }
    case 1: {
        if (ZNCFun_ParseType(entry, &err))
            return replaceWithError(text, err.c_str());
        std::vector<std::string> types =
            function ? splitTypes(entry->parsedType) : std::vector<std::string>{entry->parsedType};
        for (size_t i = 0; i < types.size(); i++) {
            std::string one, error;
            const char *type = ZNType_SkipName(types[i].c_str());
            if (znparse::TypeToCText(lang, type, ZNUNPARSE_PRETTY, &one, &error))
                return replaceWithError(text, error);
            ZNDStr_Appendf(text, "%s%s", i ? "\t" : "", one.c_str());
        }
        return 0;
    }
    case 2: {
        const char *kinds[] = {"???", "function", "global", "constant"};
        ZNDStr_Append(text, entry->kind >= 1 && entry->kind <= 3 ? kinds[entry->kind] : kinds[0],
                      -1);
        return 0;
    }
    case 3: ZNDStr_Append(text, "C", 1); return 0;
    }
    return replaceWithError(text, "illegal item " + std::to_string(item));
}

extern "C" void ZNList_Classes(const char *pattern, ZNDStr *text) {
    struct Listing {
        const char *pattern;
        ZNDStr *text;
    } listing{pattern, text};
    // Live classes, each once (the table lists a renamed class per name it had).
    ZNClass_Enumerate(
        &listing,
        [](void *data, Class cls, void *) {
            auto *l = static_cast<Listing *>(data);
            const char *name = class_getName(cls);
            if (name[0] != '@' && matches(name, l->pattern))
                appendWord(l->text, name);
            return 0;
        },
        nullptr);
}

extern "C" void ZNList_Objects(const char *pattern, ZNDStr *text) {
    struct Listing {
        const char *pattern;
        ZNDStr *text;
    } listing{pattern, text};
    ZNId_Enumerate(
        &listing,
        [](void *context, id object, void *) {
            Listing *l = static_cast<Listing *>(context);
            std::string name;
            if (!object) {
                name = "nil";
            } else if (ZNRt_IsClassObject(object)) {
                Class cls = (Class)object;
                name = class_isMetaClass(cls) ? std::string("#") + class_getName(cls)
                                              : class_getName(cls);
            } else {
                Class cls = object_getClass(object);
                if (class_getName(cls)[0] == '@' && class_getSuperclass(cls))
                    cls = class_getSuperclass(cls);
                char address[24];
                snprintf(address, sizeof address, "@%lx", (unsigned long)object);
                name = std::string("@") + class_getName(cls) + address;
            }
            if (matches(name.c_str(), l->pattern))
                appendWord(l->text, name.c_str());
            return 0;
        },
        nullptr);
}

// The protocols of the classes first, then every other protocol the core
// knows (those scripts defined and no class adopts among them), by name.
extern "C" void ZNList_Protocols2(const char *pattern, ZNDStr *text) {
    int before = ZNDStr_Length(text);
    ZNList_Protocols(text, pattern);
    struct Names {
        const char *pattern;
        std::set<std::string> listed, more;
    } names{pattern, {}, {}};
    const char *all = ZNDStr_String(text);
    std::string added(all && ZNDStr_Length(text) > before ? all + before : "");
    for (size_t at = 0, end; at < added.size(); at = end + 1) {
        end = added.find(' ', at);
        if (end == std::string::npos)
            end = added.size();
        if (end > at)
            names.listed.insert(added.substr(at, end - at));
    }
    ZNProtocol_Collect();
    ZNProtocol_Enumerate(
        &names,
        [](void *data, Protocol *protocol, void *) {
            auto *n = static_cast<Names *>(data);
            const char *name = protocol_getName(protocol);
            if (name && !n->listed.count(name) && matches(name, n->pattern))
                n->more.insert(name);
            return 0;
        },
        nullptr);
    for (const std::string &name : names.more)
        appendWord(text, name.c_str());
}

extern "C" void ZNList_Typedefs(const char *pattern, ZNDStr *text) {
    struct Listing {
        const char *pattern;
        ZNDStr *text;
    } listing{pattern, text};
    ZNTypedef_Enumerate(
        &listing,
        [](void *context, const char *key, void *) {
            Listing *l = static_cast<Listing *>(context);
            if (!matches(key, l->pattern))
                return 0;
            std::string shown(key);
            for (char &c : shown)
                if (c == ' ')
                    c = '~';
            appendWord(l->text, shown.c_str());
            return 0;
        },
        nullptr);
}

extern "C" void ZNList_CFuns(int kind, const char *pattern, ZNDStr *text) {
    struct Listing {
        int kind;
        const char *pattern;
        ZNDStr *text;
    } listing{kind, pattern, text};
    ZNCFun_Enumerate(
        &listing,
        [](void *context, ZNCFunEntry *entry, void *) {
            Listing *l = static_cast<Listing *>(context);
            if (!entry->name || (l->kind && entry->kind != l->kind))
                return 0;
            // The published options are left out of a listing of everything.
            if (strncmp(entry->name, "_cf_", 4) == 0 && matchesAll(l->pattern))
                return 0;
            if (matches(entry->name, l->pattern))
                appendWord(l->text, entry->name);
            return 0;
        },
        nullptr);
}

namespace {

// The classes a method or ivar listing walks: `cls`, and with flags 1 or 8
// its superclasses (for a metaclass, the metaclasses).
std::vector<void *> listedClasses(Class cls, int flags) {
    std::vector<void *> classes;
    bool meta = cls && class_isMetaClass(cls);
    for (Class c = cls; c && class_isMetaClass(c) == meta; c = class_getSuperclass(c)) {
        classes.push_back((void *)c);
        if (!(flags & (ZNLIST_SUPERCLASSES | ZNLIST_PAIRS)))
            break;
    }
    return classes;
}

// One item: a pair, a name, or a declaration that matches by name or text.
void listItem(ZNDStr *text, Class cls, const char *name, const char *declaration,
              const char *pattern, int flags) {
    if (flags & ZNLIST_PAIRS) {
        if (matches(name, pattern))
            ZNDStr_Appendf(text, "%s%s %s", text->length ? "\t" : "", class_getName(cls), name);
    } else if (flags & ZNLIST_NAMES) {
        if (matches(name, pattern))
            appendWord(text, name);
    } else if (declaration && (matches(name, pattern) || matches(declaration, pattern))) {
        ZNDStr_Append(text, declaration, -1);
    }
}

} // namespace

extern "C" void ZNList_Methods(ZNLang *lang, Class cls, const char *pattern, int flags,
                               ZNDStr *text) {
    bool declarations = !(flags & (ZNLIST_NAMES | ZNLIST_PAIRS));
    int unparseFlags = ZNUNPARSE_PRETTY | (flags & ZNLIST_DECOMPILE ? ZNUNPARSE_DECOMPILE : 0);
    ZNMethodLockGuard guard;
    for (void *word : listedClasses(cls, flags)) {
        Class c = reinterpret_cast<Class>(word);
        unsigned count = 0;
        Method *methods = class_copyMethodList(c, &count);
        for (unsigned i = 0; i < count; i++) {
            ZNDStrHolder declaration;
            // A method that does not unparse is left out: listings never fail.
            bool written =
                declarations && !ZNUnparse_Method(lang, c, methods[i], &declaration, unparseFlags);
            listItem(text, c, sel_getName(method_getName(methods[i])),
                     written ? declaration.c_str() : nullptr, pattern, flags);
        }
        free(methods);
    }
}

extern "C" void ZNList_Ivars(ZNLang *lang, Class cls, const char *pattern, int flags,
                             ZNDStr *text) {
    bool declarations = !(flags & (ZNLIST_NAMES | ZNLIST_PAIRS));
    for (void *word : listedClasses(cls, flags)) {
        Class c = reinterpret_cast<Class>(word);
        unsigned count = 0;
        Ivar *ivars = class_copyIvarList(c, &count);
        for (unsigned i = 0; i < count; i++) {
            ZNDStrHolder declaration;
            bool written =
                declarations && !ZNUnparse_Ivar(lang, ivars[i], &declaration, ZNUNPARSE_PRETTY);
            if (written)
                ZNDStr_Append(&declaration, ";\n", 2);
            listItem(text, c, ivar_getName(ivars[i]), written ? declaration.c_str() : nullptr,
                     pattern, flags);
        }
        free(ivars);
    }
}
