// Building class pairs: name checks, creation and redefinition, instance
// variable layout, registration and abandoning an unregistered pair.

#include "config/ZNAutoloadPrivate.h"
#include "classes/ZNClassPrivate.h"
#include "ZNRuntimeClasses.h"

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <string.h>
#include <string>
#include <vector>

namespace {

// Redefinitions share one counter across all names.
int redefinitionCounter = 0;

bool isLetter(char c) { return isalpha((unsigned char)c) != 0; }

// The encoding of an ivar's C type text, appended to `out`: a typedef name
// or a type encoding as it is, else the declaration parser's one type; 0,
// or 1 with the message in `out`.
int parseIvarType(ZNLang *lang, const char *text, ZNDStr *out) {
    if (const char *encoding = ZNTypedef_Lookup(text)) {
        ZNDStr_Append(out, encoding, -1);
        return 0;
    }
    if (*text && ZNType_IsValid(text) && !*ZNType_Skip(text)) {
        ZNDStr_Append(out, text, -1);
        return 0;
    }
    ZNDStrHolder parsed;
    if (ZNParse_Params(lang, text, &parsed)) {
        ZNDStr_Append(out, parsed.c_str(), parsed.length());
        return 1;
    }
    // One declaration names one type.
    if (ZNType_CountTypes(parsed.c_str()) != 1) {
        ZNDStr_VAppend(out, "not a single type: ", text, (char *)nullptr);
        return 1;
    }
    ZNDStr_Append(out, parsed.c_str(), parsed.length());
    return 0;
}

// Whether `name` is declared as an ivar by `cls` or one of its superclasses.
Class ivarOwner(Class cls, const char *name) {
    for (; cls; cls = class_getSuperclass(cls)) {
        unsigned count = 0;
        Ivar *ivars = class_copyIvarList(cls, &count);
        bool found = false;
        for (unsigned i = 0; i < count && !found; i++)
            found = strcmp(ivar_getName(ivars[i]), name) == 0;
        free(ivars);
        if (found)
            return cls;
    }
    return Nil;
}

struct PlannedIvar {
    std::string name;
    std::string encoding;
};

} // namespace

extern "C" ZN_EXPORT int ZNClass_CheckName(const char *name, const char *kind, ZNDStr *err) {
    if (!name) {
        ZNDStr_VAppend(err, "NULL ", kind, " name", (char *)nullptr);
        return 1;
    }
    bool instanceName = name[0] == '@';
    bool secondAt = false;
    for (const char *p = name; *p; p++) {
        char c = *p;
        bool ok;
        if (p == name)
            ok = isLetter(c) || c == '_' || c == '@';
        else if (c == '@')
            ok = instanceName && !secondAt && (secondAt = true);
        else
            ok = isLetter(c) || isdigit((unsigned char)c) || c == '_' || c == '~';
        if (!ok) {
            char bad[2] = {c, 0};
            ZNDStr_VAppend(err, "illegal character in ", kind, " name '", bad, "'",
                           (char *)nullptr);
            return 1;
        }
    }
    if (!*name) {
        ZNDStr_VAppend(err, "illegal character in ", kind, " name ''", (char *)nullptr);
        return 1;
    }
    return 0;
}

extern "C" ZN_EXPORT const char *ZNClass_ShownName(Class cls) {
    if (!cls)
        return "Nil";
    const char *name = class_getName(cls);
    Class superclass = class_getSuperclass(cls);
    if (name[0] == '@' && !ZNOpt_Expert && superclass)
        return class_getName(superclass);
    return name;
}

extern "C" ZN_EXPORT int ZNClass_InheritsFrom(Class cls, Class ancestor) {
    return ZNRt_ClassInherits(cls, ancestor);
}

extern "C" ZN_EXPORT Class ZNClass_Create(Class superclass, const char *name, int redefineOk,
                                          ZNDStr *err) {
    ZNMethodLockGuard guard;
    if (ZNClass_CheckName(name, "class", err))
        return Nil;
    if (superclass && (!ZNRt_IsClassObject(superclass) || class_isMetaClass(superclass))) {
        ZNDStr_VAppend(err, "cannot create class ", name, " (superclass is not a class)",
                       (char *)nullptr);
        return Nil;
    }
    if (ZNClass_IsDead(superclass)) {
        ZNDStr_VAppend(err, "cannot create class ", name, " (superclass was removed)",
                       (char *)nullptr);
        return Nil;
    }
    const char *superName = superclass ? class_getName(superclass) : "Nil";
    if (strcmp(name, superName) == 0) {
        ZNDStr_Append(err, "cannot define class to be subclass of itself", -1);
        return Nil;
    }
    if (superName[0] == '@') {
        ZNDStr_Append(err, "cannot subclass instance", -1);
        return Nil;
    }
    if (Class existing = ZNClass_LookUp(name)) {
        if (!redefineOk) {
            ZNDStr_VAppend(err, "class ", name, " already exists", (char *)nullptr);
            return Nil;
        }
        if (!strcmp(name, "Object") || !strcmp(name, "NSObject")) {
            ZNDStr_VAppend(err, "redefining class ", name, " is not a good idea!", (char *)nullptr);
            return Nil;
        }
        char renamed[512];
        snprintf(renamed, sizeof renamed, "%.480s~%d~", name, redefinitionCounter++);
        ZNDStr reason;
        ZNDStr_Init(&reason);
        int failed = ZNClass_Rename(existing, renamed, &reason);
        if (failed)
            ZNDStr_VAppend(err, "cannot redefine class ", name, " (", reason.string, ")",
                           (char *)nullptr);
        ZNDStr_Clear(&reason);
        if (failed)
            return Nil;
    }
    Class cls = Nil;
    {
        // The runtime looks the name up first, which would ask the loaders
        // to produce the very class this makes.
        ZNAutoloadPause pause(name);
        cls = objc_allocateClassPair(superclass, name, 0);
    }
    if (!cls || ZNRt_AdoptClassName(cls, name)) {
        if (cls)
            objc_disposeClassPair(cls);
        ZNDStr_VAppend(err, "cannot create class ", name, (char *)nullptr);
        return Nil;
    }
    // A new root class still needs room for its isa.
    if (!superclass && class_getInstanceSize(cls) < sizeof(Class))
        ZNRt_SetInstanceSize(cls, sizeof(Class));
    ZNClassDir_NoteCreated(cls);
    return cls;
}

extern "C" ZN_EXPORT int ZNClass_SetIvars(ZNLang *lang, Class cls, Class ancestor, int count,
                                          const char *const *pairs, ZNDStr *err) {
    if (count <= 0)
        return 0;
    if (!pairs || !ZNClassDir_IsPending(cls)) {
        ZNDStr_Append(err, "ivars can only be given to a class being defined", -1);
        return 1;
    }
    std::vector<PlannedIvar> planned;
    for (int i = 0; i < count; i++) {
        const char *text = pairs[2 * i], *name = pairs[2 * i + 1];
        if (!text || !name) {
            ZNDStr_Append(err, "illegal ivar type", -1);
            return 1;
        }
        ZNDStr parsed;
        ZNDStr_Init(&parsed);
        int failed = parseIvarType(lang, text, &parsed);
        std::string encoding = parsed.string;
        ZNDStr_Clear(&parsed);
        if (failed) {
            ZNDStr_VAppend(err, "illegal ivar type (", encoding.c_str(), ")", (char *)nullptr);
            return 1;
        }
        if (lang && !encoding.empty() && !ZNType_CanFetch(lang, encoding.c_str())) {
            ZNDStr_VAppend(err, "illegal ivar type (", encoding.c_str(), ")", (char *)nullptr);
            return 1;
        }
        if (ZNType_QualifierFlags(encoding.c_str())) {
            ZNDStr_VAppend(err, "ivar type cannot have qualifiers (", text, ")", (char *)nullptr);
            return 1;
        }
        if (encoding.empty()) {
            ZNDStr_Append(err, "illegal ivar type", -1);
            return 1;
        }
        if (encoding == "v") {
            ZNDStr_Append(err, "ivar cannot be void type", -1);
            return 1;
        }
        for (const PlannedIvar &earlier : planned)
            if (earlier.name == name) {
                ZNDStr_VAppend(err, "duplicate declaration of ivar ", name, (char *)nullptr);
                return 1;
            }
        if (Class owner = ivarOwner(ancestor, name)) {
            ZNDStr_VAppend(err, "ivar ", name, " already declared in ", class_getName(owner),
                           (char *)nullptr);
            return 1;
        }
        // A bit field takes a unit of its own (ZNIvar_Add); it needs bits.
        const char *type = encoding.c_str();
        bool sized = *type == 'b' ? ZNType_Number(type) > 0 : ZNType_Size(type) > 0;
        if (!sized) {
            ZNDStr_Appendf(err, "illegal type \"%s\" for ivar \"%s\"", text, name);
            return 1;
        }
        planned.push_back({name, encoding});
    }
    for (const PlannedIvar &ivar : planned)
        if (!ZNIvar_Add(cls, ivar.name.c_str(), ivar.encoding.c_str())) {
            ZNDStr_VAppend(err, "duplicate declaration of ivar ", ivar.name.c_str(),
                           (char *)nullptr);
            return 1;
        }
    return 0;
}

extern "C" ZN_EXPORT Class ZNClass_Register(Class cls) {
    ZNMethodLockGuard guard;
    ZNAssert(cls != Nil);
    if (!ZNClassDir_IsPending(cls))
        return Nil;
    Class superclass = class_getSuperclass(cls);
    if (ZN_TRACING)
        ZNTraceLog("defining class %s:%s", class_getName(cls),
                   superclass ? class_getName(superclass) : "Nil");
    if (ZNRt_LookUpClass(class_getName(cls))) {
        ZNWarning("class %s already exists: not registered", class_getName(cls));
        return Nil;
    }
    {
        // Looked up by name again, under the runtime's own lock.
        ZNAutoloadPause pause(class_getName(cls));
        objc_registerClassPair(cls);
    }
    ZNClassDir_NoteRegistered(cls);
    return object_getClass((id)cls);
}
