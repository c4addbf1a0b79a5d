// Booleans of the bridge's own commands.  Tcl's boolean type cannot be
// changed on a stock runtime, so objects count as booleans only here.
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"

extern "C" int KelTcl_GetBooleanFromObj(Tcl_Interp *interp, Tcl_Obj *value, int *outBool) {
    int result = 0;
    if (Tcl_Obj *twin = KelTcl_Twin(value)) {
        id object = KelTclObject_CanonicalId(twin);
        if (KelTclObject_MarkerText(object)) {
            if (interp)
                Tcl_SetObjResult(interp,
                                 Tcl_NewStringObj("illegal object -- cannot convert to bool", -1));
            return TCL_ERROR;
        }
        result = object != nil;
    } else if (KelTcl_IsNilValue(value)) {
        result = 0;
    } else {
        const char *type = NULL;
        void *address = NULL;
        int kind = 0;
        if (KelTcl_GetPointerFromObj(NULL, value, &type, &address, &kind) == TCL_OK)
            result = address != NULL;
        else if (Tcl_GetBooleanFromObj(interp, value, &result) != TCL_OK)
            return TCL_ERROR;
    }
    if (outBool)
        *outBool = result ? 1 : 0;
    return TCL_OK;
}
