// The method command (also `+` and `-`): a method with an Objective-C
// prototype and a Tcl body, inside a definition body.
#include "define/KelTclMethodsPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "dispatch/KelTclDispatch.h"

#include <objc/runtime.h>

#include <cstring>
#include <string>

#include <KelCore/ZNCategory.h>
#include <KelCore/ZNParse.h>

extern "C" int KelTcl_MethodObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    ZNCategoryRecord *definition = KelTcl_CurrentDefinition(interp);
    if (!definition) {
        Tcl_SetObjResult(interp,
                         Tcl_NewStringObj("method command invoked outside definition body", -1));
        return TCL_ERROR;
    }
    // `+` and `-` are the first word of their prototype; `method` is dropped.
    const char *command = Tcl_GetString(objv[0]);
    if (const char *tail = strrchr(command, ':'))
        command = tail + 1;
    int first = (command[0] == '+' || command[0] == '-') && !command[1] ? 0 : 1;
    Class cls = definition->cls;
    // A bare kind word is no prototype.
    int kindOnly = first == 0 && objc - first == (cls ? 2 : 1);
    if (objc - first < 2 || kindOnly) {
        Tcl_WrongNumArgs(interp, 0, nullptr, cls ? "method prototype body" : "method prototype");
        return TCL_ERROR;
    }
    int last = cls ? objc - 1 : objc;
    std::string prototype;
    for (int k = first; k < last; k++) {
        prototype += Tcl_GetString(objv[k]);
        prototype += ' ';
    }
    ZNDStrHolder kindAndSelector, signature, names, err;
    if (ZNParse_MethodDecl(KelTcl_Lang, prototype.c_str(), kindAndSelector.get(), signature.get(),
                           names.get(), 0, err.get())) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err.get()), -1));
        return TCL_ERROR;
    }
    const char *text = ZNDStr_String(kindAndSelector.get());
    int isClassMethod = text[0] == '+';
    SEL selector = sel_registerName(text + 1);
    KelTclMethodProc *handle = nullptr;
    if (cls) {
        Class target = isClassMethod ? object_getClass((id)cls) : cls;
        void *saved = ZNLang_SetCurrent(KelTcl_Lang, interp);
        handle = KelTcl_CompileMethodBody(target, selector, ZNDStr_String(names.get()),
                                          objv[objc - 1], err.get());
        ZNLang_SetCurrent(KelTcl_Lang, saved);
        if (!handle) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err.get()), -1));
            return TCL_ERROR;
        }
    }
    // Signatures live for the process.
    const char *types = ZNSig_FromPrototype(ZNDStr_String(signature.get()), nullptr);
    if (!types)
        types = strdup(ZNDStr_String(signature.get()));
    if (ZNCategory_AddMethod(definition, selector, types, handle, ZNDStr_String(names.get()),
                             nullptr, isClassMethod, err.get())) {
        KelTcl_DeleteMethodProc(handle);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err.get()), -1));
        return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
