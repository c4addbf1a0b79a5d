// The language table "KelTcl" and the C types under which Tcl's own
// structures are known to it.
#include "objects/KelTclValuesPrivate.h"
#include "interp/KelTclThreads.h"
#include "send/KelTclSend.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/ZNLog.h>

extern "C" {
ZNLang *KelTcl_Lang = nullptr;
}

@protocol KelTclInterpLike
- (id)interpForTclInterp:(Tcl_Interp *)interp;
- (Tcl_Interp *)tclInterp;
@end

namespace {

void setOutValue(void *out, Tcl_Obj *value) { *static_cast<Tcl_Obj **>(out) = value; }

int fetchTclObjectPointer(ZNDStr *, void *out, void *address, const char *, unsigned long flags) {
    ZNAssert(!(flags & ZNCONV_OWNED));
    Tcl_Obj *value = *static_cast<Tcl_Obj **>(address);
    setOutValue(out, value ? value : KelTcl_InitNullDatum());
    return 0;
}

int storeTclObjectPointer(ZNDStr *, void *value, void *address, const char *, unsigned long flags) {
    Tcl_Obj **slot = static_cast<Tcl_Obj **>(address);
    Tcl_Obj *now = static_cast<Tcl_Obj *>(value);
    if ((flags & ZNCONV_OWNED) && now != *slot) {
        Tcl_Obj *old = *slot;
        if (now)
            Tcl_IncrRefCount(now);
        *slot = now;
        if (old)
            Tcl_DecrRefCount(old);
        return 0;
    }
    *slot = now;
    return 0;
}

Class interpClass() { return objc_lookUpClass("ZNKelTclInterp"); }

int fetchTclInterpPointer(ZNDStr *err, void *out, void *address, const char *, unsigned long) {
    Tcl_Interp *interp = *static_cast<Tcl_Interp **>(address);
    Class cls = interpClass();
    id object = (interp && cls) ? [(id<KelTclInterpLike>)cls interpForTclInterp:interp] : nil;
    Tcl_Obj *value = KelTcl_NewObjFromId(object, err);
    setOutValue(out, value);
    return value ? 0 : 1;
}

int storeTclInterpPointer(ZNDStr *err, void *value, void *address, const char *, unsigned long) {
    id object = KelTcl_UnwrapId(static_cast<Tcl_Obj *>(value), err);
    if (object == ZNID_FAILED) {
        ZNDStr_Append(err, "\n  (while converting to interp)", -1);
        return 1;
    }
    Class cls = interpClass();
    if (object && !ZNId_IsKindOf(object, cls)) {
        ZNDStr_Append(err, "not a Tcl interp", -1);
        return 1;
    }
    *static_cast<Tcl_Interp **>(address) =
        object ? [(id<KelTclInterpLike>)object tclInterp] : nullptr;
    return 0;
}

struct TypeRow {
    const char *encoding;
    const char *name;
    ZNStoreFunc store;
    ZNFetchFunc fetch;
};

// The first two rows give the structure of a stock Tcl 8.6 Tcl_Obj (no
// extra word after the internal representation); the rows after them keep
// the encodings older code names.
const TypeRow typeRows[] = {
    {"{?=i*i^{?}(ldq^v{?=^v^v}{?=^vQ})}", "Tcl_Obj", nullptr, nullptr},
    {"^{?=i*i^{?}(ldq^v{?=^v^v}{?=^vQ})}", "Tcl_ObjPtr", storeTclObjectPointer,
     fetchTclObjectPointer},
    {"{?=i*i^{?}(ld^v{?=^v^v})^v}", "TclObj", nullptr, nullptr},
    {"^{?=i*i^{?}(ld^v{?=^v^v})^v}", "TclObjPtr", storeTclObjectPointer, fetchTclObjectPointer},
    {"{?=i*i^{?}(ld^v{?=^v^v})^v}", "Tcl_Obj", nullptr, nullptr},
    {"^{?=i*i^{?}(ld^v{?=^v^v})^v}", "Tcl_ObjPtr", storeTclObjectPointer, fetchTclObjectPointer},
    {"^{?=i*i^{?}(?)^v}", "TclObjPtr", storeTclObjectPointer, fetchTclObjectPointer},
    {"^{?=i*i^{?}(ld^v{?=^v^v})^v}", "TclObjPtr", storeTclObjectPointer, fetchTclObjectPointer},
    {"{?=*^?i}", "TclInterp", nullptr, nullptr},
    {"^{?=*^?i}", "TclInterpPtr", storeTclInterpPointer, fetchTclInterpPointer},
    {"{?=*^?i}", "Tcl_Interp", nullptr, nullptr},
    {"^{?=*^?i}", "Tcl_InterpPtr", storeTclInterpPointer, fetchTclInterpPointer},
};

} // namespace

// Whether the calling thread's identity table holds the object with a value.
static int hasObjectValue(id object) {
    KelTclThread *thread = KelTcl_FindThread();
    KelTclIdTable::Slot *slot = thread ? thread->ids.find(object) : nullptr;
    return slot && slot->value();
}

extern "C" void KelTcl_CreateLanguageTable(void) {
    if (KelTcl_Lang)
        return;
    KelTclObject_InitTables();
    KelTcl_Lang = ZNLang_New("KelTcl", &KelTcl_Converters);
    if (!KelTcl_Lang)
        return; // refused, with the core's warning
    KelTcl_Lang->hasObjectValue = hasObjectValue;
    KelTcl_InstallSendSteps(KelTcl_Lang);
    for (const TypeRow &row : typeRows)
        ZNLang_RegisterType(KelTcl_Lang, row.encoding, row.name, row.store, row.fetch);
}
