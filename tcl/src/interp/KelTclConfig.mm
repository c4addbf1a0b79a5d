// The bridge's options: ten one-byte flags read from user defaults and
// published as "_cf_Tcl_" C globals, the option commands and ::keltcl::config.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include <KelCore/ZNCFun.h>
#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNOptions.h>
#include <KelTcl/KelTclValues.h>

#include <cstdio>
#include <cstring>

unsigned char KelTcl_Config_AutoConvert = 1;
unsigned char KelTcl_Config_FlattenPointer = 0;
unsigned char KelTcl_Config_CNamespace = 1;
unsigned char KelTcl_Config_GlobalC = 1;
unsigned char KelTcl_Config_CoerceArgs = 1;
unsigned char KelTcl_Config_DirectInvoke = 1;
unsigned char KelTcl_Config_AutoConvertCroak = 0;
unsigned char KelTcl_Config_HookIvars = 1;
unsigned char KelTcl_Config_DescribeValueObjects = 1;
unsigned char KelTcl_Config_VerboseErrors = 1;

#define KELTCL_OPTION(name, flag)                                                                  \
    { "_cf_Tcl_" #name, "C", @"ZNTcl_" #name, &KelTcl_Config_##flag }

namespace {

struct FlagCommand {
    const char *name;
    unsigned char *flag;
};

const FlagCommand kFlagCommands[] = {
    {"expert", &ZNOpt_Expert},
    {"vebose", &ZNOpt_Verbose},
    {"warn", &ZNOpt_Warn},
    {"autoconvert", &KelTcl_Config_AutoConvert},
    {"flatten_pointer", &KelTcl_Config_FlattenPointer},
    {"use_c_namespace", &KelTcl_Config_CNamespace},
    {"global_c_namespace", &KelTcl_Config_GlobalC},
    {"direct_invoke", &KelTcl_Config_DirectInvoke},
    {"direct_invoke_check_args", &KelTcl_Config_CoerceArgs},
    {"autoconvert_croak", &KelTcl_Config_AutoConvertCroak},
    {nullptr, nullptr},
};

void ReadOptions(void) {
    const ZNOption table[] = {
        KELTCL_OPTION(AutoConvert, AutoConvert),
        KELTCL_OPTION(FlattenPtr, FlattenPointer),
        KELTCL_OPTION(CNamespace, CNamespace),
        KELTCL_OPTION(GlobalC, GlobalC),
        KELTCL_OPTION(CoerceArgs, CoerceArgs),
        KELTCL_OPTION(DirectInvoke, DirectInvoke),
        KELTCL_OPTION(AutoConvertCroak, AutoConvertCroak),
        KELTCL_OPTION(HookIvars, HookIvars),
        KELTCL_OPTION(DescribeValueObjects, DescribeValueObjects),
        KELTCL_OPTION(VerboseErrors, VerboseErrors),
        {nullptr, nullptr, nil, nullptr},
    };
    ZNOptions_Read(table);
}

} // namespace

extern "C" int KelTcl_InitConfig(Tcl_Interp *interp) {
    if (!interp)
        return 0;
    ReadOptions();
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, "::keltcl::config", NULL, TCL_GLOBAL_ONLY);
    if (!ns)
        ns = Tcl_CreateNamespace(interp, "::keltcl::config", NULL, NULL);
    if (!ns)
        return 1;
    char full[200];
    for (const FlagCommand *row = kFlagCommands; row->name; row++) {
        snprintf(full, sizeof full, "%s::%s", "::keltcl::config", row->name);
        Tcl_CreateObjCommand(interp, full, KelTcl_ConfigFlagObjCmd, row->flag, NULL);
        if (Tcl_Export(interp, ns, row->name, 0) != TCL_OK)
            return 1;
    }
    return 0;
}

extern "C" int KelTcl_ConfigFlagObjCmd(ClientData data, Tcl_Interp *interp, int objc,
                                       Tcl_Obj *const objv[]) {
    unsigned char *flag = static_cast<unsigned char *>(data);
    if (objc > 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "?val?");
        return TCL_ERROR;
    }
    int before = *flag != 0;
    if (objc == 2) {
        int value = 0;
        if (KelTcl_GetBooleanFromObj(interp, objv[1], &value) != TCL_OK)
            return TCL_ERROR;
        *flag = value ? 1 : 0;
    }
    Tcl_SetObjResult(interp, Tcl_NewBooleanObj(before));
    return TCL_OK;
}

static int ConfigCmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);

extern "C" int KelTcl_ConfigCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = TCL_ERROR;
    id failure = ZNGuard([&] { rc = ConfigCmd(interp, objc, objv); });
    if (failure)
        rc = KelTcl_ErrorFromException(interp, failure);
    [pool release];
    return rc;
}

static int ConfigCmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "name ?val?");
        return TCL_ERROR;
    }
    const char *option = Tcl_GetString(objv[1]);
    char name[200];
    if (snprintf(name, sizeof name, "_cf_%s", option) >= (int)sizeof name) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("option name too long", -1));
        return TCL_ERROR;
    }
    KelTclDStr err;
    ZNCFunEntry *entry = ZNCFun_LookupGlobal(name, 1, &err);
    if (!entry) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.text(), err.length()));
        return TCL_ERROR;
    }
    Tcl_Obj *previous = NULL;
    if (ZNCValue_Fetch(&err, KelTcl_Lang, &previous, entry->address, entry->parsedType, 0)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.text(), err.length()));
        return TCL_ERROR;
    }
    if (!previous)
        previous = Tcl_NewObj();
    Tcl_IncrRefCount(previous);
    if (objc == 3 &&
        ZNCValue_Store(&err, KelTcl_Lang, objv[2], entry->address, entry->parsedType, 0x3000)) {
        Tcl_DecrRefCount(previous);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(err.text(), err.length()));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, previous);
    Tcl_DecrRefCount(previous);
    return TCL_OK;
}
