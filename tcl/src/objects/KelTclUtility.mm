// The utility commands of ::keltcl: objects from Tcl values and back,
// iteration over collections, characters, diagnosis.
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "convert/KelTclConvert.h"
#include "send/KelTclSend.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNSend.h>

namespace {

int wrongUtilityArgs(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *usage) {
    Tcl_WrongNumArgs(interp, 1, objv, usage);
    return TCL_ERROR;
}

// The object for an element of @arr and @dict: nil becomes the shared nil object.
id elementObject(Tcl_Interp *interp, Tcl_Obj *value) {
    id object = KelTcl_GetValueObjectResult(interp, value);
    if (object == nil)
        object = ZNNilObject;
    return object;
}

} // namespace

extern "C" int KelTcl_LookupObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "objname");
    unsigned char globalC = KelTcl_Config_GlobalC;
    KelTcl_Config_GlobalC = 1;
    ZNDStrHolder err;
    id object = KelTcl_LookupObjectName(interp, objv[1], err.get());
    KelTcl_Config_GlobalC = globalC;
    if (object == ZNID_FAILED) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), err.length()));
        return TCL_ERROR;
    }
    return KelTcl_NewObjResult(interp, object);
}

extern "C" int KelTcl_AtObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "string");
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = KelTcl_NewObjResult(interp, KelTcl_StringFromObj(objv[1]));
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_AtAtObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "value");
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    id object = KelTcl_GetValueObjectResult(interp, objv[1]);
    int rc = object == ZNID_FAILED ? TCL_ERROR : KelTcl_NewObjResult(interp, object);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_StarObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "obj");
    if (!KelTcl_Twin(objv[1])) {
        Tcl_SetObjResult(interp, objv[1]);
        return TCL_OK;
    }
    id object = KelTcl_UnwrapIdResult(interp, objv[1]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    Tcl_Obj *shown = nullptr;
    const char *notString = nullptr;
    id raised = ZNGuard([&] {
        id text = [object description];
        if (text && ![text isKindOfClass:[NSString class]])
            notString = class_getName(object_getClass(text));
        else
            shown = text ? KelTcl_NewStringObjFromString(text) : Tcl_NewObj();
    });
    int rc = TCL_OK;
    if (raised) {
        rc = KelTcl_ErrorFromException(interp, raised);
    } else if (notString) {
        KelTcl_SetResultf(interp, "-description answered an object of class %s, not a string",
                          notString);
        rc = TCL_ERROR;
    } else {
        Tcl_SetObjResult(interp, shown);
    }
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_StarStarObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "obj");
    id object = KelTcl_GetObjectFromObj(interp, objv[1]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    Tcl_Obj *value = KelTcl_FlattenResult(interp, object);
    if (!value)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, value);
    return TCL_OK;
}

extern "C" int KelTcl_AtArrObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "list");
    int n = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, objv[1], &n, &elements) != TCL_OK)
        return TCL_ERROR;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSMutableArray *array = [NSMutableArray arrayWithCapacity:(NSUInteger)n];
    int rc = TCL_OK;
    for (int k = 0; k < n && rc == TCL_OK; k++) {
        id object = elementObject(interp, elements[k]);
        if (object == ZNID_FAILED) {
            rc = TCL_ERROR;
            break;
        }
        // The array retains the object, whose -retain may be the script's.
        if (id raised = ZNGuard([&] { [array addObject:object]; }))
            rc = KelTcl_ErrorFromException(interp, raised);
    }
    if (rc == TCL_OK)
        rc = KelTcl_NewObjResult(interp, array);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_AtDictObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "list");
    int n = 0;
    Tcl_Obj **elements = nullptr;
    if (Tcl_ListObjGetElements(interp, objv[1], &n, &elements) != TCL_OK)
        return TCL_ERROR;
    if (n % 2) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("element count must be even", -1));
        return TCL_ERROR;
    }
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSMutableDictionary *dict = [NSMutableDictionary dictionaryWithCapacity:(NSUInteger)n / 2];
    int rc = TCL_OK;
    for (int k = 0; k < n && rc == TCL_OK; k += 2) {
        id key = KelTcl_GetValueObjectResult(interp, elements[k]);
        if (key == ZNID_FAILED) {
            rc = TCL_ERROR;
            break;
        }
        if (!key || key == ZNNilObject) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("nil key", -1));
            rc = TCL_ERROR;
            break;
        }
        id value = elementObject(interp, elements[k + 1]);
        if (value == ZNID_FAILED) {
            rc = TCL_ERROR;
            break;
        }
        id raised = ZNGuard([&] { [dict setObject:value forKey:key]; });
        if (raised)
            rc = KelTcl_ErrorFromException(interp, raised);
    }
    if (rc == TCL_OK)
        rc = KelTcl_NewObjResult(interp, dict);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_ForeachObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    if (objc != 4 && objc != 5)
        return wrongUtilityArgs(interp, objv, "var obj ?enumerator? body");
    SEL enumeratorSel = @selector(objectEnumerator);
    const char *enumeratorName = nullptr;
    if (objc == 5) {
        int colons = 0;
        if (KelTcl_FindSelectorFromObj(interp, objv[3], &enumeratorName, &colons, &enumeratorSel) !=
            TCL_OK)
            return TCL_ERROR;
        if (!enumeratorName || colons != 0) {
            KelTcl_SetResultf(interp, "illegal enumerator \"%.50s\"", Tcl_GetString(objv[3]));
            return TCL_ERROR;
        }
    }
    id object = KelTcl_GetObjectFromObj(interp, objv[2]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    if (!enumeratorSel && object) {
        // A name new to the runtime is registered only for an object that may take it.
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        Class cls = Nil;
        if (!ZNSend_FindMethodNamed(object, &cls, enumeratorName, &enumeratorSel, nullptr, &buffer,
                                    nullptr, err.get()) &&
            !enumeratorSel) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(err.c_str(), -1));
            return TCL_ERROR;
        }
    }
    Tcl_Obj *var = objv[1];
    Tcl_Obj *body = objv[objc - 1];
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    id enumerator = nil;
    id raised = ZNGuard([&] { enumerator = [object performSelector:enumeratorSel]; });
    int rc = TCL_OK;
    Tcl_ResetResult(interp);
    while (!raised && enumerator) {
        id element = nil;
        raised = ZNGuard([&] { element = [enumerator nextObject]; });
        if (raised || !element)
            break;
        Tcl_Obj *value = KelTcl_NewObjOrError(interp, element);
        if (!value || !Tcl_ObjSetVar2(interp, var, nullptr, value, TCL_LEAVE_ERR_MSG)) {
            if (value) {
                Tcl_IncrRefCount(value);
                Tcl_DecrRefCount(value);
            }
            rc = TCL_ERROR;
            break;
        }
        rc = Tcl_EvalObjEx(interp, body, 0);
        if (rc == TCL_OK || rc == TCL_CONTINUE) {
            if (rc == TCL_OK)
                Tcl_ResetResult(interp);
            rc = TCL_OK;
            continue;
        }
        if (rc == TCL_BREAK) {
            rc = TCL_OK;
        } else if (rc == TCL_ERROR) {
            char line[64];
            snprintf(line, sizeof line, "\n    (\"@foreach\" body line %d)",
                     Tcl_GetErrorLine(interp));
            Tcl_AddObjErrorInfo(interp, line, -1);
        }
        break;
    }
    if (raised)
        rc = KelTcl_ErrorFromException(interp, raised);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_ReprObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "obj");
    Tcl_Obj *value = objv[1];
    Tcl_Obj *twin = KelTcl_Twin(value);
    if (!twin) {
        KelTcl_SetResultf(interp, "%s:0x%lx:%d: %s", value->typePtr ? value->typePtr->name : "NULL",
                          (unsigned long)(uintptr_t)value, value->refCount, Tcl_GetString(value));
        return TCL_OK;
    }
    id object = KelTclObject_CanonicalId(twin);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    id description = KelTclObject_Description(object);
    if (ZN_TRACING) {
        long retainCount = -1;
        if (object && !KelTclObject_MarkerText(object))
            ZNGuard([&] { retainCount = (long)[object retainCount]; });
        KelTcl_SetResultf(interp, "%s:0x%lx:%d/0x%lx:%d %@:%ld",
                          value->typePtr ? value->typePtr->name : "-",
                          (unsigned long)(uintptr_t)value, value->refCount,
                          (unsigned long)(uintptr_t)twin, twin->refCount, description, retainCount);
    } else {
        KelTcl_SetResultf(interp, "%@", description);
    }
    KelTcl_ReleasePool(pool);
    return TCL_OK;
}

extern "C" int KelTcl_ZnObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "val");
    int b = 0;
    if (KelTcl_GetBooleanFromObj(interp, objv[1], &b) != TCL_OK)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(b ? 1 : 0));
    return TCL_OK;
}

// ord and chr read and make characters as bytes of Latin-1: codes up to
// U+00FF come back as themselves (ord as a signed byte), higher ones as
// their low byte.
extern "C" int KelTcl_OrdObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "char");
    const char *text = Tcl_GetString(objv[1]);
    Tcl_UniChar c = 0;
    if (*text)
        Tcl_UtfToUniChar(text, &c);
    Tcl_SetObjResult(interp, Tcl_NewIntObj((signed char)(c & 0xff)));
    return TCL_OK;
}

extern "C" int KelTcl_ChrObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return wrongUtilityArgs(interp, objv, "int");
    int code = 0;
    if (Tcl_GetIntFromObj(interp, objv[1], &code) != TCL_OK)
        return TCL_ERROR;
    Tcl_UniChar c = (Tcl_UniChar)(code & 0xff);
    Tcl_SetObjResult(interp, c ? Tcl_NewUnicodeObj(&c, 1) : Tcl_NewObj());
    return TCL_OK;
}

extern "C" int KelTcl_RemObjCmd(ClientData, Tcl_Interp *interp, int, Tcl_Obj *const[]) {
    Tcl_ResetResult(interp);
    return TCL_OK;
}
