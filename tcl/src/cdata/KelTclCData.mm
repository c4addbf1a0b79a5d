// The C data commands: making pointer and function data (fun, ptr,
// malloc, realloc, offset, NULL), reading and writing through them (fetch,
// store), calling C functions (call, __call__), releasing memory (free)
// and inspecting data (typeof, addrof, thenullp).
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "cdata/KelTclCData.h"

#include <KelTcl/KelTclTypes.h>

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>
#include <vector>

#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/ZNType.h>

namespace {

constexpr unsigned long kFetchFlags = ZNCONV_CHECK;
constexpr unsigned long kStoreFlags = ZNCONV_CHECK | ZNCONV_CYCLIC_POOL | ZNCONV_OWNED;

int wrongDataArgs(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *usage) {
    Tcl_WrongNumArgs(interp, 1, objv, usage);
    return TCL_ERROR;
}

int failData(Tcl_Interp *interp, const ZNDStr &err) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(err.string, err.length));
    return TCL_ERROR;
}

const char *kindName(int kind) { return kind == ZNCFUN_FUNCTION ? "function" : "constant"; }

// The word's resolved entry, unqualified names taken as registry names.
ZNCFunEntry *resolvedEntry(Tcl_Interp *interp, Tcl_Obj *word) {
    if (KelTcl_GetCFunFromObjGlobal(interp, word, nullptr) != TCL_OK)
        return nullptr;
    return KelTcl_GetCFunEntry(interp, word);
}

// The element type of a data type: past element names and qualifiers.
const char *elementType(const char *type) { return ZNType_SkipQualifiers(ZNType_SkipName(type)); }

// The element size of pointer arithmetic and allocation: 1 for void, -1 when unknown.
long elementSize(const char *type) {
    const char *t = elementType(type);
    if (*t == 'v')
        return 1;
    long size = *t == '?' ? -1 : ZNType_Size(t);
    return size > 0 ? size : -1;
}

// A type word's encoding, or empty with the message in the result.
std::string typeOfWord(Tcl_Interp *interp, Tcl_Obj *word) {
    ZNDStrHolder encoding;
    if (KelTcl_ReadTypeWord(interp, word, encoding.get()) != TCL_OK)
        return std::string();
    return encoding.c_str();
}

Tcl_Obj *pointerTo(const char *type, void *address) {
    std::string pointer = std::string("^") + type;
    return KelTcl_NewPointerObj(pointer.c_str(), address);
}

// A data entry that may be moved, resized or released: not a registry name,
// a function or a constant.
ZNCFunEntry *memoryEntry(Tcl_Interp *interp, Tcl_Obj *word, const char *verb, bool refuseGlobal) {
    ZNCFunEntry *entry = resolvedEntry(interp, word);
    if (!entry)
        return nullptr;
    if (refuseGlobal && KelTcl_CFunNameOf(word)) {
        KelTcl_SetResultf(interp, "cannot %s global", verb);
        return nullptr;
    }
    if (entry->kind != ZNCFUN_GLOBAL) {
        KelTcl_SetResultf(interp, "cannot %s %s", verb, kindName(entry->kind));
        return nullptr;
    }
    return entry;
}

// A count word: an integer of at least 0.
bool readCount(Tcl_Interp *interp, Tcl_Obj *word, Tcl_WideInt *count) {
    if (Tcl_GetWideIntFromObj(interp, word, count) != TCL_OK)
        return false;
    if (*count < 0) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("illegal count", -1));
        return false;
    }
    return true;
}

// fetch and store: the checks, the address and the path of member steps.
struct Access {
    ZNCFunEntry *entry = nullptr;
    std::vector<std::string> steps;
    std::vector<const char *> path;
};

bool prepareAccess(Tcl_Interp *interp, Tcl_Obj *const objv[], Tcl_Obj *index, bool storing,
                   Access *access) {
    ZNCFunEntry *entry = resolvedEntry(interp, objv[1]);
    if (!entry)
        return false;
    if (entry->kind == ZNCFUN_FUNCTION) {
        KelTcl_SetResultf(interp, "%s is not applicable to function datum, use call",
                          Tcl_GetString(objv[0]));
        return false;
    }
    if (!entry->address) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(storing ? "cannot store at NULL pointer"
                                                          : "cannot dereference NULL pointer",
                                                  -1));
        return false;
    }
    const char *type = elementType(entry->typeText ? entry->typeText : "v");
    if (*type == 'v' || !*type) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(storing ? "cannot store at void pointer"
                                                          : "cannot dereference void pointer",
                                                  -1));
        return false;
    }
    if (const char *problem = ZNAddr_Check(entry->typeText, entry->address)) {
        KelTcl_SetResultf(interp, "cannot %s: %s", storing ? "store" : "fetch", problem);
        return false;
    }
    if (index) {
        int n = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(interp, index, &n, &elements) != TCL_OK)
            return false;
        for (int k = 0; k < n; k++)
            access->steps.push_back(Tcl_GetString(elements[k]));
    }
    for (const std::string &step : access->steps)
        access->path.push_back(step.c_str());
    access->path.push_back(nullptr);
    access->entry = entry;
    return true;
}

// A function call through the core's send engine, in its C-function mode.
int callFunction(Tcl_Interp *interp, ZNCFunEntry *entry, int objc, Tcl_Obj *const objv[]) {
    // The name of messages and of the printf-style format check: the
    // registry name, else the bound symbol, else the datum word.
    const char *name = entry->name;
    if (!name && entry->symbol) {
        const char *colon = strrchr(entry->symbol, ':');
        name = colon ? colon + 1 : entry->symbol;
    }
    if (!name)
        name = Tcl_GetString(objv[0]);
    ZNMethodDesc desc = {(SEL)(void *)name, entry->parsedType, (IMP)entry->address, 0};
    // Object arguments and results may be autoreleased.  A call without
    // a pool that raises leaves its exception in the pool outside, which
    // a script's loop never empties: what it left there goes after it.
    id pool = strpbrk(entry->parsedType, "@#") ? [NSAutoreleasePool new] : nil;
    ZNPoolMark mark = pool ? ZNPoolMark{nullptr, 0} : ZNPool_Mark();
    void *previous = ZNLang_SetCurrent(KelTcl_Lang, interp);
    Tcl_Obj *result = nullptr;
    id exception = nil;
    ZNDStrHolder err;
    int failed = ZNSend_Call(err.get(), KelTcl_Lang, ZNSEND_FUNCTION, nullptr, &desc, objc - 1,
                             (void **)(objv + 1), &result, &exception, 0, 0);
    ZNLang_SetCurrent(KelTcl_Lang, previous);
    int rc = TCL_OK;
    if (failed) {
        if (result) {
            Tcl_IncrRefCount(result);
            Tcl_DecrRefCount(result);
        }
        rc =
            exception ? KelTcl_ErrorFromException(interp, exception) : failData(interp, *err.get());
    } else if (result) {
        Tcl_SetObjResult(interp, result);
    } else {
        Tcl_ResetResult(interp);
    }
    // A safe point, as at the end of a send: a loop of calls that drop
    // object values (an error's exception, say) does not keep them all.
    if (pool) {
        KelTclRelease_CommandStart(interp, 1);
        KelTcl_ReleasePool(pool);
    } else {
        if (exception)
            ZNPool_ReleaseSince(mark);
        KelTclRelease_CommandStart(interp, 0);
    }
    return rc;
}

// A global or constant called: its value.
int readValue(Tcl_Interp *interp, ZNCFunEntry *entry, int objc) {
    if (objc > 1) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("too many arguments", -1));
        return TCL_ERROR;
    }
    const char *type = entry->parsedType ? entry->parsedType : entry->typeText;
    if (!entry->address) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot dereference NULL pointer", -1));
        return TCL_ERROR;
    }
    if (*elementType(type) == 'v') {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot dereference void pointer", -1));
        return TCL_ERROR;
    }
    Tcl_Obj *value = nullptr;
    ZNDStrHolder err;
    if (ZNCValue_Fetch(err.get(), KelTcl_Lang, &value, entry->address, type, kFetchFlags)) {
        if (value) {
            Tcl_IncrRefCount(value);
            Tcl_DecrRefCount(value);
        }
        return failData(interp, *err.get());
    }
    if (value)
        Tcl_SetObjResult(interp, value);
    else
        Tcl_ResetResult(interp);
    return TCL_OK;
}

// A function datum for the method `selector` of an object or class.
int methodDatum(Tcl_Interp *interp, Tcl_Obj *receiverWord, Tcl_Obj *selectorWord) {
    id receiver = KelTcl_GetObjectFromObj(interp, receiverWord);
    if (receiver == ZNID_FAILED || !receiver) {
        KelTcl_SetResultf(interp, "expected function type, but got \"%.50s\"",
                          Tcl_GetString(receiverWord));
        return TCL_ERROR;
    }
    SEL selector = nullptr;
    if (KelTcl_GetSelectorFromObj(interp, selectorWord, &selector) != TCL_OK)
        return TCL_ERROR;
    if (!selector) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("NULL selector", -1));
        return TCL_ERROR;
    }
    ZNMethodDesc buffer;
    Class cls = Nil;
    int index = 0;
    ZNDStrHolder err;
    ZNMethodDesc *desc =
        ZNSend_FindMethod(receiver, &cls, selector, &index, &buffer, nullptr, err.get());
    if (!desc)
        return failData(interp, *err.get());
    if (!desc->imp || desc->synthesized) {
        Tcl_SetObjResult(interp,
                         Tcl_NewStringObj("cannot resolve method implementation address", -1));
        return TCL_ERROR;
    }
    ZNDStrHolder prototype;
    if (ZNSig_Prototype(object_getClass(receiver), (Method)desc, prototype.get()))
        return failData(interp, *prototype.get());
    Tcl_Obj *value = KelTcl_NewDatumObj(prototype.c_str(), (void *)desc->imp);
    if (!value) {
        KelTcl_SetResultf(interp, "bad datum \"%.50s\" at \"%.50s\"", prototype.c_str(),
                          Tcl_GetString(selectorWord));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

// fun and ptr: kind 1 makes function data, kind 2 pointers.
int makeDatum(int kind, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongDataArgs(interp, objv, "name | type address");
    if (objc == 2) {
        ZNCFunEntry *entry = resolvedEntry(interp, objv[1]);
        if (!entry)
            return TCL_ERROR;
        if (kind == ZNCFUN_FUNCTION && entry->kind != ZNCFUN_FUNCTION) {
            KelTcl_SetResultf(interp, "expected function, but got \"%.50s\"",
                              Tcl_GetString(objv[1]));
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, Tcl_DuplicateObj(objv[1]));
        return TCL_OK;
    }
    std::string type = typeOfWord(interp, objv[1]);
    bool isType = !type.empty();
    if (kind == ZNCFUN_GLOBAL) {
        if (!isType)
            return TCL_ERROR;
        type.insert(0, "^");
    } else if (isType && elementType(type.c_str())[0] == '^' &&
               elementType(type.c_str())[1] == '<') {
        // A function pointer type: the function's own type.
        type = elementType(type.c_str()) + 1;
    } else if (!isType || *elementType(type.c_str()) != '<') {
        Tcl_ResetResult(interp);
        return methodDatum(interp, objv[1], objv[2]);
    }
    Tcl_Obj *value = nullptr;
    ZNCFunEntry *source = nullptr;
    Tcl_WideInt address = 0;
    if (const char *symbol = KelTcl_CFunNameOfWord(objv[2], 1)) {
        value = KelTcl_NewCFunObj(type.c_str(), symbol);
    } else if (Tcl_GetWideIntFromObj(nullptr, objv[2], &address) == TCL_OK) {
        value = KelTcl_NewDatumObj(type.c_str(), (void *)(uintptr_t)address);
    } else if ((source = resolvedEntry(interp, objv[2])) != nullptr) {
        value = KelTcl_NewDatumObj(type.c_str(), source->address);
        if (value)
            KelTcl_ShareDatumOwner(value, source);
    } else {
        KelTcl_SetResultf(interp, "expected address value, but got \"%.50s\"",
                          Tcl_GetString(objv[2]));
        return TCL_ERROR;
    }
    if (!value) {
        KelTcl_SetResultf(interp, "bad datum \"%.50s\" at \"%.50s\"", Tcl_GetString(objv[1]),
                          Tcl_GetString(objv[2]));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

} // namespace

extern "C" int KelTcl_ReadTypeWord(Tcl_Interp *interp, Tcl_Obj *word, ZNDStr *encoding) {
    const char *type = nullptr;
    if (KelTcl_GetTypeFromObj(interp, word, &type) != TCL_OK) {
        // A type encoding stands for itself, "?" (a type not known) too.
        const char *text = Tcl_GetString(word);
        const char *end = strcmp(text, "?") == 0          ? text + 1
                          : *text && ZNType_IsValid(text) ? ZNType_Skip(text)
                                                          : nullptr;
        if (!end || *end)
            return TCL_ERROR;
        Tcl_ResetResult(interp);
        type = text;
    }
    ZNDStr_Append(encoding, type, -1);
    return TCL_OK;
}

extern "C" int KelTcl_FunObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return makeDatum(ZNCFUN_FUNCTION, interp, objc, objv);
}

extern "C" int KelTcl_PtrObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return makeDatum(ZNCFUN_GLOBAL, interp, objc, objv);
}

extern "C" int KelTcl_MallocObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongDataArgs(interp, objv, "type ?cnt?");
    std::string type = typeOfWord(interp, objv[1]);
    if (type.empty())
        return TCL_ERROR;
    Tcl_WideInt count = 1;
    if (objc == 3 && !readCount(interp, objv[2], &count))
        return TCL_ERROR;
    const char *element = elementType(type.c_str());
    long size = elementSize(element);
    if (size < 0 || (*element == 'v' && objc == 2)) {
        KelTcl_SetResultf(interp, "cannot malloc; type size \"%s\" is not known", type.c_str());
        return TCL_ERROR;
    }
    ZNDStrHolder err;
    void *block = ZNCData_Allocate((size_t)size, (size_t)count, err.get());
    if (!block)
        return failData(interp, *err.get());
    Tcl_SetObjResult(interp, pointerTo(type.c_str(), block));
    return TCL_OK;
}

extern "C" int KelTcl_ReallocObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongDataArgs(interp, objv, "ptr ?cnt?");
    ZNCFunEntry *entry = nullptr;
    if (KelTcl_GetCFunFromObjGlobal(nullptr, objv[1], &entry) != TCL_OK || !entry) {
        KelTcl_SetResultf(interp, "expected pointer but got \"%.50s\"", Tcl_GetString(objv[1]));
        return TCL_ERROR;
    }
    if (!(entry = memoryEntry(interp, objv[1], "realloc", true)))
        return TCL_ERROR;
    if (entry->address) {
        if (const char *problem = ZNAddr_Check(entry->typeText, entry->address)) {
            KelTcl_SetResultf(interp, "cannot realloc: %s", problem);
            return TCL_ERROR;
        }
    }
    Tcl_WideInt count = 1;
    if (objc == 3 && !readCount(interp, objv[2], &count))
        return TCL_ERROR;
    long size = elementSize(entry->typeText);
    if (size < 0) {
        KelTcl_SetResultf(interp, "cannot realloc; type size \"%s\" is not known", entry->typeText);
        return TCL_ERROR;
    }
    ZNDStrHolder err;
    void *block = ZNCData_Reallocate(entry->address, (size_t)size, (size_t)count, err.get());
    if (!block) {
        KelTcl_SetResultf(interp, "cannot realloc: %s", err.c_str());
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, pointerTo(entry->typeText, block));
    return TCL_OK;
}

extern "C" int KelTcl_FreeObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongDataArgs(interp, objv, "ptr");
    ZNCFunEntry *entry = memoryEntry(interp, objv[1], "free", true);
    if (!entry)
        return TCL_ERROR;
    const char *problem = ZNAddr_Check(entry->typeText, entry->address);
    // The characters of an "&word" datum belong to the value.
    if (!problem && KelTcl_DatumOwnsAddress(objv[1]))
        problem = "not an allocated block";
    ZNDStrHolder err;
    if (!problem && ZNCData_Release(entry->address, err.get()))
        problem = err.c_str();
    if (problem) {
        KelTcl_SetResultf(interp, "cannot free: %s", problem);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, pointerTo(entry->typeText, nullptr));
    return TCL_OK;
}

extern "C" int KelTcl_OffsetObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 3)
        return wrongDataArgs(interp, objv, "ptr offset");
    ZNCFunEntry *entry = memoryEntry(interp, objv[1], "offset", false);
    if (!entry)
        return TCL_ERROR;
    Tcl_WideInt offset = 0;
    if (Tcl_GetWideIntFromObj(interp, objv[2], &offset) != TCL_OK)
        return TCL_ERROR;
    long size = elementSize(entry->typeText);
    if (size < 0) {
        KelTcl_SetResultf(interp, "type size \"%s\" is not known", entry->typeText);
        return TCL_ERROR;
    }
    if (!entry->address) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("offset from NULL", -1));
        return TCL_ERROR;
    }
    uintptr_t moved = (uintptr_t)entry->address + (uintptr_t)offset * (uintptr_t)size;
    Tcl_Obj *value = pointerTo(entry->typeText, (void *)moved);
    KelTcl_ShareDatumOwner(value, entry);
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

extern "C" int KelTcl_NullObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 1)
        return wrongDataArgs(interp, objv, "");
    Tcl_SetObjResult(interp, KelTcl_InitNullDatum());
    return TCL_OK;
}

extern "C" int KelTcl_ThenullpObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongDataArgs(interp, objv, "ptr");
    bool same = KelTcl_NullDatum && objv[1] == KelTcl_NullDatum;
    if (same)
        KelTcl_InitNullDatum();
    Tcl_SetObjResult(interp, Tcl_NewIntObj(same ? 1 : 0));
    return TCL_OK;
}

extern "C" int KelTcl_FetchObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongDataArgs(interp, objv, "ptr ?idx?");
    Access access;
    if (!prepareAccess(interp, objv, objc == 3 ? objv[2] : nullptr, false, &access))
        return TCL_ERROR;
    Tcl_Obj *value = nullptr;
    ZNDStrHolder err;
    if (ZNCValue_FetchPath(err.get(), KelTcl_Lang, &value, access.entry->address,
                           access.entry->typeText, kFetchFlags, access.path.data())) {
        if (value) {
            Tcl_IncrRefCount(value);
            Tcl_DecrRefCount(value);
        }
        return failData(interp, *err.get());
    }
    if (value)
        Tcl_SetObjResult(interp, value);
    else
        Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_StoreObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3 && objc != 4)
        return wrongDataArgs(interp, objv, "ptr ?idx? value");
    Access access;
    if (!prepareAccess(interp, objv, objc == 4 ? objv[2] : nullptr, true, &access))
        return TCL_ERROR;
    ZNDStrHolder err;
    if (ZNCValue_StorePath(err.get(), KelTcl_Lang, objv[objc - 1], access.entry->address,
                           access.entry->typeText, kStoreFlags, access.path.data()))
        return failData(interp, *err.get());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_CallObjCmd(ClientData data, Tcl_Interp *interp, int objc,
                                 Tcl_Obj *const objv[]) {
    if (objc < 2)
        return wrongDataArgs(interp, objv, "fun args...");
    return KelTcl_DunderCallObjCmd(data, interp, objc - 1, objv + 1);
}

extern "C" int KelTcl_DunderCallObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                       Tcl_Obj *const objv[]) {
    if (objc < 1)
        return wrongDataArgs(interp, objv, "args...");
    ZNCFunEntry *entry = resolvedEntry(interp, objv[0]);
    if (!entry)
        return TCL_ERROR;
    switch (entry->kind) {
    case ZNCFUN_FUNCTION: return callFunction(interp, entry, objc, objv);
    case ZNCFUN_GLOBAL:
    case ZNCFUN_CONSTANT: return readValue(interp, entry, objc);
    default: Tcl_SetObjResult(interp, Tcl_NewStringObj("illegal datum", -1)); return TCL_ERROR;
    }
}

extern "C" int KelTcl_TypeofObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongDataArgs(interp, objv, "datum");
    ZNCFunEntry *entry = resolvedEntry(interp, objv[1]);
    if (!entry)
        return TCL_ERROR;
    ZNDStrHolder text;
    if (!entry->typeText || ZNType_ToCText(KelTcl_Lang, entry->typeText, text.get())) {
        KelTcl_SetResultf(interp, "illegal encoded datum type \"%.50s\"",
                          entry->typeText ? entry->typeText : "");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), text.length()));
    return TCL_OK;
}

extern "C" int KelTcl_AddrofObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongDataArgs(interp, objv, "datum");
    ZNCFunEntry *entry = resolvedEntry(interp, objv[1]);
    if (!entry)
        return TCL_ERROR;
    KelTcl_SetResultf(interp, "0x%lx", (unsigned long)(uintptr_t)entry->address);
    return TCL_OK;
}
