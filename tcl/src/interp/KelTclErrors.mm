// Errors across the bridge: an NSException met by a Tcl command becomes a
// Tcl error that carries the exception, and a Tcl error met by Objective-C
// code becomes a ZNTclException that carries the Tcl state.  Each way back
// restores the original.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"
#include "convert/KelTclConvert.h"
#include <KelCore/ZNException.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNLog.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include <objc/runtime.h>

#include <cstring>

NSString *ZNTclException = @"ZNTclException";

static bool IsName(NSString *name, id constant) {
    return name == constant || (name && [name isEqual:constant]);
}

// Values of an exception's user information, checked for their expected
// class.  An exception raised in another process carries proxies of its
// objects: not local values, and no fault either.
static id Entry(NSDictionary *info, NSString *key, Class cls) {
    id value = [info objectForKey:key];
    if (!value || (cls && !ZNId_IsKindOf(value, cls))) {
        if (!ZNId_IsKindOf(value, [NSProxy class]))
            ZNAssertFailed(__FILE__, __LINE__);
        return nil;
    }
    return value;
}

// The text of a Tcl value of another process, or nil when it cannot be had.
static NSString *RemoteText(NSDictionary *info, NSString *key) {
    id value = [info objectForKey:key];
    if (!ZNId_IsKindOf(value, [NSProxy class]))
        return nil;
    NSString *text = nil;
    id failure = ZNGuard([&] { text = [value stringValue]; });
    return failure || ![text isKindOfClass:[NSString class]] ? nil : text;
}

extern "C" int KelTcl_ErrorFromException(Tcl_Interp *interp, id exception) {
    if (!interp)
        return TCL_ERROR;
    if (!exception) {
        ZNAssertFailed(__FILE__, __LINE__);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("unknown exception", -1));
        return TCL_ERROR;
    }
    int code = TCL_ERROR;
    id failure = ZNGuard([&] {
        NSException *e = (NSException *)exception;
        NSString *name = [e isKindOfClass:[NSException class]] ? [e name] : nil;
        if (IsName(name, ZNTclException)) {
            NSDictionary *info = [e userInfo];
            if (!info || ![e reason])
                ZNAssertFailed(__FILE__, __LINE__);
            Entry(info, @"interp", [ZNKelTclInterp class]);
            ZNTclObject *result = Entry(info, @"result", [ZNTclObject class]);
            ZNTclObject *errorCode = Entry(info, @"errorCode", [ZNTclObject class]);
            Entry(info, @"errorInfo", [ZNTclObject class]);
            NSNumber *rc = Entry(info, @"rc", nil);
            NSString *remoteResult = result ? nil : RemoteText(info, @"result");
            NSString *remoteCode = errorCode ? nil : RemoteText(info, @"errorCode");
            if (result && [result tclObjectValue])
                Tcl_SetObjResult(interp, [result tclObjectValue]);
            else
                Tcl_SetObjResult(interp, KelTcl_NewStringObjFromString(remoteResult ? remoteResult
                                                                                    : [e reason]));
            if (errorCode && [errorCode tclObjectValue])
                Tcl_SetObjErrorCode(interp, [errorCode tclObjectValue]);
            else if (remoteCode)
                Tcl_SetObjErrorCode(interp, KelTcl_NewStringObjFromString(remoteCode));
            code = rc ? [rc intValue] : TCL_ERROR;
            return;
        }
        if (IsName(name, ZNKelSysException)) {
            Tcl_SetObjResult(interp, KelTcl_NewStringObjFromString([e reason]));
            return;
        }
        KelTclDStr err;
        Tcl_Obj *value = KelTcl_NewObjFromId(exception, &err);
        Tcl_Obj *shown = value ? KelTcl_NewObjFromId(exception, &err) : NULL;
        if (!value || !shown) {
            if (value) {
                Tcl_IncrRefCount(value);
                Tcl_DecrRefCount(value);
            }
            Tcl_SetObjResult(interp, Tcl_NewStringObj(err.text(), err.length()));
            return;
        }
        Tcl_Obj *words[2] = {Tcl_NewStringObj("NSEXCEPTION", -1), value};
        Tcl_SetObjErrorCode(interp, Tcl_NewListObj(2, words));
        Tcl_SetObjResult(interp, shown);
    });
    if (failure) {
        // Reading the exception raised in turn: report that, not a crash.
        Tcl_SetObjResult(interp, Tcl_NewStringObj("exception while converting an exception", -1));
        return TCL_ERROR;
    }
    return code;
}

// The return options hold errorCode and errorInfo even before Tcl copies
// them into the global variables.
static Tcl_Obj *ReturnOption(Tcl_Interp *interp, Tcl_Obj *options, const char *key,
                             const char *global) {
    Tcl_Obj *k = Tcl_NewStringObj(key, -1);
    Tcl_IncrRefCount(k);
    Tcl_Obj *value = NULL;
    if (options)
        Tcl_DictObjGet(NULL, options, k, &value);
    Tcl_DecrRefCount(k);
    if (!value)
        value = Tcl_GetVar2Ex(interp, global, NULL, TCL_GLOBAL_ONLY);
    return value ? value : Tcl_NewObj();
}

static NSException *CarriedException(Tcl_Obj *errorCode) {
    int count = 0;
    Tcl_Obj **items = NULL;
    if (Tcl_ListObjGetElements(NULL, errorCode, &count, &items) != TCL_OK || count < 2)
        return nil;
    if (strcmp(Tcl_GetString(items[0]), "NSEXCEPTION") != 0)
        return nil;
    KelTclDStr err;
    id object = KelTcl_UnwrapId(items[1], &err);
    if (object == ZNID_FAILED || !ZNId_IsKindOf(object, [NSException class])) {
        ZNAssertFailed(__FILE__, __LINE__);
        return nil;
    }
    return (NSException *)object;
}

extern "C" id KelTcl_ExceptionFromError(Tcl_Interp *interp, int rc) {
    if (!interp)
        return nil;
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, rc);
    Tcl_IncrRefCount(options);
    Tcl_Obj *errorCode = ReturnOption(interp, options, "-errorcode", "errorCode");
    Tcl_IncrRefCount(errorCode);
    NSException *exception = CarriedException(errorCode);
    if (!exception) {
        Tcl_Obj *errorInfo = ReturnOption(interp, options, "-errorinfo", "errorInfo");
        ZNKelTclInterp *owner = [ZNKelTclInterp interpForTclInterp:interp];
        if (!owner)
            ZNAssertFailed(__FILE__, __LINE__);
        Tcl_Obj *result = Tcl_GetObjResult(interp);
        NSString *text = KelTcl_StringFromObj(KelTcl_Config_VerboseErrors ? errorInfo : result);
        NSMutableDictionary *info = [NSMutableDictionary dictionary];
        [info setObject:[ZNTclObject valueWithTclObjectValue:Tcl_DuplicateObj(result)]
                 forKey:@"result"];
        [info setObject:[ZNTclObject valueWithTclObjectValue:errorCode] forKey:@"errorCode"];
        [info setObject:[ZNTclObject valueWithTclObjectValue:errorInfo] forKey:@"errorInfo"];
        [info setObject:[NSNumber numberWithInt:rc] forKey:@"rc"];
        if (owner)
            [info setObject:owner forKey:@"interp"];
        exception = [NSException exceptionWithName:ZNTclException
                                            reason:(text ? text : @"")userInfo:info];
    }
    Tcl_DecrRefCount(errorCode);
    Tcl_DecrRefCount(options);
    return exception;
}

extern "C" id KelTcl_ObjectDescription(id object) {
    NSString *name = ZNId_ToString(object);
    if (!KelTcl_Config_DescribeValueObjects || !object)
        return name;
    NSString *text = nil;
    id failure =
        ZNGuard([&] { text = [NSString stringWithFormat:@"%@ %@", name, [object description]]; });
    return failure ? name : text;
}

@implementation NSString (ZNTclSupport)
- (id)tclDescription {
    return [self description];
}
@end

@implementation NSNumber (ZNTclSupport)
- (id)tclDescription {
    return [self description];
}
@end

@implementation NSException (ZNTclSupport)
- (id)tclDescription {
    return [NSString stringWithFormat:@"%@ %@", [self name], [self reason]];
}
@end
