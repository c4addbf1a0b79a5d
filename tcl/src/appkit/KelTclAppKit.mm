// The ::appkit commands: a graphical application from Tcl.  They need the
// AppKit integration, which the core loads by name.
#import <Foundation/Foundation.h>

#include "interp/KelTclPrivate.h"
#include "appkit/KelTclAppKit.h"
#include <KelCore/ZNException.h>
#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelTcl/ZNKelTclInterp.h>
#include <KelTcl/KelTclValues.h>

#include <objc/runtime.h>

#include <cstdio>
#include <string>

namespace {

struct AppkitCommand {
    const char *name;
    Tcl_ObjCmdProc *proc;
    unsigned char exported;
};

const AppkitCommand kCommands[] = {
    {"run", KelTcl_AppkitRunObjCmd, 0},
    {"after", KelTcl_AppkitAfterObjCmd, 0},
    {"load", KelTcl_AppkitLoadObjCmd, 0},
    {nullptr, nullptr, 0},
};

// +loadAppKit inside the exception helper: a failing load is a NO.
bool LoadAppKit(void) {
    BOOL loaded = NO;
    id failure = ZNGuard([&] { loaded = [ZNInterp loadAppKit]; });
    return !failure && loaded;
}

int Fail(Tcl_Interp *interp, const char *text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_ERROR;
}

} // namespace

extern "C" int KelTcl_InitAppKit(Tcl_Interp *interp) {
    if (!interp)
        return 0;
    Tcl_Namespace *ns = Tcl_FindNamespace(interp, "::appkit", NULL, TCL_GLOBAL_ONLY);
    if (!ns)
        ns = Tcl_CreateNamespace(interp, "::appkit", NULL, NULL);
    if (!ns)
        return 1;
    char full[200];
    for (const AppkitCommand *row = kCommands; row->name; row++) {
        snprintf(full, sizeof full, "%s::%s", "::appkit", row->name);
        Tcl_CreateObjCommand(interp, full, row->proc, NULL, NULL);
        if (row->exported && Tcl_Export(interp, ns, row->name, 0) != TCL_OK)
            return 1;
    }
    return 0;
}

// What is sent to AppKit, which the bridge reaches by name and never links.
@interface NSObject (KelTclNibLoading)
- (BOOL)loadScriptNibNamed:(NSString *)nib; // NSApplication, in the integration
- (void)ignoreDocumentArguments;            // the same
@end

@protocol KelTclApplication
- (id)sharedApplication; // sent to the class
- (BOOL)isRunning;
- (void)run;
@end

namespace {
// Schedules code on the interpreter's object, reported there when it fails.
void scheduleCode(Tcl_Interp *interp, NSString *code, double delay) {
    id target = [ZNKelTclInterp interpForTclInterp:interp];
    [target performSelector:@selector(evalStringReportError:) withObject:code afterDelay:delay];
}

// The nib as a file when the name looks like a path, else "<OS>_<name>" or
// "<name>" from the main bundle.
bool loadNib(NSString *nib, id application) { return [application loadScriptNibNamed:nib]; }

int raisedResult(Tcl_Interp *interp, id raised) {
    NSString *reason =
        [raised respondsToSelector:@selector(reason)] ? [raised reason] : [raised description];
    return Fail(interp, [[reason description] UTF8String]);
}
} // namespace

extern "C" int KelTcl_AppkitRunObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                      Tcl_Obj *const objv[]) {
    if (!LoadAppKit())
        return Fail(interp, "could not load appkit");
    Class appClass = objc_lookUpClass("ZNApplication");
    Class nsApplication = objc_lookUpClass("NSApplication");
    if (!appClass || !nsApplication)
        return Fail(interp, "appkit is not loaded");
    NSString *nib = @"ZNApplication";

    static const char *const options[] = {"-nib", "-class", nullptr};
    int i = 1;
    while (objc - i >= 2) {
        int index;
        if (Tcl_GetIndexFromObj(NULL, objv[i], options, "option", 0, &index) != TCL_OK)
            break;
        id value = KelTcl_GetValueObjectResult(interp, objv[i + 1]);
        if (!value && *Tcl_GetStringResult(interp))
            return TCL_ERROR;
        if (index == 0) {
            nib = [value description];
        } else {
            if (!ZNId_IsPlainClass(value))
                return Fail(interp, "appclass argument is not a class");
            if (!ZNClass_InheritsFrom(reinterpret_cast<Class>(value), nsApplication))
                return Fail(interp, "appclass is not an NSApplication");
            appClass = reinterpret_cast<Class>(value);
        }
        i += 2;
    }
    if (objc - i > 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "?options? ?code?");
        return TCL_ERROR;
    }
    NSString *code = nil;
    if (objc - i == 1) {
        id value = KelTcl_GetValueObjectResult(interp, objv[i]);
        if (!value && *Tcl_GetStringResult(interp))
            return TCL_ERROR;
        code = [value description];
    }

    id *variable = static_cast<id *>(ZNKelSys_AppVariable());
    ZNAssert(variable != nullptr);
    if (!variable)
        return Fail(interp, "appkit is not loaded");
    bool nibFailed = false;
    id raised = ZNGuard([&] {
        if (!*variable) {
            NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
            id application = [(id<KelTclApplication>)appClass sharedApplication];
            nibFailed = !loadNib(nib, application);
            [pool release];
        }
    });
    if (raised)
        return raisedResult(interp, raised);
    if (nibFailed)
        return Fail(interp, (std::string("could not load nib ") + [nib UTF8String]).c_str());
    if (code)
        scheduleCode(interp, code, 0);
    raised = ZNGuard([&] {
        id<KelTclApplication> application = *variable;
        if (![application isRunning]) {
            // The shell's arguments are the script's, not documents.
            if ([(id)application respondsToSelector:@selector(ignoreDocumentArguments)])
                [(id)application ignoreDocumentArguments];
            if ([ZNKelTclInterp respondsToSelector:@selector(setApplicationIcon)])
                [ZNKelTclInterp performSelector:@selector(setApplicationIcon)
                                     withObject:nil
                                     afterDelay:0];
            [application run];
        }
    });
    if (raised)
        return raisedResult(interp, raised);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_AppkitAfterObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                        Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "command ?delay?");
        return TCL_ERROR;
    }
    double delay = 0;
    if (objc == 3 && Tcl_GetDoubleFromObj(interp, objv[2], &delay) != TCL_OK)
        return TCL_ERROR;
    if (!LoadAppKit())
        return Fail(interp, "could not load appkit");
    id value = KelTcl_GetValueObjectResult(interp, objv[1]);
    if (!value && *Tcl_GetStringResult(interp))
        return TCL_ERROR;
    id raised = ZNGuard([&] { scheduleCode(interp, [value description], delay); });
    if (raised)
        return raisedResult(interp, raised);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

extern "C" int KelTcl_AppkitLoadObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                       Tcl_Obj *const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewIntObj(LoadAppKit() ? 1 : 0));
    return TCL_OK;
}
