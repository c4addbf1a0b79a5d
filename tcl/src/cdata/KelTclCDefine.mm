// Entering names into the C-function registry from Tcl: defun (a
// function), defvar and defglob (a global, linked to the Tcl variable of
// the same name) and defconst (a constant).
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "vars/KelTclVars.h"
#include "cdata/KelTclCData.h"

#include <cstdlib>
#include <cstring>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>

namespace {

int wrongDefineArgs(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *usage) {
    Tcl_WrongNumArgs(interp, 1, objv, usage);
    return TCL_ERROR;
}

// The name word of a definition: one identifier.
const char *identifierOf(Tcl_Interp *interp, Tcl_Obj *word) {
    const char *text = Tcl_GetString(word);
    const char *end = ZNText_SkipIdentifier(text, 0);
    if (end == text || *end) {
        KelTcl_SetResultf(interp, "bad identifier name \"%.50s\"", text);
        return nullptr;
    }
    return text;
}

int define(Tcl_Interp *interp, int kind, const char *name, const ZNCFunEntry *entry,
           void *address) {
    ZNDStrHolder err;
    if (!ZNCFun_Define(kind, name, entry->typeText, entry->symbol, address, err.get())) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
        return TCL_ERROR;
    }
    return TCL_OK;
}

} // namespace

extern "C" int KelTcl_DefunObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 3)
        return wrongDefineArgs(interp, objv, "name fun");
    const char *name = identifierOf(interp, objv[1]);
    if (!name)
        return TCL_ERROR;
    ZNCFunEntry *entry = nullptr;
    if (KelTcl_GetCFunFromObjGlobal(interp, objv[2], &entry) != TCL_OK)
        return TCL_ERROR;
    if (!entry || entry->kind != ZNCFUN_FUNCTION || !entry->typeText || entry->typeText[0] != '<') {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("not a function", -1));
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    if (entry->name && strcmp(entry->name, name) == 0)
        return TCL_OK;
    return define(interp, ZNCFUN_FUNCTION, name, entry, entry->address);
}

extern "C" int KelTcl_DefvarObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongDefineArgs(interp, objv, "name ?datum?");
    const char *name = identifierOf(interp, objv[1]);
    if (!name)
        return TCL_ERROR;
    ZNCFunEntry *entry = nullptr;
    if (KelTcl_GetCFunFromObjGlobal(interp, objv[objc - 1], &entry) != TCL_OK)
        return TCL_ERROR;
    if (!entry || entry->kind == ZNCFUN_FUNCTION) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("not a variable", -1));
        return TCL_ERROR;
    }
    if (!entry->name || strcmp(entry->name, name) != 0) {
        if (define(interp, ZNCFUN_GLOBAL, name, entry, entry->address) != TCL_OK)
            return TCL_ERROR;
    }
    ZNDStrHolder err;
    ZNCFunEntry *global = ZNCFun_Lookup(name, 0, err.get());
    if (!global) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
        return TCL_ERROR;
    }
    KelTcl_UnlinkVar(interp, name);
    Tcl_ResetResult(interp);
    return KelTcl_LinkGlobal(interp, name, global);
}

extern "C" int KelTcl_DefconstObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc != 4)
        return wrongDefineArgs(interp, objv, "name type value");
    const char *name = identifierOf(interp, objv[1]);
    if (!name)
        return TCL_ERROR;
    ZNDStrHolder type;
    if (KelTcl_ReadTypeWord(interp, objv[2], type.get()) != TCL_OK)
        return TCL_ERROR;
    const char *t = ZNType_SkipQualifiers(ZNType_SkipName(type.c_str()));
    long size = *t == '<' ? -1 : ZNType_Size(t);
    if (size < 1) {
        KelTcl_SetResultf(interp, "cannot define constant of type \"%s\"", type.c_str());
        return TCL_ERROR;
    }
    // The registry copies the value: this buffer is only the value's way in.
    void *buffer = calloc(1, (size_t)size);
    if (!buffer) {
        KelTcl_SetResultf(interp, "cannot define constant of type \"%s\"", type.c_str());
        return TCL_ERROR;
    }
    ZNDStrHolder err;
    int rc = TCL_OK;
    if (ZNCValue_Store(err.get(), KelTcl_Lang, objv[3], buffer, type.c_str(),
                       ZNCONV_CHECK | ZNCONV_CYCLIC_POOL | ZNCONV_OWNED)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
        rc = TCL_ERROR;
    } else if (!ZNCFun_Define(ZNCFUN_CONSTANT, name, type.c_str(), nullptr, buffer, err.get())) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
        rc = TCL_ERROR;
    } else {
        Tcl_ResetResult(interp);
    }
    free(buffer);
    return rc;
}
