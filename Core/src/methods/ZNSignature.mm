// Method signatures: building them with this system's argument layout,
// rebuilding them from type lists, walking argument frames, and writing a
// method as a prototype encoding.

#import <Foundation/Foundation.h>

#include "methods/ZNMethodPrivate.h"

#include <KelCore/KelCore.h>

#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {
// Argument slots are register-sized.
constexpr long kSlot = 8;

// Signatures are read by incoming calls on any thread: the caches lock.
// Never destroyed: texts handed out live for the process.
std::mutex signatureCacheLock;
std::unordered_set<std::string> &uniqueTexts = *new std::unordered_set<std::string>;
std::unordered_map<std::string, const char *> &rebuilt =
    *new std::unordered_map<std::string, const char *>;

void replaceText(ZNDStr *ds, const std::string &text) {
    if (!ds)
        return;
    ZNDStr_SetLength(ds, 0);
    ZNDStr_Append(ds, text.c_str(), (int)text.size());
}

const char *letterOf(const char *type) { return ZNType_SkipQualifiers(ZNType_SkipName(type)); }

// One whole type that `lang` (or, without a table, the type rules) accepts.
bool acceptable(ZNLang *lang, const char *type) {
    const char *start = ZNType_SkipName(type);
    if (!*start)
        return false;
    bool ok = lang ? ZNType_CanConvert(lang, start) : ZNType_IsValid(start);
    return ok && *ZNType_Skip(start) == '\0';
}

// The signature the frame walkers use for a method: rebuilt, so that a
// compiled method's packed offsets never lay out a frame.
const char *layoutOf(Method method) {
    const char *types = method ? method_getTypeEncoding(method) : nullptr;
    return types ? ZNSig_FromPrototype(types, nullptr) : nullptr;
}

void *argumentAt(void *frame, const char *type) {
    if (!*type || *type == '>' || *letterOf(type) == '.')
        return nullptr;
    const char *offset = ZNType_Skip(type);
    bool fromFrame = *offset == '+';
    if (ZNType_SkipOffset(offset) == offset)
        return nullptr;
    long value = strtol(offset, nullptr, 10);
    char *base = fromFrame ? (char *)frame : *(char **)frame;
    return base ? base + value : nullptr;
}
} // namespace

const char *ZNSig_Unique(const char *text) {
    std::lock_guard<std::mutex> guard(signatureCacheLock);
    return uniqueTexts.insert(text ? text : "").first->c_str();
}

const char *ZNSig_RuntimeTypes(const char *signature) {
    if (!signature || !strchr(signature, '"'))
        return ZNSig_Unique(signature);
    std::string stripped(strlen(signature) + 1, '\0');
    ZNType_StripNames(signature, &stripped[0]);
    return ZNSig_Unique(stripped.c_str());
}

extern "C" int ZNSig_Build(ZNLang *lang, int count, const char *const *types, ZNDStr *out) {
    auto fail = [out](const std::string &message) {
        replaceText(out, message);
        return 1;
    };
    if (count < 1 || !types || !types[0] || !acceptable(lang, types[0]))
        return fail("illegal return type");
    std::string arguments;
    long offset = 0, size = 0;
    for (int i = 1; i < count; i++) {
        const char *type = types[i];
        const char *letter = type ? letterOf(type) : "";
        if (type &&
            ((ZNType_QualifierFlags(ZNType_SkipName(type)) & ZNTYPE_ONEWAY) || *letter == 'V'))
            return fail("arg type cannot be oneway");
        if (*letter == 'v')
            return fail("arg type cannot be void");
        bool varargs = *letter == '.';
        if (!type || (varargs ? i != count - 1 || letter[1] : !acceptable(lang, type)))
            return fail("illegal type for arg " + std::to_string(i));
        if (i > 1)
            offset += (size + kSlot - 1) / kSlot * kSlot;
        size = ZNType_Size(type);
        if (size < 0)
            return fail("illegal type for arg " + std::to_string(i));
        arguments += type;
        arguments += std::to_string(offset);
    }
    std::string signature = types[0];
    signature += std::to_string(count > 1 ? offset + size : 0);
    signature += arguments;
    if (out)
        ZNDStr_Append(out, signature.c_str(), (int)signature.size());
    return 0;
}

extern "C" const char *ZNSig_FromPrototype(const char *text, ZNDStr *err) {
    if (!text) {
        ZNMethod_Error(err, "no types");
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> guard(signatureCacheLock);
        auto found = rebuilt.find(text);
        if (found != rebuilt.end())
            return found->second;
    }
    std::vector<std::string> types;
    std::string message;
    for (const char *p = text; *p && *p != '>';) {
        const char *start = ZNType_SkipName(p);
        if (!ZNType_IsValid(start)) {
            message = types.empty() ? "illegal return type"
                                    : "illegal type for arg " + std::to_string(types.size());
            break;
        }
        const char *end = ZNType_Skip(start);
        types.emplace_back(start, end);
        p = ZNType_SkipOffset(end);
    }
    ZNDStrHolder built;
    if (message.empty()) {
        std::vector<const char *> pointers;
        for (const std::string &type : types)
            pointers.push_back(type.c_str());
        if (ZNSig_Build(nullptr, (int)pointers.size(), pointers.data(), &built))
            message = built.c_str();
    }
    if (!message.empty()) {
        if (err)
            ZNDStr_Append(err, message.c_str(), (int)message.size());
        else
            ZNWarning("cannot get signature for \"%s\": %s", text, message.c_str());
        return nullptr;
    }
    const char *signature = ZNSig_Unique(built.c_str());
    std::lock_guard<std::mutex> guard(signatureCacheLock);
    rebuilt.emplace(text, signature);
    return signature;
}

extern "C" const char *ZNSig_ForMethod(const char *text, ZNDStr *err) {
    int argc = 0;
    char **argv = nullptr;
    if (!text || ZNDStr_SplitList(text, &argc, &argv) != 0 || argc == 0) {
        free(argv);
        ZNMethod_Error(err, "illegal return type");
        return nullptr;
    }
    std::string list = argv[0];
    list += "@:";
    for (int i = 1; i < argc; i++)
        list += argv[i];
    free(argv);
    return ZNSig_FromPrototype(list.c_str(), err);
}

extern "C" int ZNSig_CheckExisting(Class cls, SEL selector, const char *signature, ZNDStr *err) {
    Method existing = cls && selector ? class_getInstanceMethod(cls, selector) : nullptr;
    const char *types = existing ? method_getTypeEncoding(existing) : nullptr;
    if (!types || (signature && ZNType_SameTypes(signature, types)))
        return 1;
    ZNMethod_Error(err, "method signature for %s %s does not match %s",
                   ZNMethod_Describe(cls, selector).c_str(), signature ? signature : "", types);
    return 0;
}

extern "C" int ZNSig_ArgCount(Method method) {
    const char *types = method ? method_getTypeEncoding(method) : nullptr;
    if (!types || !*types)
        return -1;
    int count = 0;
    for (const char *p = ZNType_SkipWithOffset(types); *p;) {
        const char *next = ZNType_SkipWithOffset(p);
        if (next == p || *letterOf(p) == '.')
            break;
        count++;
        p = next;
    }
    return count;
}

extern "C" long ZNSig_FrameSize(Method method) {
    const char *signature = layoutOf(method);
    return signature ? strtol(ZNType_Skip(signature), nullptr, 10) : -1;
}

extern "C" void *ZNSig_FirstArg(Method method, void *frame, const char **cursor) {
    const char *signature = frame && cursor ? layoutOf(method) : nullptr;
    if (!signature)
        return nullptr;
    *cursor = ZNType_SkipWithOffset(signature);
    return argumentAt(frame, *cursor);
}

extern "C" void *ZNSig_NextArg(void *frame, const char **cursor) {
    if (!frame || !cursor || !*cursor || !**cursor)
        return nullptr;
    const char *next = ZNType_SkipWithOffset(*cursor);
    if (next == *cursor)
        return nullptr;
    *cursor = next;
    return argumentAt(frame, next);
}

extern "C" int ZNSig_Prototype(Class cls, Method method, ZNDStr *out) {
    const char *types = method ? method_getTypeEncoding(method) : nullptr;
    // A script method's record keeps the element names the runtime lacks.
    ZNMethodRecord *record = nullptr;
    if (types && ZNClosure_Info(method_getImplementation(method), nullptr, nullptr, &record) &&
        record && record->signature && ZNType_SameTypes(record->signature, types))
        types = record->signature;
    if (!types) {
        ZNMethod_Error(out, "no method");
        return 1;
    }
    if (!out)
        return 0;
    std::string text = "<\"";
    for (const char *p = sel_getName(method_getName(method)); *p; p++)
        text += *p == ':' ? '_' : *p;
    text += '"';
    const char *p = types;
    const char *end = ZNType_Skip(p);
    text.append(p, end);
    p = ZNType_SkipOffset(end);
    text += "\"self\"";
    text += cls && class_isMetaClass(cls) ? '#' : '@';
    text += "\"_cmd\":";
    // The receiver and selector types are written above.
    for (int skip = 0; skip < 2 && *p; skip++)
        p = ZNType_SkipWithOffset(p);
    for (int i = 0; *p; i++) {
        end = ZNType_Skip(p);
        if (end == p)
            break;
        if (*letterOf(p) != '.')
            text += "\"a" + std::to_string(i) + "\"";
        text.append(p, end);
        p = ZNType_SkipOffset(end);
    }
    text += '>';
    ZNDStr_Append(out, text.c_str(), (int)text.size());
    return 0;
}
