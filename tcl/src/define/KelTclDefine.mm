// The definition commands: classes, categories (also of single objects),
// protocols, forgetting methods, renaming classes and loading libraries.
#include "define/KelTclMethodsPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNParse.h>

namespace {

const char kCategoryName[] = "KelTcl";

int failText(Tcl_Interp *interp, const char *text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

int failDefine(Tcl_Interp *interp, ZNDStr *err) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), ZNDStr_Length(err)));
    return TCL_ERROR;
}

int expectedClass(Tcl_Interp *interp, Tcl_Obj *word) {
    KelTcl_SetResultf(interp, "expected class object but got \"%.50s\"", Tcl_GetString(word));
    return TCL_ERROR;
}

// A class (not nil, an instance or a metaclass) named by the word, else Nil.
Class classOf(Tcl_Interp *interp, Tcl_Obj *word) {
    id object = KelTcl_GetObjectFromObj(interp, word);
    if (object == ZNID_FAILED || !object)
        return Nil;
    if (!class_isMetaClass(object_getClass(object)) || class_isMetaClass((Class)object))
        return Nil;
    return (Class)object;
}

// The private class of one object, made on first use.
Class perObjectClass(Tcl_Interp *interp, id object) {
    Class own = object_getClass(object);
    Class base = own;
    const char *ownName = class_getName(own);
    if (ownName && ownName[0] == '@' && class_getSuperclass(own))
        base = class_getSuperclass(own);
    char name[300];
    snprintf(name, sizeof name, "%c%s@%lx", '@', class_getName(base),
             (unsigned long)(uintptr_t)object);
    // Looked up and made in one step: another thread may ask for it at once.
    ZNMethodLockGuard guard;
    Class cls = ZNClass_LookUp(name);
    if (!cls) {
        ZNDStrHolder err;
        cls = ZNClass_Create(base, name, 0, err.get());
        if (!cls) {
            KelTcl_SetResultf(interp, "cannot create instance category for \"%.50s\" (%s)", name,
                              ZNDStr_String(err.get()));
            return Nil;
        }
        ZNClass_Register(cls);
    }
    if (own != cls)
        object_setClass(object, cls);
    return cls;
}

} // namespace

// One definition at a time on each thread: the body being evaluated and its record.
extern "C" void KelTcl_SetDefinition(Tcl_Interp *, ZNCategoryRecord *record) {
    KelTclThread *thread = KelTcl_Thread();
    if (record && thread->definition)
        ZNAssertFailed(__FILE__, __LINE__);
    thread->definition = record;
}

extern "C" ZNCategoryRecord *KelTcl_CurrentDefinition(Tcl_Interp *) {
    return KelTcl_Thread()->definition;
}

extern "C" ZNCategoryRecord *KelTcl_EvalDefinitionBody(Tcl_Interp *interp, Class cls,
                                                       const char *name, Tcl_Obj *body) {
    ZNCategoryRecord *record = ZNCategory_New(cls, name, KelTcl_Lang, interp);
    if (!record) {
        failText(interp, "cannot start definition");
        return nullptr;
    }
    KelTcl_SetDefinition(interp, record);
    int rc = Tcl_EvalObjEx(interp, body, 0);
    KelTcl_SetDefinition(interp, nullptr);
    if (rc == TCL_ERROR) {
        Tcl_AppendObjToErrorInfo(interp, Tcl_ObjPrintf("\n    (%s body line %d)",
                                                       cls ? "category" : "protocol",
                                                       Tcl_GetErrorLine(interp)));
        ZNCategory_Free(record);
        return nullptr;
    }
    return record;
}

extern "C" int KelTcl_AddProtocols(Tcl_Interp *interp, ZNCategoryRecord *record, Tcl_Obj *list) {
    int count = 0;
    Tcl_Obj **items = nullptr;
    if (Tcl_ListObjGetElements(interp, list, &count, &items) != TCL_OK)
        return TCL_ERROR;
    ZNProtocol_Invalidate();
    for (int k = 0; k < count; k++) {
        const char *name = Tcl_GetString(items[k]);
        Protocol *protocol = ZNProtocol_Lookup(Nil, name);
        if (!protocol) {
            KelTcl_SetResultf(interp, "no protocol \"%.50s\"", name);
            return TCL_ERROR;
        }
        ZNCategory_AddProtocol(record, protocol, nullptr);
    }
    return TCL_OK;
}

extern "C" int KelTcl_DefineCategoryOrProtocol(Tcl_Interp *interp, Class cls, const char *name,
                                               Tcl_Obj *body, Tcl_Obj *protocols) {
    if (!body && !protocols)
        return TCL_OK;
    Tcl_Obj *empty = nullptr;
    if (!body) {
        empty = body = Tcl_NewObj();
        Tcl_IncrRefCount(empty);
    }
    ZNCategoryRecord *record = KelTcl_EvalDefinitionBody(interp, cls, name, body);
    if (empty)
        Tcl_DecrRefCount(empty);
    if (!record)
        return TCL_ERROR;
    if (protocols && KelTcl_AddProtocols(interp, record, protocols) != TCL_OK) {
        ZNCategory_Free(record);
        return TCL_ERROR;
    }
    ZNDStrHolder err;
    if (cls) {
        if (ZNCategory_Install(record, err.get()))
            return failDefine(interp, err.get());
    } else if (!ZNCategory_DefineProtocol(record, name, err.get())) {
        return failDefine(interp, err.get());
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_ClassObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc == 2) {
        const char *name = Tcl_GetString(objv[1]);
        Class cls = objc_lookUpClass(name);
        if (!cls) {
            void *saved = ZNLang_SetCurrent(KelTcl_Lang, interp);
            cls = ZNClass_Load(name);
            ZNLang_SetCurrent(KelTcl_Lang, saved);
        }
        if (!cls) {
            KelTcl_SetResultf(interp, "no class \"%.50s\" (cannot autoload)", name);
            return TCL_ERROR;
        }
        return KelTcl_NewObjResult(interp, (id)cls);
    }
    if (objc < 4 || objc > 6) {
        Tcl_WrongNumArgs(interp, 1, objv, "name ?superclass ?protocols? ivars ?methods??");
        return TCL_ERROR;
    }
    if (KelTcl_CurrentDefinition(interp))
        return failText(interp, "cannot define class within another category");
    Class superclass = classOf(interp, objv[2]);
    if (!superclass)
        return expectedClass(interp, objv[2]);
    Tcl_Obj *protocols = objc == 6 ? objv[3] : nullptr;
    Tcl_Obj *ivars = objv[objc == 6 ? 4 : 3];
    Tcl_Obj *methods = objc >= 5 ? objv[objc - 1] : nullptr;

    ZNDStrHolder err;
    Class cls =
        ZNClass_Create(superclass, Tcl_GetString(objv[1]), ZNOpt_ClassRedefineOk, err.get());
    if (!cls)
        return failDefine(interp, err.get());
    int failed = ZNParse_IvarDecls(KelTcl_Lang, cls, superclass, Tcl_GetString(ivars), err.get());
    if (!failed)
        failed = ZNLang_RunClassHooks(KelTcl_Lang, err.get(), cls);
    if (failed) {
        ZNClass_Dispose(cls);
        return failDefine(interp, err.get());
    }
    ZNClass_Register(cls);
    if (KelTcl_DefineCategoryOrProtocol(interp, cls, kCategoryName, methods, protocols) != TCL_OK)
        return TCL_ERROR;
    return KelTcl_NewObjResult(interp, (id)cls);
}

extern "C" int KelTcl_ClassRenameObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                        Tcl_Obj *const objv[]) {
    if (objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "class newname");
        return TCL_ERROR;
    }
    Class cls = classOf(interp, objv[1]);
    if (!cls)
        return expectedClass(interp, objv[1]);
    ZNDStrHolder err;
    if (ZNClass_Rename(cls, Tcl_GetString(objv[2]), err.get()))
        return failDefine(interp, err.get());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_ClassLoadObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                      Tcl_Obj *const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "name");
        return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[1]);
    int rc = TCL_OK;
    if (!ZNClass_LookUp(name)) {
        // The name stays one word: it may come from archived or remote data.
        Tcl_Obj *words[2] = {Tcl_NewStringObj("auto_load", -1), objv[1]};
        Tcl_IncrRefCount(words[0]);
        rc = Tcl_EvalObjv(interp, 2, words, TCL_EVAL_GLOBAL);
        Tcl_DecrRefCount(words[0]);
    }
    if (Class cls = ZNClass_LookUp(name))
        return KelTcl_NewObjResult(interp, (id)cls);
    if (rc == TCL_ERROR)
        return TCL_ERROR;
    return KelTcl_NewObjResult(interp, nil);
}

extern "C" int KelTcl_CategoryObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc != 3 && objc != 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "class ?protocols? methods");
        return TCL_ERROR;
    }
    if (KelTcl_CurrentDefinition(interp))
        return failText(interp, "cannot define category within another category");
    Class target = objc_lookUpClass(Tcl_GetString(objv[1]));
    if (!target) {
        id object = KelTcl_GetObjectFromObj(interp, objv[1]);
        if (object == ZNID_FAILED)
            return TCL_ERROR;
        if (!object)
            return failText(interp, "expected non-nil object");
        if (class_isMetaClass(object_getClass(object))) {
            if (class_isMetaClass((Class)object))
                return expectedClass(interp, objv[1]);
            target = (Class)object;
        } else if (!(target = perObjectClass(interp, object))) {
            return TCL_ERROR;
        }
    }
    Tcl_Obj *protocols = objc == 4 ? objv[2] : nullptr;
    if (KelTcl_DefineCategoryOrProtocol(interp, target, kCategoryName, objv[objc - 1], protocols) !=
        TCL_OK)
        return TCL_ERROR;
    Tcl_SetObjResult(interp, objv[1]);
    return TCL_OK;
}

extern "C" int KelTcl_ForgetObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "class ?selectors...?");
        return TCL_ERROR;
    }
    if (KelTcl_CurrentDefinition(interp))
        return failText(interp, "cannot forget methods within category definition");
    id target = KelTcl_GetObjectFromObj(interp, objv[1]);
    if (target == ZNID_FAILED)
        return TCL_ERROR;
    if (!target)
        return failText(interp, "expected non-nil object");
    std::vector<const char *> names;
    for (int k = 2; k < objc; k++)
        names.push_back(Tcl_GetString(objv[k]));
    names.push_back(nullptr);
    ZNDStrHolder err;
    if (ZNMethod_Forget(KelTcl_Lang, target, objc - 2, objc > 2 ? names.data() : nullptr,
                        err.get()))
        return failDefine(interp, err.get());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_ProtocolObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc < 2 || objc > 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "name ??subprotocols? methods?");
        return TCL_ERROR;
    }
    const char *name = Tcl_GetString(objv[1]);
    if (objc > 2) {
        if (KelTcl_CurrentDefinition(interp))
            return failText(interp, "cannot define protocol within another definition");
        Tcl_Obj *subprotocols = objc == 4 ? objv[2] : nullptr;
        if (KelTcl_DefineCategoryOrProtocol(interp, Nil, name, objv[objc - 1], subprotocols) !=
            TCL_OK)
            return TCL_ERROR;
    }
    ZNProtocol_Invalidate();
    Protocol *protocol = ZNProtocol_Lookup(Nil, name);
    if (!protocol) {
        if (objc > 2)
            ZNAssertFailed(__FILE__, __LINE__);
        KelTcl_SetResultf(interp, "no protocol \"%.50s\"", name);
        return TCL_ERROR;
    }
    return KelTcl_NewObjResult(interp, (id)protocol);
}

extern "C" int KelTcl_DyloadObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                   Tcl_Obj *const objv[]) {
    std::vector<const char *> names;
    for (int k = 1; k < objc; k++)
        names.push_back(Tcl_GetString(objv[k]));
    names.push_back(nullptr);
    ZNDStrHolder err;
    if (ZNDll_Load(names.data(), err.get()))
        return failDefine(interp, err.get());
    Tcl_ResetResult(interp);
    return TCL_OK;
}
