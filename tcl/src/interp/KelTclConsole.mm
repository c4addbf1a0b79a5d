// Console commands: igets and iputs read and write through the
// interpreter's interactor when it has one (a window or a pipe to another
// process) and are Tcl's own gets and puts otherwise; dmsg hands out the
// debug text the bridge collected.
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"

#import <Foundation/Foundation.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

#include <KelCore/ZNDStr.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNInteractor.h>
#import <KelTcl/ZNKelTclInterp.h>

unsigned char KelTcl_DebugMode = 0;

namespace {

// The debug text of every thread, under its lock.
std::mutex sDebugLock;
ZNDStr *sDebugText;

int wrongConsoleArgs(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *usage) {
    Tcl_WrongNumArgs(interp, 1, objv, usage);
    return TCL_ERROR;
}

// The interactor of the interpreter's object, or nil.
id interactorOf(Tcl_Interp *interp) {
    id object = [ZNKelTclInterp _interpForTclInterp:interp];
    return object ? [(ZNKelTclInterp *)object _interactor] : nil;
}

// Tcl's own command of that name (the global one), with the same words.
int tclCommand(const char *name, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, name, &info) || !info.objProc) {
        KelTcl_SetResultf(interp, "no command \"%s\"", name);
        return TCL_ERROR;
    }
    return info.objProc(info.objClientData, interp, objc, objv);
}

} // namespace

extern "C" void KelTcl_DebugMessage(const char *format, ...) {
    if (!KelTcl_DebugMode)
        return;
    std::lock_guard<std::mutex> guard(sDebugLock);
    if (!sDebugText)
        sDebugText = ZNDStr_New();
    va_list args;
    va_start(args, format);
    ZNDStr_VAppendf(sDebugText, format, args);
    va_end(args);
}

extern "C" int KelTcl_IgetsObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2 && objc != 3)
        return wrongConsoleArgs(interp, objv, "channelId ?varName?");
    id interactor = strcmp(Tcl_GetString(objv[1]), "stdin") == 0 ? interactorOf(interp) : nil;
    if (!interactor || ![interactor respondsToSelector:@selector(readLineWithPrompt:
                                                                                and:defaultText:)])
        return tclCommand("::gets", interp, objc, objv);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSString *line = nil;
    id raised = ZNGuard([&] {
        line = [(ZNInteractor *)interactor readLineWithPrompt:@"" and:@"" defaultText:@""];
    });
    int rc = TCL_OK;
    if (raised) {
        rc = KelTcl_ErrorFromException(interp, raised);
    } else {
        // End of input reads as gets at the end of a file: -1 or "".
        const char *text = line ? [line UTF8String] : "";
        int length = (int)strlen(text);
        if (length && text[length - 1] == '\n')
            length--;
        Tcl_Obj *value = Tcl_NewStringObj(text, length);
        if (objc == 3) {
            if (!Tcl_ObjSetVar2(interp, objv[2], nullptr, value,
                                TCL_LEAVE_ERR_MSG | TCL_PARSE_PART1))
                rc = TCL_ERROR;
            else
                Tcl_SetObjResult(interp, Tcl_NewIntObj(line ? length : -1));
        } else {
            Tcl_SetObjResult(interp, value);
        }
    }
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_IputsObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int first = 1;
    bool newline = true;
    if (objc > 1 && strcmp(Tcl_GetString(objv[1]), "-nonewline") == 0) {
        newline = false;
        first = 2;
    }
    int remaining = objc - first;
    if (remaining < 1 || remaining > 3)
        return wrongConsoleArgs(interp, objv, "?-nonewline? ?channelId? string");
    const char *channel = remaining == 1 ? "stdout" : Tcl_GetString(objv[first]);
    id interactor = strcmp(channel, "stdout") == 0 ? interactorOf(interp) : nil;
    if (!interactor || ![interactor respondsToSelector:@selector(printOut:)])
        return tclCommand("::puts", interp, objc, objv);
    int length = 0;
    const char *text = Tcl_GetStringFromObj(objv[remaining == 1 ? first : first + 1], &length);
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    id raised = ZNGuard([&] {
        NSString *string = [[[NSString alloc] initWithBytes:text
                                                     length:(NSUInteger)length
                                                   encoding:NSUTF8StringEncoding] autorelease];
        [(ZNInteractor *)interactor printOut:string ? string : @""];
        if ([interactor respondsToSelector:@selector(window)]) {
            id window = [interactor performSelector:@selector(window)];
            if ([window respondsToSelector:@selector(displayIfNeeded)])
                [window performSelector:@selector(displayIfNeeded)];
        }
        if (newline)
            [(ZNInteractor *)interactor printOut:@"\n"];
    });
    int rc = raised ? KelTcl_ErrorFromException(interp, raised) : TCL_OK;
    if (!raised)
        Tcl_ResetResult(interp);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_DmsgObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 1)
        return wrongConsoleArgs(interp, objv, "");
    if (!KelTcl_DebugMode) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("not in debug mode", -1));
        return TCL_ERROR;
    }
    std::lock_guard<std::mutex> guard(sDebugLock);
    if (sDebugText) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(sDebugText->string, sDebugText->length));
        ZNDStr_SetLength(sDebugText, 0);
    } else {
        Tcl_ResetResult(interp);
    }
    return TCL_OK;
}
