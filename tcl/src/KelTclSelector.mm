// Selector values ("KelTclSelector"): a word's meaning as a selector is
// cached so that repeated sends do not parse or look it up again.
//
// Internal representation: ptr is the selector (null until registered),
// value 1 for the null selector ("", "0", "0x0", "NULL").
#include "KelTclValuesPrivate.h"

#include <objc/runtime.h>

#include <cstring>

#include <KelCore/ZNMethod.h>

static void freeSel(Tcl_Obj *value) { value->typePtr = nullptr; }

static void dupSel(Tcl_Obj *source, Tcl_Obj *copy) {
    copy->internalRep.ptrAndLongRep = source->internalRep.ptrAndLongRep;
    copy->typePtr = &KelTclSelectorType;
}

static void updateSel(Tcl_Obj *value) {
    SEL sel = (SEL)value->internalRep.ptrAndLongRep.ptr;
    const char *name = sel ? sel_getName(sel) : "";
    size_t n = strlen(name);
    value->bytes = (char *)ckalloc((unsigned)n + 1);
    memcpy(value->bytes, name, n + 1);
    value->length = (int)n;
}

static bool isNullSelectorWord(const char *text) {
    return !*text || strcmp(text, "0") == 0 || strcmp(text, "0x0") == 0 || strcmp(text, "NULL") == 0;
}

static int setSelFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    if (value->typePtr == &KelTclSelectorType) return TCL_OK;
    const char *text = Tcl_GetString(value);
    bool null = isNullSelectorWord(text);
    if (!null && ZNSel_CheckName(text) < 0) {
        if (interp)
            KelTcl_SetResultf(interp, "expected selector but got \"%.50s\"", text);
        return TCL_ERROR;
    }
    if (value->typePtr && value->typePtr->freeIntRepProc) value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclSelectorType;
    value->internalRep.ptrAndLongRep.ptr = nullptr;
    value->internalRep.ptrAndLongRep.value = null ? 1 : 0;
    return TCL_OK;
}

extern "C" const Tcl_ObjType KelTclSelectorType = {"KelTclSelector", freeSel, dupSel, updateSel,
                                                   setSelFromAny};

extern "C" int KelTcl_GetSelectorFromObj(Tcl_Interp *interp, Tcl_Obj *value, SEL *outSelector) {
    if (!value || setSelFromAny(interp, value) != TCL_OK) return TCL_ERROR;
    SEL sel = (SEL)value->internalRep.ptrAndLongRep.ptr;
    if (!sel && !value->internalRep.ptrAndLongRep.value) {
        // sel_registerName keeps its own copy of the name.
        sel = sel_registerName(Tcl_GetString(value));
        value->internalRep.ptrAndLongRep.ptr = (void *)sel;
    }
    if (outSelector) *outSelector = sel;
    return TCL_OK;
}

extern "C" int KelTcl_GetSelectorNameFromObj(Tcl_Interp *interp, Tcl_Obj *value,
                                            const char **outName) {
    if (!value || setSelFromAny(interp, value) != TCL_OK) return TCL_ERROR;
    SEL sel = (SEL)value->internalRep.ptrAndLongRep.ptr;
    const char *name = nullptr;
    if (sel)
        name = sel_getName(sel);
    else if (!value->internalRep.ptrAndLongRep.value)
        name = Tcl_GetString(value);
    if (outName) *outName = name;
    return TCL_OK;
}

extern "C" Tcl_Obj *KelTcl_NewSelectorObj(const char *name) {
    if (!name || ZNSel_CheckName(name) < 0) return nullptr;
    Tcl_Obj *value = Tcl_NewStringObj(name, -1);
    setSelFromAny(nullptr, value);
    return value;
}

extern "C" Tcl_Obj *KelTcl_NewSelectorObjForSel(SEL selector) {
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclSelectorType;
    value->internalRep.ptrAndLongRep.ptr = (void *)selector;
    value->internalRep.ptrAndLongRep.value = selector ? 0 : 1;
    return value;
}
