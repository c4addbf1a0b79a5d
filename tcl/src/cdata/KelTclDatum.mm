// C datum values ("KelTclCFun"): names of the C-function registry,
// anonymous pointers and function data, and the shared NULL datum that
// every void send returns.
//
// Internal representation: ptr1 the entry, ptr2 a heap copy of a registry
// name.  A named value's entry is the registry's (its address never
// changes, so it is kept once found and read afresh at every use); an
// anonymous value owns a private entry.  A private entry's bridge word
// holds the shared characters of an "&word" datum.
#include "objects/KelTclValuesPrivate.h"
#include "cdata/KelTclCData.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>

extern "C" int TclGetNamespaceForQualName(Tcl_Interp *interp, const char *qualName, void *cxtNsPtr,
                                          int flags, void **nsPtrPtr, void **altNsPtrPtr,
                                          void **actualCxtPtrPtr, const char **simpleNamePtr);

namespace {

// The characters of an "&word" datum: a copy owned by the values that
// point at it, never the Tcl string itself.
struct OwnedChars {
    long refs;
    char text[1];
};

OwnedChars *newChars(const char *text, size_t length) {
    OwnedChars *chars = static_cast<OwnedChars *>(malloc(sizeof(OwnedChars) + length));
    chars->refs = 1;
    memcpy(chars->text, text, length);
    chars->text[length] = '\0';
    return chars;
}

void releaseChars(void *word) {
    OwnedChars *chars = static_cast<OwnedChars *>(word);
    if (chars && --chars->refs == 0)
        free(chars);
}

char *copyText(const char *text) {
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    memcpy(copy, text, n);
    return copy;
}

bool isIdentifier(const char *text, bool qualified) {
    const char *end = ZNText_SkipIdentifier(text, qualified);
    return end != text && !*end && text[0] != ':';
}

ZNCFunEntry *entryOf(Tcl_Obj *value) {
    return static_cast<ZNCFunEntry *>(value->internalRep.twoPtrValue.ptr1);
}

const char *nameOf(Tcl_Obj *value) {
    return static_cast<const char *>(value->internalRep.twoPtrValue.ptr2);
}

void freeCFun(Tcl_Obj *value) {
    ZNCFunEntry *entry = entryOf(value);
    if (nameOf(value)) {
        free(value->internalRep.twoPtrValue.ptr2);
    } else if (entry) {
        releaseChars(entry->bridgeWord);
        ZNCFun_FreeEntry(entry);
    }
    value->internalRep.twoPtrValue.ptr1 = nullptr;
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    value->typePtr = nullptr;
}

void dupCFun(Tcl_Obj *source, Tcl_Obj *copy) {
    ZNCFunEntry *entry = entryOf(source);
    const char *name = nameOf(source);
    if (name) {
        copy->internalRep.twoPtrValue.ptr1 = entry;
    } else if (entry) {
        ZNCFunEntry *own =
            ZNCFun_NewEntry(entry->kind, nullptr, entry->typeText, entry->symbol, entry->address);
        if (OwnedChars *chars = static_cast<OwnedChars *>(entry->bridgeWord)) {
            chars->refs++;
            own->bridgeWord = chars;
        }
        copy->internalRep.twoPtrValue.ptr1 = own;
    } else {
        copy->internalRep.twoPtrValue.ptr1 = nullptr;
    }
    copy->internalRep.twoPtrValue.ptr2 = copyText(name);
    copy->typePtr = &KelTclCFunType;
}

std::string datumText(const ZNCFunEntry *entry) {
    std::string text;
    const char *type = entry->typeText ? entry->typeText : "v";
    if (entry->kind == ZNCFUN_FUNCTION) {
        bool wrap = type[0] != '<';
        text += wrap ? "<" : "";
        text += type;
        text += wrap ? ">" : "";
    } else {
        text += '^';
        text += type;
    }
    text += '@';
    if (entry->symbol) {
        text += entry->symbol;
    } else {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "0x%lx", (unsigned long)(uintptr_t)entry->address);
        text += buffer;
    }
    return text;
}

void updateCFun(Tcl_Obj *value) {
    const char *name = nameOf(value);
    std::string text = name ? std::string(name) : datumText(entryOf(value));
    value->bytes = (char *)ckalloc((unsigned)text.size() + 1);
    memcpy(value->bytes, text.c_str(), text.size() + 1);
    value->length = (int)text.size();
}

void install(Tcl_Obj *value, ZNCFunEntry *entry, char *name) {
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclCFunType;
    value->internalRep.twoPtrValue.ptr1 = entry;
    value->internalRep.twoPtrValue.ptr2 = name;
}

// The kind and the stored type text of a datum type ("^..." or "<...>").
ZNCFunEntry *newAnonymous(const char *type, const char *symbol, void *address) {
    bool function = *type == '<';
    return ZNCFun_NewEntry(function ? ZNCFUN_FUNCTION : ZNCFUN_GLOBAL, nullptr,
                           function ? type : type + 1, symbol, address);
}

// "^type@0xhex", "^type@symbol", "<signature>@...": the entry, else null.
ZNCFunEntry *parseDatumText(const char *text) {
    const char *t = ZNType_SkipQualifiers(ZNType_SkipName(text));
    if (*t != '^' && *t != '<')
        return nullptr;
    if (!(t[1] == '?' || ZNType_IsValid(t)))
        return nullptr;
    const char *end = ZNType_Skip(t);
    if (!end || end == t || *end != '@')
        return nullptr;
    std::string type(t, (size_t)(end - t));
    const char *rest = end + 1;
    if (isIdentifier(rest, true))
        return newAnonymous(type.c_str(), rest, nullptr);
    const char *after = rest;
    uintptr_t address = ZNId_ParseHex(rest, &after, 0);
    if (after == rest || *after)
        return nullptr;
    return newAnonymous(type.c_str(), nullptr, (void *)address);
}

// The registry name a word stands for under the ::c rules, or empty.
std::string registryName(Tcl_Interp *interp, const char *text) {
    if ((!KelTcl_Config_CNamespace || KelTcl_Config_GlobalC) && isIdentifier(text, false))
        return text;
    if (!KelTcl_Config_CNamespace)
        return std::string();
    if (!interp)
        interp = KelTcl_PrivateInterp;
    void *ns = nullptr, *alt = nullptr, *actual = nullptr;
    const char *simple = nullptr;
    if (!interp ||
        TclGetNamespaceForQualName(interp, text, nullptr, 0, &ns, &alt, &actual, &simple) != TCL_OK)
        return std::string();
    auto isC = [](void *n) { return n && strcmp(((Tcl_Namespace *)n)->fullName, "::c") == 0; };
    if (simple && (isC(ns) || isC(alt)) && isIdentifier(simple, false))
        return simple;
    return std::string();
}

int setCFunFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    if (value->typePtr == &KelTclCFunType)
        return TCL_OK;
    int length = 0;
    const char *text = Tcl_GetStringFromObj(value, &length);
    // An object: a pointer to its structure.
    if (KelTcl_Twin(value) || text[0] == '@' || text[0] == '#' || strcmp(text, "nil") == 0 ||
        objc_lookUpClass(text)) {
        id object =
            interp ? KelTcl_GetObjectFromObj(interp, value) : KelTcl_GetIdFromObj(value, nullptr);
        if (interp)
            Tcl_ResetResult(interp);
        if (object != ZNID_FAILED) {
            ZNDStrHolder type;
            if (!object || ZNIvar_StructEncoding(object_getClass(object), type.get()) != 0) {
                ZNDStr_SetLength(type.get(), 0);
                ZNDStr_Append(type.get(), "{?=\"isa\"#}", -1);
            }
            install(value, ZNCFun_NewEntry(ZNCFUN_GLOBAL, nullptr, type.c_str(), nullptr, object),
                    nullptr);
            return TCL_OK;
        }
    }
    if (text[0] == '&') {
        // The characters after '&' and their NUL, in a copy of their own.
        char type[32];
        snprintf(type, sizeof type, "[%dc]", length);
        OwnedChars *chars = newChars(text + 1, (size_t)length - 1);
        ZNCFunEntry *entry = ZNCFun_NewEntry(ZNCFUN_GLOBAL, nullptr, type, nullptr, chars->text);
        entry->bridgeWord = chars;
        install(value, entry, nullptr);
        return TCL_OK;
    }
    if (strcmp(text, "NULL") == 0) {
        install(value, ZNCFun_NewEntry(ZNCFUN_GLOBAL, nullptr, "v", nullptr, nullptr), nullptr);
        return TCL_OK;
    }
    if (ZNCFunEntry *entry = parseDatumText(text)) {
        install(value, entry, nullptr);
        return TCL_OK;
    }
    if (text[0] != '@' && text[0] != '#') {
        std::string name = registryName(interp, text);
        if (!name.empty()) {
            install(value, nullptr, copyText(name.c_str()));
            return TCL_OK;
        }
    }
    if (interp)
        KelTcl_SetResultf(interp, "expected pointer or function datum but got \"%.50s\"", text);
    return TCL_ERROR;
}

void setError(Tcl_Interp *interp, ZNDStr *err) {
    if (interp)
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err->string, err->length));
}

} // namespace

extern "C" const Tcl_ObjType KelTclCFunType = {"KelTclCFun", freeCFun, dupCFun, updateCFun,
                                               setCFunFromAny};

extern "C" ZNCFunEntry *KelTcl_DatumOf(Tcl_Obj *value) {
    if (!value || value->typePtr != &KelTclCFunType || nameOf(value))
        return nullptr;
    return entryOf(value);
}

extern "C" const char *KelTcl_CFunNameOf(Tcl_Obj *value) {
    return value && value->typePtr == &KelTclCFunType ? nameOf(value) : nullptr;
}

extern "C" const char *KelTcl_CFunNameOfWord(Tcl_Obj *value, int allowQualified) {
    if (!value)
        return nullptr;
    const char *text = Tcl_GetString(value);
    if (strncmp(text, "::c::", 5) == 0)
        text += 5;
    else if (strncmp(text, "c::", 3) == 0)
        text += 3;
    return isIdentifier(text, allowQualified != 0) ? text : nullptr;
}

extern "C" Tcl_Obj *KelTcl_InitNullDatum(void) {
    // The thread's state holds the one reference until the thread ends.
    if (!KelTcl_NullDatum) {
        KelTcl_NullDatum = Tcl_NewObj();
        Tcl_IncrRefCount(KelTcl_NullDatum);
    }
    ZNCFunEntry *entry = KelTcl_DatumOf(KelTcl_NullDatum);
    if (!entry || entry->kind != ZNCFUN_GLOBAL || entry->address || entry->symbol ||
        !entry->typeText || strcmp(entry->typeText, "v") != 0) {
        // It was read as something else meanwhile: make it the datum again.
        install(KelTcl_NullDatum, ZNCFun_NewEntry(ZNCFUN_GLOBAL, nullptr, "v", nullptr, nullptr),
                nullptr);
        Tcl_InvalidateStringRep(KelTcl_NullDatum);
    }
    return KelTcl_NullDatum;
}

extern "C" Tcl_Obj *KelTcl_NewDatumObj(const char *type, void *address) {
    if (!type)
        return nullptr;
    const char *t = ZNType_SkipQualifiers(ZNType_SkipName(type));
    if ((*t != '^' && *t != '<') || !ZNType_IsValid(t))
        return nullptr;
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclCFunType;
    value->internalRep.twoPtrValue.ptr1 = newAnonymous(t, nullptr, address);
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    return value;
}

extern "C" Tcl_Obj *KelTcl_NewPointerObj(const char *type, void *address) {
    if (!type || *ZNType_SkipQualifiers(ZNType_SkipName(type)) != '^')
        return nullptr;
    return KelTcl_NewDatumObj(type, address);
}

extern "C" Tcl_Obj *KelTcl_NewCFunObj(const char *type, const char *name) {
    if (type) {
        const char *t = ZNType_SkipQualifiers(ZNType_SkipName(type));
        if ((*t != '^' && *t != '<') || !ZNType_IsValid(t))
            return nullptr;
        Tcl_Obj *value = Tcl_NewObj();
        Tcl_InvalidateStringRep(value);
        value->typePtr = &KelTclCFunType;
        value->internalRep.twoPtrValue.ptr1 = newAnonymous(t, name, nullptr);
        value->internalRep.twoPtrValue.ptr2 = nullptr;
        return value;
    }
    ZNCFunEntry *entry = name ? ZNCFun_Lookup(name, 0, nullptr) : nullptr;
    if (!entry)
        return nullptr;
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclCFunType;
    value->internalRep.twoPtrValue.ptr1 = entry;
    value->internalRep.twoPtrValue.ptr2 = copyText(name);
    return value;
}

extern "C" int KelTcl_GetCFunFromObj(Tcl_Interp *interp, Tcl_Obj *value, ZNCFunEntry **outEntry) {
    if (!value)
        return TCL_ERROR;
    if (value->typePtr != &KelTclCFunType && setCFunFromAny(interp, value) != TCL_OK)
        return TCL_ERROR;
    if (!outEntry)
        return TCL_OK;
    if (const char *name = nameOf(value)) {
        if (!entryOf(value)) {
            ZNDStrHolder err;
            ZNCFunEntry *entry = ZNCFun_Lookup(name, 0, err.get());
            if (!entry) {
                setError(interp, err.get());
                return TCL_ERROR;
            }
            value->internalRep.twoPtrValue.ptr1 = entry;
        }
    }
    *outEntry = entryOf(value);
    return TCL_OK;
}

extern "C" int KelTcl_GetCFunFromObjGlobal(Tcl_Interp *interp, Tcl_Obj *value,
                                           ZNCFunEntry **outEntry) {
    unsigned char globalC = KelTcl_Config_GlobalC;
    KelTcl_Config_GlobalC = 1;
    int rc = KelTcl_GetCFunFromObj(interp, value, outEntry);
    KelTcl_Config_GlobalC = globalC;
    return rc;
}

extern "C" ZNCFunEntry *KelTcl_GetCFunEntry(Tcl_Interp *interp, Tcl_Obj *value) {
    ZNCFunEntry *entry = nullptr;
    if (KelTcl_GetCFunFromObj(interp, value, &entry) != TCL_OK)
        return nullptr;
    if (!entry) {
        if (interp)
            Tcl_SetObjResult(interp, Tcl_NewStringObj("illegal datum", -1));
        return nullptr;
    }
    if (!entry->parsedType || (!entry->address && (entry->symbol || nameOf(value)))) {
        ZNDStrHolder err;
        if (ZNCFun_Resolve(entry, err.get())) {
            setError(interp, err.get());
            return nullptr;
        }
    }
    return entry;
}

extern "C" int KelTcl_GetPointerFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outType,
                                        void **outAddress, int *outKind) {
    unsigned char globalC = KelTcl_Config_GlobalC;
    KelTcl_Config_GlobalC = 1;
    ZNCFunEntry *entry = nullptr;
    int rc = value ? KelTcl_GetCFunFromObj(nullptr, value, nullptr) : TCL_ERROR;
    KelTcl_Config_GlobalC = globalC;
    if (rc == TCL_OK) {
        entry = KelTcl_GetCFunEntry(nullptr, value);
        // A registry constant is no pointer anybody may write through.
        if (entry && entry->kind == ZNCFUN_CONSTANT)
            entry = nullptr;
    }
    if (!entry) {
        if (interp)
            KelTcl_SetResultf(interp, "expected pointer but got \"%.50s\"",
                              value ? Tcl_GetString(value) : "NULL");
        return TCL_ERROR;
    }
    if (outType)
        *outType = entry->typeText;
    if (outAddress)
        *outAddress = entry->address;
    if (outKind)
        *outKind = entry->kind;
    return TCL_OK;
}

extern "C" void KelTcl_ShareDatumOwner(Tcl_Obj *value, ZNCFunEntry *source) {
    ZNCFunEntry *entry = KelTcl_DatumOf(value);
    OwnedChars *chars = source ? static_cast<OwnedChars *>(source->bridgeWord) : nullptr;
    // Registry entries never hold characters; only private entries do.
    if (!entry || !chars || source->name || entry->bridgeWord)
        return;
    chars->refs++;
    entry->bridgeWord = chars;
}

extern "C" int KelTcl_DatumOwnsAddress(Tcl_Obj *value) {
    ZNCFunEntry *entry = KelTcl_DatumOf(value);
    return entry && entry->bridgeWord != nullptr;
}
