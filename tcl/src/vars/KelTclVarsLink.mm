// Tcl global variables linked to C data through variable traces (Tcl's own
// links know only a few C types).
#import <Foundation/Foundation.h>

#include "vars/KelTclVars.h"
#include "interp/KelTclThreads.h"
#include "interp/KelTclPrivate.h"
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <KelTcl/KelTclValues.h>

#include <cstdlib>
#include <cstring>

unsigned char KelTcl_LinkNoInitialRead = 1;

// One link.  `global` names a registered C global until it is resolved;
// `type` stays null until then.
typedef struct KelTcl_LinkedVar {
    Tcl_Interp *interp;
    char *name;
    void *address;
    char *global;
    char *type;
    long reserved;
} KelTcl_LinkedVar;

static char *KelTcl_LinkedVarTrace(ClientData, Tcl_Interp *, const char *, const char *, int);

namespace {

const int kLinkFlags = TCL_GLOBAL_ONLY | TCL_TRACE_READS | TCL_TRACE_WRITES | TCL_TRACE_UNSETS;

// The text of a caught exception (any object can be raised).
const char *LinkReasonOf(id failure) {
    const char *text = [failure isKindOfClass:[NSException class]]
                           ? [[(NSException *)failure reason] UTF8String]
                           : [[failure description] UTF8String];
    return text ? text : "error";
}

// The traces' message text, the calling thread's.
ZNDStr *LinkError(void) { return &KelTcl_Thread()->linkError; }

void FreeLink(KelTcl_LinkedVar *link) {
    free(link->name);
    free(link->type);
    free(link->global);
    free(link);
}

// Resolves a registered global on first use: 0, or 1 with the message.
int ResolveLink(KelTcl_LinkedVar *link, ZNDStr *err) {
    if (link->type)
        return 0;
    ZNCFunEntry *entry = ZNCFun_Lookup(link->global, 0, err);
    if (!entry) {
        ZNAssertFailed(__FILE__, __LINE__);
        return 1;
    }
    if (ZNCFun_ParseType(entry, err) || ZNCFun_Resolve(entry, err))
        return 1;
    ZNAssert(entry->address && entry->parsedType);
    if (!entry->parsedType) {
        ZNDStr_Append(err, "internal error: unknown linked var type", -1);
        return 1;
    }
    if (!entry->address) {
        ZNDStr_Append(err, "internal error: linked var has no address", -1);
        return 1;
    }
    link->address = entry->address;
    link->type = strdup(entry->parsedType);
    return 0;
}

// Copies the C value into the Tcl variable: 0, or 1 with the message.
int ReadIntoVariable(KelTcl_LinkedVar *link, ZNDStr *err) {
    if (ResolveLink(link, err))
        return 1;
    Tcl_Obj *value = nullptr;
    int rc = 1;
    id failure = ZNGuard(
        [&] { rc = ZNCValue_Fetch(err, KelTcl_Lang, &value, link->address, link->type, 0); });
    if (failure) {
        ZNDStr_Append(err, LinkReasonOf(failure), -1);
        return 1;
    }
    if (rc)
        return 1;
    if (!value)
        value = Tcl_NewObj();
    Tcl_IncrRefCount(value);
    Tcl_Obj *set = Tcl_SetVar2Ex(link->interp, link->name, nullptr, value, TCL_GLOBAL_ONLY);
    Tcl_DecrRefCount(value);
    if (!set) {
        ZNDStr_Append(err, "cannot read linked variable \"", -1);
        ZNDStr_Append(err, link->name, -1);
        ZNDStr_Append(err, "\"", 1);
        return 1;
    }
    return 0;
}

// Stores the Tcl variable's value into C: 0, or 1 with the message.
int WriteFromVariable(KelTcl_LinkedVar *link, ZNDStr *err) {
    if (ResolveLink(link, err))
        return 1;
    Tcl_Obj *value = Tcl_GetVar2Ex(link->interp, link->name, nullptr, TCL_GLOBAL_ONLY);
    if (!value) {
        ZNAssertFailed(__FILE__, __LINE__);
        ZNDStr_Append(err, "internal error: linked variable couldn't be read", -1);
        return 1;
    }
    int rc = 1;
    id failure = ZNGuard([&] {
        rc = ZNCValue_Store(err, KelTcl_Lang, value, link->address, link->type,
                            ZNCONV_OWNED | ZNCONV_CYCLIC_POOL);
    });
    if (failure) {
        ZNDStr_Append(err, LinkReasonOf(failure), -1);
        return 1;
    }
    return rc;
}

// Checks the name and sets the trace; the record is freed on failure.
int Install(Tcl_Interp *interp, KelTcl_LinkedVar *link) {
    ZNDStr *err = LinkError();
    ZNDStr_SetLength(err, 0);
    if (!KelTcl_LinkNoInitialRead && ReadIntoVariable(link, err)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err->string, err->length));
        FreeLink(link);
        return TCL_ERROR;
    }
    if (Tcl_TraceVar2(interp, link->name, nullptr, kLinkFlags, KelTcl_LinkedVarTrace, link) !=
        TCL_OK) {
        FreeLink(link);
        return TCL_ERROR;
    }
    return TCL_OK;
}

bool IsIdentifier(const char *text) {
    return text && *text && *ZNText_SkipIdentifier(text, 0) == '\0';
}

} // namespace

static char *KelTcl_LinkedVarTrace(ClientData data, Tcl_Interp *interp, const char *, const char *,
                                   int flags) {
    KelTcl_LinkedVar *link = static_cast<KelTcl_LinkedVar *>(data);
    ZNAssert(interp == link->interp);
    ZNDStr *err = LinkError();
    ZNDStr_SetLength(err, 0);
    if (flags & TCL_TRACE_UNSETS) {
        if (flags & TCL_INTERP_DESTROYED) {
            FreeLink(link);
        } else if (flags & TCL_TRACE_DESTROYED) {
            // The variable cannot be unset: it comes back, still linked.
            ReadIntoVariable(link, err);
            Tcl_TraceVar2(interp, link->name, nullptr, kLinkFlags, KelTcl_LinkedVarTrace, link);
        }
        return nullptr;
    }
    int failed =
        (flags & TCL_TRACE_READS) ? ReadIntoVariable(link, err) : WriteFromVariable(link, err);
    return failed ? err->string : nullptr;
}

extern "C" int KelTcl_LinkVar(Tcl_Interp *interp, const char *name, void *address,
                              const char *type) {
    if (!type || *type == '<' || !ZNType_IsValid(type)) {
        KelTcl_SetResultf(interp, "invalid type encoding \"%.50s\"", type ? type : "NULL");
        return TCL_ERROR;
    }
    if (!IsIdentifier(name)) {
        KelTcl_SetResultf(interp, "invalid variable name \"%.50s\"", name ? name : "NULL");
        return TCL_ERROR;
    }
    // Every access would dereference it.
    if (!address) {
        KelTcl_SetResultf(interp, "cannot link variable \"%.50s\" to a NULL address", name);
        return TCL_ERROR;
    }
    KelTcl_LinkedVar *link = static_cast<KelTcl_LinkedVar *>(calloc(1, sizeof *link));
    link->interp = interp;
    link->name = strdup(name);
    link->address = address;
    link->type = strdup(type);
    return Install(interp, link);
}

extern "C" int KelTcl_LinkGlobal(Tcl_Interp *interp, const char *name, ZNCFunEntry *entry) {
    if (!entry || entry->kind != ZNCFUN_GLOBAL || !entry->name) {
        ZNAssertFailed(__FILE__, __LINE__);
        KelTcl_SetResultf(interp, "cannot link variable \"%.50s\"", name ? name : "NULL");
        return TCL_ERROR;
    }
    if (!IsIdentifier(name)) {
        KelTcl_SetResultf(interp, "invalid variable name \"%.50s\"", name ? name : "NULL");
        return TCL_ERROR;
    }
    KelTcl_LinkedVar *link = static_cast<KelTcl_LinkedVar *>(calloc(1, sizeof *link));
    link->interp = interp;
    link->name = strdup(name);
    link->global = strdup(entry->name);
    return Install(interp, link);
}

extern "C" int KelTcl_IsLinkedVar(Tcl_Interp *interp, const char *name) {
    return name && Tcl_VarTraceInfo2(interp, name, nullptr, TCL_GLOBAL_ONLY, KelTcl_LinkedVarTrace,
                                     nullptr) != nullptr;
}

extern "C" void KelTcl_UnlinkVar(Tcl_Interp *interp, const char *name) {
    if (!name)
        return;
    ClientData data =
        Tcl_VarTraceInfo2(interp, name, nullptr, TCL_GLOBAL_ONLY, KelTcl_LinkedVarTrace, nullptr);
    if (!data)
        return;
    Tcl_UntraceVar2(interp, name, nullptr, kLinkFlags, KelTcl_LinkedVarTrace, data);
    FreeLink(static_cast<KelTcl_LinkedVar *>(data));
}
