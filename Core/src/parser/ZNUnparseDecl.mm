// The declaration unparser's method, class and protocol forms: prototypes
// with implementation comments the declaration parser reads back, and
// @interface and @protocol texts.
#include <KelCore/KelCore.h>
#include <KelCore/ZNUnparse.h>

#include "methods/ZNMethodPrivate.h"
#include "ZNRuntimeClasses.h"
#include "ZNRuntimeMethods.h"
#include "ZNRuntimeProtocols.h"
#include "parser/ZNUnparsePrivate.h"

#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using znunparse::replaceWithError;

bool isPerObjectName(Class cls) { return cls && class_getName(cls)[0] == '@'; }

// A signature's types (return type first), each without element name and offset.
std::vector<std::string> signatureTypes(const char *signature) {
    std::vector<std::string> types;
    for (const char *p = signature; p && *p;) {
        const char *start = ZNType_SkipName(p);
        const char *end = ZNType_Skip(start);
        if (end == start)
            break;
        types.emplace_back(start, end);
        p = ZNType_SkipOffset(end);
    }
    return types;
}

std::vector<std::string> words(const char *text) {
    std::vector<std::string> out;
    for (const char *p = text; p && *p;) {
        while (*p == ' ')
            p++;
        const char *start = p;
        while (*p && *p != ' ')
            p++;
        if (p > start)
            out.emplace_back(start, p);
    }
    return out;
}

// The name of argument `index` (after self and _cmd): the record's, else "a%d".
std::string argumentName(const std::vector<std::string> &names, size_t index) {
    return index < names.size() ? names[index] : "a" + std::to_string(index);
}

ZNLang *recordLang(ZNMethodRecord *record) {
    return record && record->batch ? record->batch->lang : nullptr;
}
const char *langName(ZNLang *lang) { return lang && lang->name ? lang->name : "ObjC"; }

// Blanks and tabs trimmed from the end, and a final newline with the
// blanks before it, so that a written body reads back unchanged.
void trimTrailing(std::string *source) {
    auto blanks = [source] {
        while (!source->empty() && (source->back() == ' ' || source->back() == '\t'))
            source->pop_back();
    };
    blanks();
    if (!source->empty() && source->back() == '\n') {
        source->pop_back();
        blanks();
    }
}

// The language's decompile report for the record's body and the text it gave.
int decompile(ZNMethodRecord *record, std::string *source) {
    ZNLang *lang = recordLang(record);
    ZNDStrHolder out;
    int status = lang && lang->decompileMethod ? lang->decompileMethod(record->handle, &out) : 1;
    if (!lang || !lang->decompileMethod)
        ZNDStr_Appendf(&out, "cannot decompile %s", langName(lang));
    source->assign(out.c_str(), (size_t)out.length());
    return status;
}

// The prototype of a method given by selector, signature and record.
int unparseMethod(ZNLang *lang, Class cls, SEL selector, const char *signature,
                  ZNMethodRecord *record, ZNDStr *text, int flags) {
    std::vector<std::string> types = signatureTypes(signature);
    if (!selector || types.size() < 3)
        return replaceWithError(text, std::string("illegal method signature \"") +
                                          (signature ? signature : "") + "\"");
    int typeFlags = flags & (ZNUNPARSE_EXPAND | ZNUNPARSE_PRETTY | ZNUNPARSE_NAME_ONLY);
    if (!(flags & ZNUNPARSE_EXPAND))
        typeFlags = (typeFlags & ~ZNUNPARSE_PRETTY) | ZNUNPARSE_NAME_ONLY;
    std::string out;
    if (cls)
        out = class_isMetaClass(cls) ? "+ " : "- ";
    auto typeText = [&](const std::string &type, std::string *into) {
        ZNDStrHolder one;
        if (ZNUnparse_Type(lang, type.c_str(), &one, typeFlags)) {
            *into = one.c_str();
            return false;
        }
        *into += std::string("(") + one.c_str() + ")";
        return true;
    };
    if (!typeText(types[0], &out))
        return replaceWithError(text, out);
    std::vector<std::string> names = words(record ? record->declared : nullptr);
    const char *name = sel_getName(selector);
    size_t argument = 0;
    for (const char *colon; (colon = strchr(name, ':')); name = colon + 1, argument++) {
        if (argument)
            out += " ";
        out.append(name, (size_t)(colon - name + 1));
        if (argument + 3 > types.size())
            return replaceWithError(text, std::string("too few argument types for ") +
                                              sel_getName(selector));
        if (!typeText(types[argument + 3], &out))
            return replaceWithError(text, out);
        out += argumentName(names, argument);
    }
    out += name;
    if (!(flags & ZNUNPARSE_DECOMPILE)) {
        out += ";\n";
    } else if (!record) {
        out += "; /*ObjC*/\n";
    } else if (!record->handle) {
        out += std::string("; /* unimplemented ") + langName(recordLang(record)) + " */\n";
    } else {
        std::string source;
        if (decompile(record, &source)) {
            out +=
                std::string(";\n  /*") + langName(recordLang(record)) + ": " + source + " */\n\n";
        } else {
            trimTrailing(&source);
            out += std::string(";\n/* ") + langName(recordLang(record)) + ":" + source + "*/\n\n";
        }
    }
    ZNDStr_Append(text, out.c_str(), (int)out.size());
    return 0;
}

// The record of a runtime entry of `cls`, or null for a compiled method.
ZNMethodRecord *methodRecordOf(Class cls, Method method) {
    if (!cls || !method)
        return nullptr;
    ZNMethodRecord *record = nullptr;
    int index = ZNMethod_Locate(cls, method, nullptr);
    if (index >= 0 && ZNMethod_FindNth(cls, method_getName(method), index, &record) != method)
        record = nullptr;
    return record;
}

// " name" for each, a new comment line before the fourth, eighth, ... name.
void appendWrapped(std::string *out, const std::vector<std::string> &names, const char *none) {
    for (size_t i = 0; i < names.size(); i++)
        *out += (i && i % 4 == 3 ? "\n//  " : "") + (" " + names[i]);
    *out += names.empty() ? none : "\n";
}

void appendProtocols(std::string *out, Protocol **protocols, unsigned count) {
    if (!count) {
        *out += "\n";
        return;
    }
    *out += " <";
    for (unsigned i = 0; i < count; i++)
        *out += (i ? ", " : "") + std::string(protocol_getName(protocols[i]));
    *out += ">\n";
}

// Live runtime classes other than per-object ones, as words.
std::vector<void *> allRuntimeClasses() {
    int count = objc_getClassList(nullptr, 0);
    // Words, not Class: g++ cannot instantiate containers of Class.
    std::vector<void *> words((size_t)(count > 0 ? count : 0));
    count = objc_getClassList(reinterpret_cast<Class *>(words.data()), count);
    std::vector<void *> classes;
    for (int i = 0; i < count; i++) {
        Class cls = reinterpret_cast<Class>(words[(size_t)i]);
        if (!isPerObjectName(cls) && !ZNClass_IsDead(cls))
            classes.push_back(words[(size_t)i]);
    }
    return classes;
}

// The method lists of `cls`, each under its numbered header; false with the message in *out.
bool appendMethodLists(ZNLang *lang, Class cls, const char *title, std::string *out, int flags) {
    ZNMethodLockGuard guard;
    int count = ZNRt_MethodListCount(cls);
    if (!count) {
        *out += std::string("\n// ") + title + ": none\n";
        return true;
    }
    *out += std::string("\n// ") + title + "\n";
    int number = count - 1;
    for (ZNRtMethodList *list = ZNRt_MethodLists(cls); list;
         list = ZNRt_NextMethodList(list), number--) {
        *out += "// ------------------------------- " + std::to_string(number) +
                " -------------------------------\n";
        for (int i = 0, n = ZNRt_MethodListLength(list); i < n; i++) {
            Method method = ZNRt_MethodListEntry(list, i);
            ZNDStrHolder one;
            if (ZNUnparse_Method(lang, cls, method, &one, flags)) {
                *out = one.c_str();
                return false;
            }
            *out += one.c_str();
        }
    }
    return true;
}

// A protocol's descriptions of one side, each prefixed with its sign.
bool appendDescriptions(ZNLang *lang, Protocol *protocol, bool instance, std::string *out,
                        int flags) {
    unsigned count = 0;
    struct objc_method_description *list =
        protocol_copyMethodDescriptionList(protocol, YES, instance, &count);
    const char *title = instance ? "Instance methods" : "Class methods";
    if (!list || !count) {
        free(list);
        *out += std::string("\n// ") + title + ": none\n";
        return true;
    }
    *out += std::string("\n// ") + title + "\n";
    for (unsigned i = 0; i < count; i++) {
        ZNDStrHolder one;
        ZNDStr_Append(&one, instance ? "- " : "+ ", 2);
        if (unparseMethod(lang, Nil, list[i].name, list[i].types, nullptr, &one, flags)) {
            *out = one.c_str();
            free(list);
            return false;
        }
        *out += one.c_str();
    }
    free(list);
    return true;
}

} // namespace

extern "C" int ZNUnparse_Method(ZNLang *lang, Class cls, Method method, ZNDStr *text, int flags) {
    if (!method)
        return replaceWithError(text, "no method");
    ZNMethodLockGuard guard;
    return unparseMethod(lang, cls, method_getName(method), method_getTypeEncoding(method),
                         methodRecordOf(cls, method), text, flags);
}

extern "C" int ZNUnparse_MethodBody(ZNMethodRecord *record, int comment, ZNDStr *text) {
    const char *name = langName(recordLang(record));
    if (!record || !record->handle) {
        ZNDStr_Appendf(text, comment ? "/* unimplemented %s */" : "unimplemented %s", name);
        return 0;
    }
    std::string source;
    int status = decompile(record, &source);
    if (!status || !comment)
        trimTrailing(&source);
    if (comment)
        source = (status ? std::string("/*") + name + ": " + source + " */"
                         : std::string("/* ") + name + ":" + source + "*/");
    ZNDStr_Append(text, source.c_str(), (int)source.size());
    return status;
}

extern "C" int ZNUnparse_ClassMethod(ZNLang *lang, Class cls, SEL selector, int index, int item,
                                     ZNDStr *text) {
    ZNMethodLockGuard guard;
    ZNMethodRecord *record = nullptr;
    Method method = cls && selector ? ZNMethod_FindNth(cls, selector, index, &record) : nullptr;
    if (!method) {
        ZNDStr_SetLength(text, 0);
        ZNDStr_Appendf(text, "no method %s[%s %s]", cls && class_isMetaClass(cls) ? "+" : "-",
                       ZNClass_ShownName(cls),
                       selector ? sel_getName(selector) : "<null selector>");
        return 1;
    }
    const char *signature = record ? record->signature : method_getTypeEncoding(method);
    std::vector<std::string> types = signatureTypes(signature);
    switch (item) {
    case 0: {
        std::vector<std::string> names = words(record ? record->declared : nullptr);
        ZNDStr_Append(text, "self _cmd", -1);
        for (size_t i = 0; i + 3 < types.size(); i++)
            ZNDStr_Appendf(text, " %s", argumentName(names, i).c_str());
        return 0;
    }
    case 1: {
        std::string out;
        for (size_t i = 0; i < types.size(); i++) {
            ZNDStrHolder one;
            if (ZNUnparse_Type(lang, types[i].c_str(), &one, ZNUNPARSE_PRETTY))
                return replaceWithError(text, one.c_str());
            out += (i ? "\t" : "") + std::string(one.c_str());
        }
        ZNDStr_Append(text, out.c_str(), (int)out.size());
        return 0;
    }
    case 2:
        if (!record) {
            ZNDStr_Append(text, "/*ObjC*/", -1);
            return 0;
        }
        return ZNUnparse_MethodBody(record, 0, text) ? 1 : 0;
    case 3: ZNDStr_Append(text, record ? langName(recordLang(record)) : "ObjC", -1); return 0;
    }
    return replaceWithError(text, "illegal item " + std::to_string(item));
}

extern "C" int ZNUnparse_Class(ZNLang *lang, Class cls, ZNDStr *text, int flags) {
    if (!cls) {
        ZNDStr_Append(text, "@class Nil;", -1);
        return 0;
    }
    if (class_isMetaClass(cls))
        return replaceWithError(text, std::string(class_getName(cls)) + " is a metaclass");
    Class superclass = class_getSuperclass(cls);
    std::string out = std::string("@interface ") + class_getName(cls) + " : " +
                      (superclass ? class_getName(superclass) : "Nil");
    unsigned count = 0;
    Protocol **protocols = class_copyProtocolList(cls, &count);
    appendProtocols(&out, protocols, count);
    free(protocols);

    std::vector<std::string> subclasses;
    for (void *word : allRuntimeClasses())
        if (class_getSuperclass(reinterpret_cast<Class>(word)) == cls)
            subclasses.push_back(class_getName(reinterpret_cast<Class>(word)));
    std::sort(subclasses.begin(), subclasses.end());
    out += "// Subclasses:";
    appendWrapped(&out, subclasses, " None\n");

    out += "{\n";
    unsigned ivarCount = 0;
    Ivar *ivars = class_copyIvarList(cls, &ivarCount);
    for (unsigned i = 0; i < ivarCount; i++) {
        ZNDStrHolder one;
        if (ZNUnparse_Ivar(lang, ivars[i], &one, flags & (ZNUNPARSE_EXPAND | ZNUNPARSE_PRETTY))) {
            free(ivars);
            return replaceWithError(text, one.c_str());
        }
        out += std::string("  ") + one.c_str() + ";\n";
    }
    free(ivars);
    out += "}\n";
    if (!isPerObjectName(cls) || ZNOpt_Expert == 6)
        if (!appendMethodLists(lang, object_getClass((id)cls), "Class methods", &out, flags))
            return replaceWithError(text, out);
    if (!appendMethodLists(lang, cls, "Instance methods", &out, flags))
        return replaceWithError(text, out);
    out += "@end\n";
    ZNDStr_Append(text, out.c_str(), (int)out.size());
    return 0;
}

extern "C" int ZNUnparse_Protocol(ZNLang *lang, Protocol *protocol, ZNDStr *text, int flags) {
    if (!ZNRt_IsProtocol((id)protocol))
        return replaceWithError(text, "not a protocol");
    const char *name = protocol_getName(protocol);
    std::string out = std::string("@protocol ") + name;
    unsigned count = 0;
    Protocol **adopted = protocol_copyProtocolList(protocol, &count);
    appendProtocols(&out, adopted, count);
    free(adopted);

    std::vector<std::string> implementors;
    for (void *word : allRuntimeClasses()) {
        Class c = reinterpret_cast<Class>(word);
        bool names = false;
        for (ZNRtProtocolList *chunk = ZNRt_ClassProtocolLists(c); chunk && !names;
             chunk = ZNRt_NextProtocolList(chunk))
            for (size_t i = 0, n = ZNRt_ProtocolListLength(chunk); i < n && !names; i++)
                names = strcmp(protocol_getName(ZNRt_ProtocolListEntry(chunk, i)), name) == 0;
        if (names)
            implementors.push_back(class_getName(c));
    }
    std::sort(implementors.begin(), implementors.end());
    out += "// Implemented by:";
    appendWrapped(&out, implementors, " no one\n");
    if (!appendDescriptions(lang, protocol, false, &out, flags) ||
        !appendDescriptions(lang, protocol, true, &out, flags))
        return replaceWithError(text, out);
    out += "@end\n";
    ZNDStr_Append(text, out.c_str(), (int)out.size());
    return 0;
}

extern "C" int ZNUnparse_Object(ZNLang *lang, id object, ZNDStr *text, int flags) {
    Class own = object ? object_getClass(object) : Nil;
    bool protocol = false;
    for (Class c = own; c && !class_isMetaClass(own); c = class_getSuperclass(c))
        protocol = protocol || c == ZNProtocolClass;
    if (protocol)
        return ZNUnparse_Protocol(lang, (Protocol *)object, text, flags);
    Class cls = Nil;
    if (own && !class_isMetaClass(own))
        cls = own; // an instance
    else if (own && class_isMetaClass((Class)object))
        cls = objc_getClass(class_getName((Class)object)); // a metaclass: its class
    else
        cls = (Class)object;
    return cls ? ZNUnparse_Class(lang, cls, text, flags) : -1;
}
