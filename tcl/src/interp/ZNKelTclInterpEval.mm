// Evaluation, invocation of stored code and variables of ZNKelTclInterp.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include "vars/KelTclVars.h"
#import "interp/ZNKelTclInterpPrivate.h"
#import "convert/KelTclConvert.h"
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNInterpEntry.h>
#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNNamespace.h>
#import <KelTcl/ZNKelTclInterp.h>
#import <KelTcl/ZNTclObject.h>

#include <string>

// Exported by libtcl8.6 but declared only in its internal headers.
extern "C" int Tcl_PushCallFrame(Tcl_Interp *, Tcl_CallFrame *, Tcl_Namespace *, int);
extern "C" void Tcl_PopCallFrame(Tcl_Interp *);

namespace {

// -invoke: binds its arguments in a namespace of its own per nesting depth,
// so that a nested invocation cannot delete its caller's variables.

enum ScopeKind { kGlobal, kLocal, kNamespace, kIllegal };

ScopeKind KindOf(id scope) {
    if (!scope || [scope isEqual:ZNScopeGlobal])
        return kGlobal;
    if ([scope isEqual:ZNScopeLocal])
        return kLocal;
    if ([scope isKindOfClass:[ZNNamespace class]])
        return kNamespace;
    return kIllegal;
}

ZN_NORETURN void RaiseDead(ZNKelTclInterp *interp) {
    [NSException raise:NSGenericException
                format:@"%@ has no Tcl interpreter", ZNId_ToString(interp)];
    __builtin_unreachable();
}

const char *Text(NSString *s) {
    const char *c = [s UTF8String];
    return c ? c : "";
}

std::string NamespacedName(ZNNamespace *ns, NSString *name) {
    return std::string("::") + Text([ns fullNameSeparatedWith:@"::"]) + "::" + Text(name);
}

// Name and flags of a variable in a scope.
std::string VariableName(NSString *name, id scope, int *flags, bool set) {
    const int common = TCL_LEAVE_ERR_MSG | 0x400; /* parse "a(b)" names */
    const char *text = Text(name);
    switch (KindOf(scope)) {
    case kLocal: *flags = common; return text;
    case kNamespace: *flags = common; return NamespacedName(scope, name);
    case kIllegal:
        ZNLang_Warning(KelTcl_Lang, set ? "illegal scope in setVariable; assuming global"
                                        : "illegal scope in getVariable; assuming global");
        break;
    case kGlobal: break;
    }
    *flags = common | TCL_GLOBAL_ONLY;
    return text;
}

} // namespace

@implementation ZNKelTclInterp (EvalPrivate)

- (void)_raiseTclError:(int)rc {
    NSException *e = KelTcl_ExceptionFromError(_interp, rc);
    if (!e) {
        ZNAssertFailed(__FILE__, __LINE__);
        e = [NSException exceptionWithName:ZNTclException
                                    reason:KelTcl_StringFromObj(Tcl_GetObjResult(_interp))
                                  userInfo:nil];
    }
    [e raise];
}

// Runs code (or a file) in the scope; the Tcl return code.
- (int)_evalObj:(Tcl_Obj *)code scope:(id)scope file:(const char *)file {
    switch (KindOf(scope)) {
    case kGlobal:
        if (file)
            return Tcl_EvalFile(_interp, file);
        return Tcl_EvalObjEx(_interp, code, TCL_EVAL_GLOBAL);
    case kLocal:
        if (file)
            return Tcl_EvalFile(_interp, file);
        return Tcl_EvalObjEx(_interp, code, 0);
    case kNamespace: {
        Tcl_Namespace *ns = [self _getTclNamespace:scope];
        if (!ns)
            return TCL_ERROR;
        Tcl_CallFrame frame;
        if (Tcl_PushCallFrame(_interp, &frame, ns, 0) != TCL_OK)
            return TCL_ERROR;
        int rc = file ? Tcl_EvalFile(_interp, file) : Tcl_EvalObjEx(_interp, code, 0);
        Tcl_PopCallFrame(_interp);
        return rc;
    }
    case kIllegal: break;
    }
    Tcl_SetObjResult(_interp, Tcl_NewStringObj("illegal scope", -1));
    return TCL_ERROR;
}

@end

@implementation ZNKelTclInterp (Evaluation)

- (id)_enteredEvaluate:(NSString *)source
            interactor:(id)interactor
              debugger:(NSString *)debugger
                 scope:(id)scope
            otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    Tcl_Obj *code = KelTcl_NewStringObjFromString(source);
    Tcl_IncrRefCount(code);
    id savedInteractor = [self _interactor];
    [self _setInteractor:interactor];
    Tcl_ResetResult(_interp);
    void *savedCurrent = ZNLang_SetCurrent(KelTcl_Lang, _interp);
    int rc = [self _evalObj:code scope:scope file:NULL];
    ZNLang_SetCurrent(KelTcl_Lang, savedCurrent);
    [self _setInteractor:savedInteractor];
    Tcl_DecrRefCount(code);
    if (rc == TCL_ERROR)
        [self _raiseTclError:TCL_ERROR];
    return [ZNTclObject valueWithTclObjectValue:Tcl_GetObjResult(_interp)];
}

- (id)_enteredEvaluateFile:(NSString *)path
                interactor:(id)interactor
                  debugger:(NSString *)debugger
                     scope:(id)scope
                otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)flags;
    if (!path)
        [NSException raise:NSGenericException format:@"evaluate *nil* file"];
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    id savedInteractor = [self _interactor];
    [self _setInteractor:interactor];
    Tcl_ResetResult(_interp);
    int rc = [self _evalObj:NULL scope:scope file:[path fileSystemRepresentation]];
    [self _setInteractor:savedInteractor];
    if (rc == TCL_ERROR)
        [self _raiseTclError:TCL_ERROR];
    return [ZNTclObject valueWithTclObjectValue:Tcl_GetObjResult(_interp)];
}

- (id)compileAndLoad:(NSString *)source scope:(id)scope otherFlags:(unsigned int)flags {
    (void)scope;
    (void)flags;
    return [ZNTclObject valueWithStringValue:source];
}

- (id)_enteredInvoke:(id)compiled
           arguments:(NSArray *)arguments
          interactor:(id)interactor
            debugger:(NSString *)debugger
               scope:(id)scope
          otherFlags:(unsigned int)flags {
    (void)debugger;
    (void)scope;
    (void)flags;
    NSUInteger count = [arguments count];
    if (count < 2)
        [NSException raise:NSInvalidArgumentException
                    format:@"-[%@ %s] needs at least two arguments", [self class],
                           sel_getName(@selector(invoke:
                                              arguments:interactor:debugger:scope:otherFlags:))];
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    ZNTclObject *code = [self coerceValue:compiled];

    char nsName[64];
    // Nested invocations on this thread each get a namespace of their own.
    int &depth = KelTcl_Thread()->invokeDepth;
    snprintf(nsName, sizeof nsName, "::keltcl::__tmp_eval__%d", depth);
    Tcl_Namespace *ns = Tcl_CreateNamespace(_interp, nsName, NULL, NULL);
    if (!ns)
        [self _raiseTclError:TCL_ERROR];
    Tcl_CallFrame frame;
    if (Tcl_PushCallFrame(_interp, &frame, ns, 0) != TCL_OK) {
        Tcl_DeleteNamespace(ns);
        [self _raiseTclError:TCL_ERROR];
    }
    depth++;
    int rc = TCL_OK;
    bool setFailed = false;
    Tcl_Interp *interp = _interp;
    ZNKelTclInterp *me = self;
    Tcl_Obj *body = [code tclObjectValue];
    id failure = ZNGuard([&] {
        for (NSUInteger i = 0; i < count && !setFailed; i++) {
            std::string name;
            if (i == 0)
                name = "self";
            else if (i == 1)
                name = "_cmd";
            else if (count == 3)
                name = "sender";
            else
                name = "arg" + std::to_string(i - 2);
            ZNTclObject *value = [me coerceValue:[arguments objectAtIndex:i]];
            Tcl_Obj *held = value ? [value tclObjectValue] : Tcl_NewObj();
            if (!Tcl_SetVar2Ex(interp, name.c_str(), NULL, held,
                               TCL_NAMESPACE_ONLY | TCL_LEAVE_ERR_MSG))
                setFailed = true;
        }
        if (setFailed)
            return;
        id savedInteractor = [me _interactor];
        [me _setInteractor:interactor];
        Tcl_ResetResult(interp);
        void *savedCurrent = ZNLang_SetCurrent(KelTcl_Lang, interp);
        Tcl_Obj *ivars = KelTclVars_BindIvars(interp, Tcl_GetString(body), TCL_NAMESPACE_ONLY);
        rc = Tcl_EvalObjEx(interp, body, 0);
        KelTclVars_UnbindIvars(interp, ivars, TCL_NAMESPACE_ONLY);
        ZNLang_SetCurrent(KelTcl_Lang, savedCurrent);
        [me _setInteractor:savedInteractor];
    });
    depth--;
    if (failure || setFailed) {
        // The error's state is read before the frame goes.
        NSException *e = setFailed ? KelTcl_ExceptionFromError(_interp, TCL_ERROR) : nil;
        Tcl_PopCallFrame(_interp);
        Tcl_DeleteNamespace(ns);
        if (failure)
            ZNException_Reraise(failure);
        [e raise];
    }
    Tcl_PopCallFrame(_interp);
    Tcl_DeleteNamespace(ns);
    if (rc == TCL_ERROR)
        [self _raiseTclError:TCL_ERROR];
    return [ZNTclObject valueWithTclObjectValue:Tcl_GetObjResult(_interp)];
}

// The entries from Objective-C: each nests on the thread's stack.
- (id)evaluate:(NSString *)source
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    id result = nil;
    ZNInterpEnter([&] {
        result = [self _enteredEvaluate:source
                             interactor:interactor
                               debugger:debugger
                                  scope:scope
                             otherFlags:flags];
    });
    return result;
}

- (id)evaluateFile:(NSString *)path
        interactor:(id)interactor
          debugger:(NSString *)debugger
             scope:(id)scope
        otherFlags:(unsigned int)flags {
    id result = nil;
    ZNInterpEnter([&] {
        result = [self _enteredEvaluateFile:path
                                 interactor:interactor
                                   debugger:debugger
                                      scope:scope
                                 otherFlags:flags];
    });
    return result;
}

- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    id result = nil;
    ZNInterpEnter([&] {
        result = [self _enteredInvoke:compiled
                            arguments:arguments
                           interactor:interactor
                             debugger:debugger
                                scope:scope
                           otherFlags:flags];
    });
    return result;
}

- (id)result {
    return _interp ? [ZNTclObject valueWithTclObjectValue:Tcl_GetObjResult(_interp)] : nil;
}

- (void)setVariableNamed:(NSString *)name
                 inScope:(id)scope
                 toValue:(id)value
              otherFlags:(unsigned int)flags {
    (void)flags;
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    int tclFlags = 0;
    std::string full = VariableName(name, scope, &tclFlags, true);
    ZNTclObject *coerced = [self coerceValue:value];
    Tcl_Obj *held = coerced ? [coerced tclObjectValue] : Tcl_NewObj();
    Tcl_Obj *part1 = Tcl_NewStringObj(full.c_str(), -1);
    Tcl_IncrRefCount(part1);
    Tcl_Obj *set = Tcl_ObjSetVar2(_interp, part1, NULL, held, tclFlags);
    Tcl_DecrRefCount(part1);
    if (!set)
        [self _raiseTclError:TCL_ERROR];
}

- (id)getValueForVariableNamed:(NSString *)name inScope:(id)scope otherFlags:(unsigned int)flags {
    (void)flags;
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    int tclFlags = 0;
    std::string full = VariableName(name, scope, &tclFlags, false);
    Tcl_Obj *part1 = Tcl_NewStringObj(full.c_str(), -1);
    Tcl_IncrRefCount(part1);
    Tcl_Obj *value = Tcl_ObjGetVar2(_interp, part1, NULL, tclFlags);
    Tcl_DecrRefCount(part1);
    if (!value)
        [self _raiseTclError:TCL_ERROR];
    return [ZNTclObject valueWithTclObjectValue:value];
}

- (void)linkVariableName:(NSString *)name typeEncoding:(const char *)type address:(void *)address {
    if (!_interp)
        RaiseDead(self);
    KelTclRelease_BeforeScript();
    [self unlinkVariableName:name];
    if (KelTcl_LinkVar(_interp, Text(name), address, type) != TCL_OK)
        [self _raiseTclError:TCL_ERROR];
}

- (void)unlinkVariableName:(NSString *)name {
    if (_interp)
        KelTcl_UnlinkVar(_interp, Text(name));
}

- (id)currentScope {
    if (!_interp)
        return ZNScopeGlobal;
    Tcl_InterpState state = Tcl_SaveInterpState(_interp, TCL_OK);
    int level = 0;
    if (Tcl_Eval(_interp, "info level") == TCL_OK)
        Tcl_GetIntFromObj(NULL, Tcl_GetObjResult(_interp), &level);
    Tcl_RestoreInterpState(_interp, state);
    return level ? ZNScopeLocal : ZNScopeGlobal;
}

@end
