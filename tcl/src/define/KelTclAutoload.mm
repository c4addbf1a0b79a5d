// The bridge's class autoload hook: a class that does not exist is asked
// of ::keltcl::class_load, which the library script may replace.
#include "define/KelTclMethodsPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "dispatch/KelTclDispatch.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>

namespace {
unsigned char sHookRegistered;
}

extern "C" Class KelTcl_LoadClass(const char *name) {
    if (!name || !KelTcl_Lang)
        return Nil;
    // An interpreter of this thread: only the main thread makes its default
    // for a lookup; on another thread a lookup finds no class rather than
    // bringing up an interpreter.
    Tcl_Interp *interp = KelTcl_ThreadInterp([NSThread isMainThread]);
    if (!interp)
        return Nil;
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, "::keltcl::class_load", &info) || !info.objProc) {
        ZNAssertFailed(__FILE__, __LINE__);
        return Nil;
    }
    Tcl_Obj *words[2] = {Tcl_NewStringObj("class_load", -1), Tcl_NewStringObj(name, -1)};
    Tcl_IncrRefCount(words[0]);
    Tcl_IncrRefCount(words[1]);
    Tcl_Preserve(interp);
    if (info.objProc(info.objClientData, interp, 2, words) != TCL_OK)
        ZNLang_Warning(KelTcl_Lang, "%s", Tcl_GetStringResult(interp));
    Tcl_Release(interp);
    Tcl_DecrRefCount(words[0]);
    Tcl_DecrRefCount(words[1]);
    return ZNClass_LookUp(name);
}

extern "C" void KelTcl_ClassInit(void) {
    if (sHookRegistered)
        return;
    sHookRegistered = 1;
    ZNClass_AddAutoloadHandler(KelTcl_LoadClass);
}
