// The unknown-command handler: a first word that names an object sends it
// a message, a function datum is called; everything else goes on to the
// handler that was installed before (Tcl's ::unknown by default).  A
// namespace's own handler, set before or after the bridge came, is chained
// the same way.
#include "objects/KelTclValuesPrivate.h"
#include "cdata/KelTclCData.h"
#include "send/KelTclSend.h"

#include <cstring>
#include <vector>

namespace {

constexpr const char *kHandlerName = "::keltcl::__unknown";
// Namespaces without a handler of their own fall back to ::unknown: the
// bridge takes that name too and keeps Tcl's own procedure under this one.
// A renamed procedure runs in its new namespace, so this one holds nothing
// else: in ::keltcl the procedure's `info` would be the bridge's.
constexpr const char *kTclUnknownNamespace = "::keltcl::tcl";
constexpr const char *kTclUnknownName = "::keltcl::tcl::unknown";
// A namespace's own handler H is kept as {kChainName H}; `namespace unknown`
// shows and takes H itself.
constexpr const char *kChainName = "::keltcl::__chain_unknown";
constexpr const char *kNamespaceUnknownName = "::tcl::namespace::unknown";

struct HandlerData {
    Tcl_Obj *previous; // the earlier handler's words, or null for ::unknown
    bool isUnknown;    // installed as ::unknown itself: never falls back to it
};

void deleteHandler(ClientData data) {
    HandlerData *h = static_cast<HandlerData *>(data);
    if (h->previous)
        Tcl_DecrRefCount(h->previous);
    delete h;
}

bool firstWordIs(Tcl_Obj *handler, const char *name) {
    Tcl_Obj *first = nullptr;
    return handler && Tcl_ListObjIndex(nullptr, handler, 0, &first) == TCL_OK && first &&
           strcmp(Tcl_GetString(first), name) == 0;
}

bool isOurHandler(Tcl_Obj *handler) {
    return firstWordIs(handler, kHandlerName) || firstWordIs(handler, kChainName);
}

int runCommand(Tcl_Interp *interp, Tcl_Command command, int objc, Tcl_Obj *const objv[]) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfoFromToken(command, &info) || !info.objProc)
        return -1;
    return info.objProc(info.objClientData, interp, objc, objv);
}

// Runs the words of an unknown command whose first word is an object or a
// function datum; false for any other word.
bool runObjectWord(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int *rc) {
    if (objc < 1)
        return false;
    // Objects take the message path without a command lookup.
    if (KelTcl_Twin(objv[0])) {
        // Found at once from now on.
        KelTclObjCommand_Make(interp, objv[0]);
        *rc = KelTcl_MsgSendObjCmd(nullptr, interp, objc, objv);
        return true;
    }
    if (Tcl_Command command = KelTcl_UnknownCommandHook(interp, objv[0])) {
        int result = runCommand(interp, command, objc, objv);
        if (result >= 0) {
            *rc = result;
            return true;
        }
    }
    return false;
}

// Runs the words through a handler's words.
int runHandler(Tcl_Interp *interp, Tcl_Obj *handler, int objc, Tcl_Obj *const objv[]) {
    int n = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, handler, &n, &elements) != TCL_OK)
        return TCL_ERROR;
    std::vector<Tcl_Obj *> words(elements, elements + n);
    words.insert(words.end(), objv, objv + objc);
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(interp, (int)words.size(), words.data(), 0);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    return rc;
}

// The handler a namespace's own handler H becomes: {kChainName H}.
Tcl_Obj *chained(Tcl_Obj *handler) {
    Tcl_Obj *words[2] = {Tcl_NewStringObj(kChainName, -1), handler};
    return Tcl_NewListObj(2, words);
}

// kChainName previous word ...: the object words, else the previous handler.
int chainObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "handler ?word ...?");
        return TCL_ERROR;
    }
    int rc = TCL_OK;
    if (runObjectWord(interp, objc - 2, objv + 2, &rc))
        return rc;
    return runHandler(interp, objv[1], objc - 2, objv + 2);
}

// `namespace unknown ?handler?`: a handler of the script's is chained
// behind the object words and shown as the script gave it.
int namespaceUnknownObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?script?");
        return TCL_ERROR;
    }
    Tcl_Namespace *current = Tcl_GetCurrentNamespace(interp);
    if (objc == 2) {
        int length = 0;
        if (Tcl_ListObjLength(interp, objv[1], &length) != TCL_OK)
            return TCL_ERROR;
        Tcl_Obj *handler = length && !isOurHandler(objv[1]) ? chained(objv[1]) : objv[1];
        Tcl_IncrRefCount(handler);
        int rc = Tcl_SetNamespaceUnknownHandler(interp, current, handler);
        Tcl_DecrRefCount(handler);
        if (rc != TCL_OK)
            return TCL_ERROR;
        Tcl_SetObjResult(interp, objv[1]);
        return TCL_OK;
    }
    Tcl_Obj *handler = Tcl_GetNamespaceUnknownHandler(interp, current);
    Tcl_Obj *shown = nullptr;
    if (firstWordIs(handler, kChainName))
        Tcl_ListObjIndex(nullptr, handler, 1, &shown);
    if (shown || (shown = handler))
        Tcl_SetObjResult(interp, shown);
    return TCL_OK;
}

// Chains the handlers that namespaces had before the bridge came.
void chainExistingHandlers(Tcl_Interp *interp, Tcl_Obj *parent) {
    Tcl_Obj *words[2] = {Tcl_NewStringObj("::namespace", -1), Tcl_NewStringObj("children", -1)};
    Tcl_Obj *call[3] = {words[0], words[1], parent};
    for (Tcl_Obj *w : call)
        Tcl_IncrRefCount(w);
    Tcl_Obj *children = nullptr;
    if (Tcl_EvalObjv(interp, 3, call, TCL_EVAL_GLOBAL) == TCL_OK) {
        children = Tcl_GetObjResult(interp);
        Tcl_IncrRefCount(children);
    }
    for (Tcl_Obj *w : call)
        Tcl_DecrRefCount(w);
    Tcl_ResetResult(interp);
    int count = 0;
    Tcl_Obj **names = nullptr;
    if (children && Tcl_ListObjGetElements(nullptr, children, &count, &names) == TCL_OK) {
        for (int k = 0; k < count; k++) {
            Tcl_Namespace *ns =
                Tcl_FindNamespace(interp, Tcl_GetString(names[k]), nullptr, TCL_GLOBAL_ONLY);
            Tcl_Obj *handler = ns ? Tcl_GetNamespaceUnknownHandler(interp, ns) : nullptr;
            if (handler && !isOurHandler(handler)) {
                Tcl_Obj *replacement = chained(handler);
                Tcl_IncrRefCount(replacement);
                Tcl_SetNamespaceUnknownHandler(interp, ns, replacement);
                Tcl_DecrRefCount(replacement);
            }
            chainExistingHandlers(interp, names[k]);
        }
    }
    if (children)
        Tcl_DecrRefCount(children);
}

// Takes over `namespace unknown` and the namespaces' own handlers.
int installNamespaceHandlers(Tcl_Interp *interp) {
    Tcl_CmdInfo info;
    if (Tcl_GetCommandInfo(interp, kNamespaceUnknownName, &info) &&
        info.objProc == namespaceUnknownObjCmd)
        return TCL_OK;
    if (!Tcl_CreateObjCommand(interp, kChainName, chainObjCmd, nullptr, nullptr) ||
        !Tcl_CreateObjCommand(interp, kNamespaceUnknownName, namespaceUnknownObjCmd, nullptr,
                              nullptr))
        return TCL_ERROR;
    Tcl_Obj *global = Tcl_NewStringObj("::", -1);
    Tcl_IncrRefCount(global);
    chainExistingHandlers(interp, global);
    Tcl_DecrRefCount(global);
    return TCL_OK;
}

} // namespace

extern "C" Tcl_Command KelTcl_UnknownCommandHook(Tcl_Interp *interp, Tcl_Obj *word) {
    if (KelTcl_Twin(word))
        return Tcl_FindCommand(interp, "::keltcl::msg_send", nullptr, 0);
    // A datum word, or a registry name found before (its entry stays).
    if (word->typePtr == &KelTclCFunType &&
        (KelTcl_DatumOf(word) || word->internalRep.twoPtrValue.ptr1))
        return Tcl_FindCommand(interp, "::keltcl::__call__", nullptr, 0);
    id object = KelTcl_GetObjectFromObj(interp, word);
    Tcl_ResetResult(interp);
    if (object != ZNID_FAILED)
        return Tcl_FindCommand(interp, "::keltcl::msg_send", nullptr, 0);
    // A C datum word, or a name the C-function registry knows.
    int rc = KelTcl_GetCFunFromObj(interp, word, nullptr);
    Tcl_ResetResult(interp);
    if (rc != TCL_OK)
        return nullptr;
    bool known = KelTcl_GetCFunEntry(interp, word) != nullptr;
    Tcl_ResetResult(interp);
    return known ? Tcl_FindCommand(interp, "::keltcl::__call__", nullptr, 0) : nullptr;
}

extern "C" int KelTcl_UnknownObjCmd(ClientData data, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    int rc = TCL_OK;
    if (runObjectWord(interp, objc - 1, objv + 1, &rc))
        return rc;
    HandlerData *h = static_cast<HandlerData *>(data);
    std::vector<Tcl_Obj *> words;
    if (h && h->previous) {
        int n = 0;
        Tcl_Obj **elements = nullptr;
        if (Tcl_ListObjGetElements(interp, h->previous, &n, &elements) != TCL_OK)
            return TCL_ERROR;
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
    for (int k = 1; k < objc; k++)
        words.push_back(objv[k]);
    rc = Tcl_EvalObjv(interp, (int)words.size(), words.data(), 0);
    if (fallback)
        Tcl_DecrRefCount(fallback);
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
            Tcl_SetObjResult(
                interp, Tcl_ObjPrintf("cannot take over ::unknown: %s exists", kTclUnknownName));
            return TCL_ERROR;
        }
        if (!Tcl_FindNamespace(interp, kTclUnknownNamespace, NULL, TCL_GLOBAL_ONLY) &&
            !Tcl_CreateNamespace(interp, kTclUnknownNamespace, NULL, NULL))
            return TCL_ERROR;
        Tcl_Obj *words[3] = {Tcl_NewStringObj("::rename", -1), Tcl_NewStringObj("::unknown", -1),
                             Tcl_NewStringObj(kTclUnknownName, -1)};
        for (Tcl_Obj *w : words)
            Tcl_IncrRefCount(w);
        int rc = Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
        for (Tcl_Obj *w : words)
            Tcl_DecrRefCount(w);
        if (rc != TCL_OK)
            return TCL_ERROR;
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
    if (!interp)
        return TCL_OK;
    if (installAsUnknown(interp) != TCL_OK)
        return TCL_ERROR;
    if (installNamespaceHandlers(interp) != TCL_OK)
        return TCL_ERROR;
    Tcl_Namespace *global = Tcl_GetGlobalNamespace(interp);
    Tcl_Obj *previous = Tcl_GetNamespaceUnknownHandler(interp, global);
    if (isOurHandler(previous))
        return TCL_OK;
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
