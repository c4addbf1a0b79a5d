// Selector values ("KelTclSelector"): a word's meaning as a selector is
// cached so that repeated sends do not parse or look it up again.
//
// Internal representation: ptr is the selector (null until registered);
// value is -1 for the null selector ("", "0", "0x0", "NULL"), else the
// number of colons of the name, or kColonsUnknown until it is counted.
// While the value has a string form, that form is the selector's name.
#include "objects/KelTclValuesPrivate.h"
#include "send/KelTclSend.h"

#include <objc/runtime.h>

#include <cstring>

#include <KelCore/Bridge/ZNMethod.h>

constexpr long kNullSel = -1;
constexpr long kColonsUnknown = -2;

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
    return !*text || strcmp(text, "0") == 0 || strcmp(text, "0x0") == 0 ||
           strcmp(text, "NULL") == 0;
}

static int setSelFromAny(Tcl_Interp *interp, Tcl_Obj *value) {
    if (value->typePtr == &KelTclSelectorType)
        return TCL_OK;
    const char *text = Tcl_GetString(value);
    bool null = isNullSelectorWord(text);
    int colons = null ? 0 : ZNSel_CheckName(text);
    if (colons < 0) {
        if (interp)
            KelTcl_SetResultf(interp, "expected selector but got \"%.50s\"", text);
        return TCL_ERROR;
    }
    if (value->typePtr && value->typePtr->freeIntRepProc)
        value->typePtr->freeIntRepProc(value);
    value->typePtr = &KelTclSelectorType;
    value->internalRep.ptrAndLongRep.ptr = nullptr;
    value->internalRep.ptrAndLongRep.value = null ? kNullSel : colons;
    return TCL_OK;
}

extern "C" const Tcl_ObjType KelTclSelectorType = {"KelTclSelector", freeSel, dupSel, updateSel,
                                                   setSelFromAny};

// The selector is registered when new with `create`, else only looked up.
static int selectorInfo(Tcl_Interp *interp, Tcl_Obj *value, const char **outName, int *outColons,
                        SEL *outSelector, bool create) {
    if (!value || setSelFromAny(interp, value) != TCL_OK)
        return TCL_ERROR;
    SEL sel = (SEL)value->internalRep.ptrAndLongRep.ptr;
    long colons = value->internalRep.ptrAndLongRep.value;
    const char *name = nullptr;
    if (colons != kNullSel) {
        // The string form is the name; sel_getName takes the runtime's lock.
        name = value->bytes ? value->bytes : sel ? sel_getName(sel) : Tcl_GetString(value);
        if (colons == kColonsUnknown) {
            colons = ZNSel_CheckName(name);
            value->internalRep.ptrAndLongRep.value = colons;
        }
        if (!sel && outSelector) {
            // sel_registerName keeps its own copy of the name.
            sel = create ? sel_registerName(name) : ZNSel_Known(name);
            value->internalRep.ptrAndLongRep.ptr = (void *)sel;
        }
    }
    if (outName)
        *outName = name;
    if (outColons)
        *outColons = colons == kNullSel ? 0 : (int)colons;
    if (outSelector)
        *outSelector = sel;
    return TCL_OK;
}

extern "C" int KelTcl_SelectorInfoFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outName,
                                          int *outColons, SEL *outSelector) {
    return selectorInfo(interp, value, outName, outColons, outSelector, true);
}

extern "C" int KelTcl_FindSelectorFromObj(Tcl_Interp *interp, Tcl_Obj *value, const char **outName,
                                          int *outColons, SEL *outSelector) {
    return selectorInfo(interp, value, outName, outColons, outSelector, false);
}

extern "C" int KelTcl_GetSelectorFromObj(Tcl_Interp *interp, Tcl_Obj *value, SEL *outSelector) {
    SEL sel = nullptr;
    if (KelTcl_SelectorInfoFromObj(interp, value, nullptr, nullptr, &sel) != TCL_OK)
        return TCL_ERROR;
    if (outSelector)
        *outSelector = sel;
    return TCL_OK;
}

extern "C" int KelTcl_GetSelectorNameFromObj(Tcl_Interp *interp, Tcl_Obj *value,
                                             const char **outName) {
    return KelTcl_SelectorInfoFromObj(interp, value, outName, nullptr, nullptr);
}

extern "C" Tcl_Obj *KelTcl_NewSelectorObj(const char *name) {
    if (!name || ZNSel_CheckName(name) < 0)
        return nullptr;
    Tcl_Obj *value = Tcl_NewStringObj(name, -1);
    setSelFromAny(nullptr, value);
    return value;
}

extern "C" Tcl_Obj *KelTcl_NewSelectorObjForSel(SEL selector) {
    Tcl_Obj *value = Tcl_NewObj();
    Tcl_InvalidateStringRep(value);
    value->typePtr = &KelTclSelectorType;
    value->internalRep.ptrAndLongRep.ptr = (void *)selector;
    value->internalRep.ptrAndLongRep.value = selector ? kColonsUnknown : kNullSel;
    return value;
}
