// xinfo (also ::keltcl::info): the running Objective-C world and the
// bridge described by the core's listings and unparser.
#import <Foundation/Foundation.h>

#include "info/KelTclDeclsPrivate.h"
#include "interp/KelTclPrivate.h"
#include "objects/KelTclValuesPrivate.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNRef.h>
#include <KelCore/ZNUnparse.h>

#include <objc/runtime.h>

#include <cstring>
#include <string>

namespace {

enum Option {
    kClasses,
    kIds,
    kProtocols,
    kReferences,
    kTypes,
    kFunctions,
    kGlobals,
    kConstants,
    kMethods,
    kIvars,
    kArgnames,
    kArgtypes,
    kBody,
    kLanguage,
    kIvtype,
    kVersion,
    kLibrary,
    kArch,
    kOs,
    kOsversion,
    kVarnel,
    kCopyright
};

const char *const kOptions[] = {
    "classes", "ids",   "protocols", "references", "types",  "functions", "globals", "constants",
    "methods", "ivars", "argnames",  "argtypes",   "body",   "language",  "ivtype",  "version",
    "library", "arch",  "os",        "osversion",  "varnel", "copyright", nullptr};

const char kListUsage[] = "?-all? ?-name? ?-who? ?-decomp? class ?pattern?";

int infoUsage(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *arguments) {
    Tcl_WrongNumArgs(interp, 2, objv, arguments);
    return TCL_ERROR;
}

// The text as the result; a failure's message loses its final line break.
int textResult(Tcl_Interp *interp, ZNDStrHolder &text, bool failed) {
    int n = text.length();
    if (failed && n > 0 && text.c_str()[n - 1] == '\n')
        n--;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), n));
    return failed ? TCL_ERROR : TCL_OK;
}

// The text split at tab characters into a list.
int tabListResult(Tcl_Interp *interp, ZNDStrHolder &text) {
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    const char *p = text.c_str(), *end = p + text.length();
    while (p < end) {
        const char *tab = (const char *)memchr(p, '\t', (size_t)(end - p));
        const char *stop = tab ? tab : end;
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(p, (int)(stop - p)));
        p = tab ? tab + 1 : end;
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// A class (not an instance, nil or a metaclass), else Nil with the message.
Class classArgument(Tcl_Interp *interp, Tcl_Obj *word) {
    id object = KelTcl_GetObjectFromObj(interp, word);
    if (object == ZNID_FAILED)
        return Nil;
    if (!object || !class_isMetaClass(object_getClass(object)) ||
        class_isMetaClass((Class)object)) {
        KelTcl_SetResultf(interp, "\"%.50s\" is not a class", Tcl_GetString(word));
        return Nil;
    }
    return (Class)object;
}

const char *patternOf(int objc, Tcl_Obj *const objv[], int index) {
    return index < objc ? Tcl_GetString(objv[index]) : nullptr;
}

int listing(Tcl_Interp *interp, int option, int objc, Tcl_Obj *const objv[]) {
    if (objc > 3)
        return infoUsage(interp, objv, "?pattern?");
    const char *pattern = patternOf(objc, objv, 2);
    ZNDStrHolder text;
    switch (option) {
    case kClasses: ZNList_Classes(pattern, &text); break;
    case kIds: ZNList_Objects(pattern, &text); break;
    case kProtocols: ZNList_Protocols2(pattern, &text); break;
    case kTypes: ZNList_Typedefs(pattern, &text); break;
    case kFunctions: ZNList_CFuns(1, pattern, &text); break;
    case kGlobals: ZNList_CFuns(2, pattern, &text); break;
    default: ZNList_CFuns(3, pattern, &text); break;
    }
    return textResult(interp, text, false);
}

int references(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3 || objc > 4)
        return infoUsage(interp, objv, "obj ?pattern?");
    id object = KelTcl_GetObjectFromObj(interp, objv[2]);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    ZNDStrHolder text;
    ZNRef_List(object, patternOf(objc, objv, 3), ZNREF_INTERPRETERS, &text);
    return textResult(interp, text, false);
}

int members(Tcl_Interp *interp, int option, int objc, Tcl_Obj *const objv[]) {
    static const char *const kFlags[] = {"-all", "-name", "-decompile", "-who", nullptr};
    static const int kBits[] = {ZNLIST_SUPERCLASSES, ZNLIST_NAMES, ZNLIST_DECOMPILE, ZNLIST_PAIRS};
    int flags = 0, i = 2;
    for (; i < objc && Tcl_GetString(objv[i])[0] == '-'; i++) {
        int index = 0;
        if (Tcl_GetIndexFromObj(interp, objv[i], kFlags, "flag", 0, &index) != TCL_OK)
            return TCL_ERROR;
        flags |= kBits[index];
    }
    if (objc - i < 1 || objc - i > 2)
        return infoUsage(interp, objv, kListUsage);
    if ((flags & ZNLIST_DECOMPILE) && (flags & (ZNLIST_NAMES | ZNLIST_PAIRS))) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("cannot use -decomp with -who or -name", -1));
        return TCL_ERROR;
    }
    Class cls = classArgument(interp, objv[i]);
    if (!cls)
        return TCL_ERROR;
    const char *pattern = patternOf(objc, objv, i + 1);
    ZNDStrHolder text;
    if (option == kMethods)
        ZNList_Methods(KelTcl_Lang, cls, pattern, flags, &text);
    else
        ZNList_Ivars(KelTcl_Lang, cls, pattern, flags, &text);
    return (flags & ZNLIST_PAIRS) ? tabListResult(interp, text) : textResult(interp, text, false);
}

int describeOption(Tcl_Interp *interp, int option, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3 || objc > 4)
        return infoUsage(interp, objv, "cfunname | class sel");
    int item = option - kArgnames;
    ZNDStrHolder text;
    int failed = 1;
    if (objc == 3) {
        failed = ZNUnparse_CFun(KelTcl_Lang, Tcl_GetString(objv[2]), item, &text);
    } else {
        Class cls = classArgument(interp, objv[2]);
        if (!cls)
            return TCL_ERROR;
        SEL selector = nullptr;
        if (KelTcl_GetSelectorFromObj(interp, objv[3], &selector) != TCL_OK)
            return TCL_ERROR;
        if (!selector) {
            KelTcl_SetResultf(interp, "expected selector but got \"%.50s\"",
                              Tcl_GetString(objv[3]));
            return TCL_ERROR;
        }
        failed = ZNUnparse_ClassMethod(KelTcl_Lang, cls, selector, 0, item, &text);
    }
    if (!failed && option == kArgtypes)
        return tabListResult(interp, text);
    return textResult(interp, text, failed != 0);
}

int ivtype(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 4)
        return infoUsage(interp, objv, "class ivar");
    Class cls = classArgument(interp, objv[2]);
    if (!cls)
        return TCL_ERROR;
    ZNDStrHolder text;
    int failed = ZNUnparse_ClassIvar(KelTcl_Lang, cls, Tcl_GetString(objv[3]), &text);
    return textResult(interp, text, failed != 0);
}

std::string libraryDirectory(Tcl_Interp *interp) {
    const char *set = Tcl_GetVar(interp, "keltcl_library", TCL_GLOBAL_ONLY);
    if (set && *set)
        return set;
    const char *framework = ZNKelSys_FrameworkPath("KelTcl");
    return std::string(framework ? framework : "") + "/Resources/library";
}

int fact(Tcl_Interp *interp, int option, int objc, Tcl_Obj *const objv[]) {
    if (objc != 2)
        return infoUsage(interp, objv, nullptr);
    std::string text;
    switch (option) {
    case kVersion: text = KelTcl_VersionName(); break;
    case kLibrary: text = libraryDirectory(interp); break;
    case kArch: text = ZNKelSys_ArchName(); break;
    case kOs: text = ZNKelSys_OSName(); break;
    case kOsversion: text = ZNKelSys_OSVersion(nullptr, nullptr); break;
    case kVarnel: text = ZNKelSys_Varnel(); break;
    default: text = ZNKelSys_Copyright(); break;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), (int)text.size()));
    return TCL_OK;
}

int xinfo(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "option ?arg arg ...?");
        return TCL_ERROR;
    }
    int option = 0;
    if (Tcl_GetIndexFromObj(interp, objv[1], kOptions, "option", 0, &option) != TCL_OK)
        return TCL_ERROR;
    switch (option) {
    case kClasses:
    case kIds:
    case kProtocols:
    case kTypes:
    case kFunctions:
    case kGlobals:
    case kConstants: return listing(interp, option, objc, objv);
    case kReferences: return references(interp, objc, objv);
    case kMethods:
    case kIvars: return members(interp, option, objc, objv);
    case kArgnames:
    case kArgtypes:
    case kBody:
    case kLanguage: return describeOption(interp, option, objc, objv);
    case kIvtype: return ivtype(interp, objc, objv);
    default: return fact(interp, option, objc, objv);
    }
}

} // namespace

extern "C" int KelTcl_XinfoObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = TCL_ERROR;
    id raised = ZNGuard([&] { rc = xinfo(interp, objc, objv); });
    if (raised)
        rc = KelTcl_ErrorFromException(interp, raised);
    KelTcl_ReleasePool(pool);
    return rc;
}
