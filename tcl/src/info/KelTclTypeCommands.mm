// The type commands: C type text and encodings translated into each other,
// sizes and alignments.
#include <KelTcl/KelTclTypes.h>
#include "objects/KelTclValuesPrivate.h"

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNUnparse.h>

#include <cstdio>
#include <string>

namespace {

int typeUsage(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *arguments) {
    Tcl_WrongNumArgs(interp, 1, objv, arguments);
    return TCL_ERROR;
}

int illegalEncoding(Tcl_Interp *interp, const char *encoding, const char *why) {
    std::string message = std::string("illegal encoded type \"") + encoding + "\"";
    if (why)
        message += std::string(": ") + why;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message.c_str(), -1));
    return TCL_ERROR;
}

int tdecodeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return typeUsage(interp, objv, "encoding");
    const char *encoding = Tcl_GetString(objv[1]);
    Tcl_Obj *value = KelTcl_NewTypeObj(encoding, nullptr);
    if (!value)
        return illegalEncoding(interp, encoding, nullptr);
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

int tencodeCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return typeUsage(interp, objv, "type");
    // The text as written, whatever the word was used as before: a pointer
    // to char is ^c (STR names the string type *), as tdecode reads them.
    ZNDStrHolder parsed;
    if (!ZNParse_ParamsAsWritten(KelTcl_Lang, Tcl_GetString(objv[1]), parsed.get())) {
        // One whole valid type, as a type value would hold.
        if (Tcl_Obj *type = KelTcl_NewTypeObj(parsed.c_str(), nullptr)) {
            Tcl_IncrRefCount(type);
            Tcl_DecrRefCount(type);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(parsed.c_str(), parsed.length()));
            return TCL_OK;
        }
    }
    // Text that is no declaration, such as the word tdecode made of "?".
    const char *encoding = nullptr;
    if (KelTcl_GetTypeFromObj(interp, objv[1], &encoding) != TCL_OK)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(encoding, -1));
    return TCL_OK;
}

int texpandCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return typeUsage(interp, objv, "type");
    const char *encoding = nullptr;
    if (KelTcl_GetTypeFromObj(interp, objv[1], &encoding) != TCL_OK)
        return TCL_ERROR;
    std::string copy = encoding; // the word may shimmer below
    ZNDStrHolder text;
    if (ZNUnparse_Type(KelTcl_Lang, copy.c_str(), &text, ZNUNPARSE_EXPAND | ZNUNPARSE_PRETTY))
        return illegalEncoding(interp, copy.c_str(), text.c_str());
    Tcl_Obj *value = KelTcl_NewTypeObj(copy.c_str(), text.c_str());
    if (!value)
        return illegalEncoding(interp, copy.c_str(), "not one type");
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

// which: 0 size, 1 alignment; `raw` reads the word as an encoding.
int measure(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int which, bool raw) {
    if (objc != 2)
        return typeUsage(interp, objv, raw ? "encoding" : "type");
    const char *encoding = nullptr;
    if (raw)
        encoding = Tcl_GetString(objv[1]);
    else if (KelTcl_GetTypeFromObj(interp, objv[1], &encoding) != TCL_OK)
        return TCL_ERROR;
    long n = which == 0 ? ZNType_Size(encoding) : ZNType_Alignment(encoding);
    char text[32];
    snprintf(text, sizeof text, "%ld", n);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

int sizeofCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return measure(interp, objc, objv, 0, false);
}
int alignofCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return measure(interp, objc, objv, 1, false);
}
int xsizeofCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return measure(interp, objc, objv, 0, true);
}
int xalignofCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return measure(interp, objc, objv, 1, true);
}

} // namespace

extern "C" const KelTclCommand KelTcl_TypeCommands[] = {
    {"tdecode", tdecodeCmd, 1},   {"tencode", tencodeCmd, 1}, {"texpand", texpandCmd, 1},
    {"sizeof", sizeofCmd, 1},     {"alignof", alignofCmd, 1}, {"xsizeof", xsizeofCmd, 1},
    {"xalignof", xalignofCmd, 1}, {nullptr, nullptr, 0},
};

extern "C" int KelTcl_InitTypeCommands(Tcl_Interp *interp) {
    if (!interp)
        return TCL_OK;
    Tcl_Namespace *keltcl = Tcl_FindNamespace(interp, "::keltcl", nullptr, TCL_GLOBAL_ONLY);
    if (!keltcl)
        return TCL_ERROR;
    char full[64];
    for (const KelTclCommand *row = KelTcl_TypeCommands; row->name; row++) {
        snprintf(full, sizeof full, "%s::%s", "::keltcl", row->name);
        Tcl_CreateObjCommand(interp, full, row->proc, nullptr, nullptr);
        if ((unsigned char)row->exported && Tcl_Export(interp, keltcl, row->name, 0) != TCL_OK)
            return TCL_ERROR;
    }
    return TCL_OK;
}
