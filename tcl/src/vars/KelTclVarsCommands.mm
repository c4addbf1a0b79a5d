// ivarset and xvarset: an object's instance and extra variables by name.
#import <Foundation/Foundation.h>

#include "vars/KelTclVars.h"
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNType.h>
#include <KelCore/ZNVars.h>
#include <KelTcl/KelTclValues.h>

#include <objc/runtime.h>

namespace {

void SetResultText(Tcl_Interp *interp, const KelTclDStr &err) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(err.text(), err.length()));
}

int Ivarset(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj ?ivar ?val??");
        return TCL_ERROR;
    }
    id object = KelTcl_GetObjectFromObj(interp, objv[1]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    if (objc == 2) {
        KelTcl_ListOfDescriptions(interp, ZNIvar_Names(object));
        return TCL_OK;
    }
    const char *name = Tcl_GetString(objv[2]);
    ZNIvarInfo info;
    if (!ZNIvar_FindInObject(object, name, 0, &info)) {
        KelTcl_SetResultf(interp, "no instance variable \"%.50s\"", name);
        return TCL_ERROR;
    }
    char *address = (char *)object + info.offset;
    KelTclDStr err;
    if (objc == 3) {
        Tcl_Obj *value = nullptr;
        if (ZNCValue_Fetch(&err, KelTcl_Lang, &value, address, info.type,
                           (unsigned long)info.bit)) {
            SetResultText(interp, err);
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, value ? value : Tcl_NewObj());
        return TCL_OK;
    }
    // A class object's variables are the runtime's class record.
    if (class_isMetaClass(object_getClass(object))) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("refusing to modify class variable", -1));
        return TCL_ERROR;
    }
    if (ZNCValue_Store(&err, KelTcl_Lang, objv[3], address, info.type,
                       (unsigned long)info.bit | ZNCONV_OWNED | ZNCONV_CYCLIC_POOL)) {
        SetResultText(interp, err);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, objv[3]);
    return TCL_OK;
}

int Xvarset(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj ?xvar ?val??");
        return TCL_ERROR;
    }
    id object = KelTcl_GetObjectFromObj(interp, objv[1]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    if (objc == 2) {
        KelTcl_ListOfDescriptions(interp, ZNXVar_Keys(object));
        return TCL_OK;
    }
    int length = 0;
    const char *text = Tcl_GetStringFromObj(objv[2], &length);
    if (length == 0 || ZNText_SkipIdentifier(text, 0) != text + length) {
        KelTcl_SetResultf(interp, "bad key name \"%.50s\"", text);
        return TCL_ERROR;
    }
    NSString *key = [NSString stringWithUTF8String:text];
    if (objc == 3) {
        id value = ZNXVar_Lookup(object, NULL, key);
        if (!value) {
            KelTcl_SetResultf(interp, "object %s has no key \"%.50s\"", ZNId_Name(object), text);
            return TCL_ERROR;
        }
        return KelTcl_NewObjResult(interp, value == ZNNilObject ? nil : value);
    }
    id value = KelTcl_GetValueObjectResult(interp, objv[3]);
    if (value == ZNID_FAILED)
        return TCL_ERROR;
    ZNXVar_Set(object, NULL, value ? value : ZNNilObject, key);
    Tcl_SetObjResult(interp, objv[3]);
    return TCL_OK;
}

// A command body under a local pool, exceptions as Tcl errors.
template <class F> int Guarded(Tcl_Interp *interp, F body) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = TCL_ERROR;
    id failure = ZNGuard([&] { rc = body(); });
    if (failure)
        rc = KelTcl_ErrorFromException(interp, failure);
    KelTcl_ReleasePool(pool);
    return rc;
}

} // namespace

extern "C" int KelTcl_IvarsetObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    return Guarded(interp, [&] { return Ivarset(interp, objc, objv); });
}

extern "C" int KelTcl_XvarsetObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    return Guarded(interp, [&] { return Xvarset(interp, objc, objv); });
}
