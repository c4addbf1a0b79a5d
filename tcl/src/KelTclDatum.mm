// C datum values ("KelTclCFun"): anonymous pointers and function data, and
// the shared NULL datum that every void send returns.
//
// Internal representation: ptr1 the datum (anonymous values own one), ptr2
// a heap copy of a registry name (named values).  Named values are kept as
// names here; resolving them belongs to the C-function registry.
#include "KelTclValuesPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <KelCore/ZNType.h>

static char *copyText(const char *text) {
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    memcpy(copy, text, n);
    return copy;
}

static KelTclDatum *newDatum(int kind, const char *type, const char *symbol, void *address) {
    KelTclDatum *d = static_cast<KelTclDatum *>(calloc(1, sizeof(KelTclDatum)));
    d->kind = kind;
    d->type = copyText(type);
    d->symbol = copyText(symbol);
    d->address = address;
    return d;
}

static void freeDatum(KelTclDatum *d) {
    if (!d)
        return;
    free(d->type);
    free(d->symbol);
    free(d);
}

static void freeCFun(Tcl_Obj *value) {
    freeDatum(static_cast<KelTclDatum *>(value->internalRep.twoPtrValue.ptr1));
    free(value->internalRep.twoPtrValue.ptr2);
    value->typePtr = nullptr;
}

static void dupCFun(Tcl_Obj *source, Tcl_Obj *copy) {
    KelTclDatum *d = static_cast<KelTclDatum *>(source->internalRep.twoPtrValue.ptr1);
    copy->internalRep.twoPtrValue.ptr1 =
        d ? newDatum(d->kind, d->type, d->symbol, d->address) : nullptr;
    copy->internalRep.twoPtrValue.ptr2 =
        copyText(static_cast<const char *>(source->internalRep.twoPtrValue.ptr2));
    copy->typePtr = &KelTclCFunType;
}

static std::string datumText(const KelTclDatum *d) {
    std::string text;
    const char *type = d->type ? d->type : "v";
    if (d->kind == 1) {
        if (type[0] != '<')
            text += '<';
        text += type;
        if (type[0] != '<')
            text += '>';
    } else {
        text += '^';
        text += type;
    }
    text += '@';
    if (d->symbol) {
        text += d->symbol;
    } else {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "0x%lx", (unsigned long)(uintptr_t)d->address);
        text += buffer;
    }
    return text;
}

static void updateCFun(Tcl_Obj *value) {
    const KelTclDatum *d = static_cast<const KelTclDatum *>(value->internalRep.twoPtrValue.ptr1);
    std::string text =
        d ? datumText(d)
          : std::string(static_cast<const char *>(value->internalRep.twoPtrValue.ptr2));
    value->bytes = (char *)ckalloc((unsigned)text.size() + 1);
    memcpy(value->bytes, text.c_str(), text.size() + 1);
    value->length = (int)text.size();
}

static void install(Tcl_Obj *value, KelTclDatum *d, char *name) {
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclCFunType;
    value->internalRep.twoPtrValue.ptr1 = d;
    value->internalRep.twoPtrValue.ptr2 = name;
}

static bool isIdentifier(const char *p, bool allowQualified) {
    if (!(isalpha((unsigned char)*p) || *p == '_'))
        return false;
    for (; *p; p++) {
        if (isalnum((unsigned char)*p) || *p == '_')
            continue;
        if (allowQualified && p[0] == ':' && p[1] == ':' && p[2]) {
            p++;
            continue;
        }
        return false;
    }
    return true;
}

// "^type@0xhex" or "<signature>@0xhex": the datum, else null.
static KelTclDatum *parseDatumText(const char *text) {
    const char *t = ZNType_SkipQualifiers(text);
    if (*t != '^' && *t != '<')
        return nullptr;
    const char *end = ZNType_Skip(t);
    if (!end || end == t || *end != '@')
        return nullptr;
    std::string type(t, (size_t)(end - t));
    if (!ZNType_IsValid(type.c_str()))
        return nullptr;
    const char *rest = end + 1;
    const char *after = nullptr;
    uintptr_t address = ZNId_ParseHex(rest, &after, 0);
    if (after == rest || *after) {
        if (!isIdentifier(rest, true))
            return nullptr;
        // A symbol name: the registry resolves it.
        return newDatum(*t == '<' ? 1 : 2, *t == '<' ? type.c_str() : type.c_str() + 1, rest,
                        nullptr);
    }
    return newDatum(*t == '<' ? 1 : 2, *t == '<' ? type.c_str() : type.c_str() + 1, nullptr,
                    (void *)address);
}

static int setCFunFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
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
            if (!object) {
                ZNDStr_Append(type.get(), "{?=\"isa\"#}", -1);
            } else if (ZNIvar_StructEncoding(object_getClass(object), type.get()) != 0) {
                ZNDStr_SetLength(type.get(), 0);
                ZNDStr_Append(type.get(), "{?=\"isa\"#}", -1);
            }
            install(value, newDatum(2, type.c_str(), nullptr, (void *)object), nullptr);
            return TCL_OK;
        }
    }
    if (text[0] == '&') {
        char type[32];
        snprintf(type, sizeof type, "[%dc]", length);
        install(value, newDatum(2, type, nullptr, (void *)(text + 1)), nullptr);
        return TCL_OK;
    }
    if (strcmp(text, "NULL") == 0) {
        install(value, newDatum(2, "v", nullptr, nullptr), nullptr);
        return TCL_OK;
    }
    if (KelTclDatum *d = parseDatumText(text)) {
        install(value, d, nullptr);
        return TCL_OK;
    }
    const char *name = text;
    if (strncmp(name, "::c::", 5) == 0)
        name += 5;
    else if (strncmp(name, "c::", 3) == 0 && KelTcl_Config_CNamespace)
        name += 3;
    else if (KelTcl_Config_CNamespace && !KelTcl_Config_GlobalC)
        name = nullptr;
    if (name && text[0] != '@' && text[0] != '#' && isIdentifier(name, false)) {
        install(value, nullptr, copyText(name));
        return TCL_OK;
    }
    if (interp)
        KelTcl_SetResultf(interp, "expected pointer or function datum but got \"%.50s\"", text);
    return TCL_ERROR;
}

extern "C" const Tcl_ObjType KelTclCFunType = {"KelTclCFun", freeCFun, dupCFun, updateCFun,
                                               setCFunFromAny};

extern "C" KelTclDatum *KelTcl_DatumOf(Tcl_Obj *value) {
    if (!value || value->typePtr != &KelTclCFunType)
        return nullptr;
    return static_cast<KelTclDatum *>(value->internalRep.twoPtrValue.ptr1);
}

extern "C" Tcl_Obj *KelTcl_InitNullDatum(void) {
    // The thread's state holds the one reference until the thread ends.
    if (!KelTcl_NullDatum) {
        KelTcl_NullDatum = Tcl_NewObj();
        Tcl_IncrRefCount(KelTcl_NullDatum);
    }
    KelTclDatum *d = KelTcl_DatumOf(KelTcl_NullDatum);
    if (!d || d->kind != 2 || d->address || !d->type || strcmp(d->type, "v") != 0) {
        // It was read as something else meanwhile: make it the datum again.
        install(KelTcl_NullDatum, newDatum(2, "v", nullptr, nullptr), nullptr);
        Tcl_InvalidateStringRep(KelTcl_NullDatum);
    }
    return KelTcl_NullDatum;
}

extern "C" Tcl_Obj *KelTcl_NewDatumObj(const char *type, void *address) {
    if (!type)
        return nullptr;
    const char *t = ZNType_SkipQualifiers(type);
    if ((*t != '^' && *t != '<') || !ZNType_IsValid(t))
        return nullptr;
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclCFunType;
    value->internalRep.twoPtrValue.ptr1 =
        newDatum(*t == '<' ? 1 : 2, *t == '<' ? t : t + 1, nullptr, address);
    value->internalRep.twoPtrValue.ptr2 = nullptr;
    return value;
}

extern "C" Tcl_Obj *KelTcl_NewPointerObj(const char *type, void *address) {
    if (!type || *ZNType_SkipQualifiers(type) != '^')
        return nullptr;
    return KelTcl_NewDatumObj(type, address);
}

extern "C" int KelTcl_GetPointerFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outType,
                                        void **outAddress, int *outKind) {
    unsigned char globalC = KelTcl_Config_GlobalC;
    KelTcl_Config_GlobalC = 1;
    int rc = value ? setCFunFromAny(nullptr, value) : TCL_ERROR;
    KelTcl_Config_GlobalC = globalC;
    KelTclDatum *d = rc == TCL_OK ? KelTcl_DatumOf(value) : nullptr;
    if (!d || d->symbol) {
        if (interp)
            KelTcl_SetResultf(interp, "expected pointer but got \"%.50s\"",
                              value ? Tcl_GetString(value) : "NULL");
        return TCL_ERROR;
    }
    if (outType)
        *outType = d->type;
    if (outAddress)
        *outAddress = d->address;
    if (outKind)
        *outKind = d->kind;
    return TCL_OK;
}
