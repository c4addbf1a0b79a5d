// The unknown-command handler: a first word that names an object sends it
// a message, a function datum is called; everything else goes on to the
// handler that was installed before (Tcl's ::unknown by default).
#include "KelTclValuesPrivate.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char *kHandlerName = "::keltcl::__unknown";
// Namespaces without a handler of their own fall back to ::unknown: the
// bridge takes that name too and keeps Tcl's own procedure under this one.
constexpr const char *kTclUnknownName = "::keltcl::__tcl_unknown";

struct HandlerData {
    Tcl_Obj *previous; // the earlier handler's words, or null for ::unknown
    bool isUnknown;    // installed as ::unknown itself: never falls back to it
};

void deleteHandler(ClientData data) {
    HandlerData *h = static_cast<HandlerData *>(data);
    if (h->previous) Tcl_DecrRefCount(h->previous);
    delete h;
}

bool isOurHandler(Tcl_Obj *handler) {
    Tcl_Obj *first = nullptr;
    return handler && Tcl_ListObjIndex(nullptr, handler, 0, &first) == TCL_OK && first &&
           strcmp(Tcl_GetString(first), kHandlerName) == 0;
}

int runCommand(Tcl_Interp *interp, Tcl_Command command, int objc, Tcl_Obj *const objv[]) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfoFromToken(command, &info) || !info.objProc) return -1;
    return info.objProc(info.objClientData, interp, objc, objv);
}

} // namespace

extern "C" Tcl_Command KelTcl_UnknownCommandHook(Tcl_Interp *interp, Tcl_Obj *word) {
    if (KelTcl_Twin(word)) return Tcl_FindCommand(interp, "::keltcl::msg_send", nullptr, 0);
    if (KelTcl_DatumOf(word)) {
        KelTclDatum *d = KelTcl_DatumOf(word);
        if (d->kind == 1) return Tcl_FindCommand(interp, "::keltcl::__call__", nullptr, 0);
        return nullptr;
    }
    id object = KelTcl_GetObjectFromObj(interp, word);
    Tcl_ResetResult(interp);
    if (object != ZNID_FAILED) return Tcl_FindCommand(interp, "::keltcl::msg_send", nullptr, 0);
    return nullptr;
}

extern "C" int KelTcl_UnknownObjCmd(ClientData data, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    if (objc >= 2) {
        Tcl_Obj *word = objv[1];
        // Objects take the message path without a command lookup.
        if (KelTcl_Twin(word)) return KelTcl_MsgSendObjCmd(nullptr, interp, objc - 1, objv + 1);
        if (Tcl_Command command = KelTcl_UnknownCommandHook(interp, word)) {
            int rc = runCommand(interp, command, objc - 1, objv + 1);
            if (rc >= 0) return rc;
        }
    }
    HandlerData *h = static_cast<HandlerData *>(data);
    std::vector<Tcl_Obj *> words;
    if (h && h->previous) {
        int n = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(interp, h->previous, &n, &elements) != TCL_OK) return TCL_ERROR;
        words.assign(elements, elements + n);
    }
    if (words.empty() && h && h->isUnknown) {
        Tcl_SetObjResult(interp, Tcl_ObjPrintf("invalid command name \"%s\"",
                                               objc >= 2 ? Tcl_GetString(objv[1]) : ""));
        return TCL_ERROR;
    }
    Tcl_Obj *fallback = nullptr;
    if (words.empty()) {
        fallback = Tcl_NewStringObj("::unknown", -1);
        Tcl_IncrRefCount(fallback);
        words.push_back(fallback);
    }
    for (int k = 1; k < objc; k++) words.push_back(objv[k]);
    int rc = Tcl_EvalObjv(interp, (int)words.size(), words.data(), 0);
    if (fallback) Tcl_DecrRefCount(fallback);
    return rc;
}

// Takes the name ::unknown, keeping Tcl's own procedure under another name,
// so that object words work as commands in every namespace.
static int installAsUnknown(Tcl_Interp *interp) {
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, "::unknown", &info) && info.objProc == KelTcl_UnknownObjCmd)
        return TCL_OK;
    bool keepOwn = false;
    if (Tcl_GetCommandInfo(interp, "::unknown", &info)) {
        if (Tcl_GetCommandInfo(interp, kTclUnknownName, &info)) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("cannot take over ::unknown: %s exists",
                                                   kTclUnknownName));
            return TCL_ERROR;
        }
        Tcl_Obj *words[3] = {Tcl_NewStringObj("::rename", -1), Tcl_NewStringObj("::unknown", -1),
                             Tcl_NewStringObj(kTclUnknownName, -1)};
        for (Tcl_Obj *w : words) Tcl_IncrRefCount(w);
        int rc = Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
        for (Tcl_Obj *w : words) Tcl_DecrRefCount(w);
        if (rc != TCL_OK) return TCL_ERROR;
        keepOwn = true;
    }
    HandlerData *h = new HandlerData{nullptr, true};
    if (keepOwn) {
        h->previous = Tcl_NewStringObj(kTclUnknownName, -1);
        Tcl_IncrRefCount(h->previous);
    }
    if (!Tcl_CreateObjCommand(interp, "::unknown", KelTcl_UnknownObjCmd, h, deleteHandler)) {
        deleteHandler(h);
        return TCL_ERROR;
    }
    return TCL_OK;
}

extern "C" int KelTcl_InstallUnknownHandler(Tcl_Interp *interp) {
    if (!interp) return TCL_OK;
    if (installAsUnknown(interp) != TCL_OK) return TCL_ERROR;
    Tcl_Namespace *global = Tcl_GetGlobalNamespace(interp);
    Tcl_Obj *previous = Tcl_GetNamespaceUnknownHandler(interp, global);
    if (isOurHandler(previous)) return TCL_OK;
    HandlerData *h = new HandlerData{nullptr, false};
    if (previous) {
        h->previous = Tcl_DuplicateObj(previous);
        Tcl_IncrRefCount(h->previous);
    }
    if (!Tcl_CreateObjCommand(interp, kHandlerName, KelTcl_UnknownObjCmd, h, deleteHandler)) {
        deleteHandler(h);
        return TCL_ERROR;
    }
    Tcl_Obj *handler = Tcl_NewStringObj(kHandlerName, -1);
    Tcl_IncrRefCount(handler);
    int rc = Tcl_SetNamespaceUnknownHandler(interp, global, handler);
    Tcl_DecrRefCount(handler);
    return rc;
}
