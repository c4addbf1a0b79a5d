// The declaration commands: declaration text and header files parsed into
// the running system, .cfun files imported, classes and protocols written
// out as declarations.
#import <Foundation/Foundation.h>

#include "info/KelTclDeclsPrivate.h"
#include "interp/KelTclPrivate.h"
#include "define/KelTclMethodsPrivate.h"
#include "convert/KelTclConvert.h"
#include "objects/KelTclValuesPrivate.h"

#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNUnparse.h>
#import <KelCore/ZNInfo.h>

#include <objc/runtime.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int usage(Tcl_Interp *interp, Tcl_Obj *const objv[], const char *arguments) {
    Tcl_WrongNumArgs(interp, 1, objv, arguments);
    return TCL_ERROR;
}

struct FlagWord {
    const char *word;
    int clear;
    int set;
};

const FlagWord kFlagWords[] = {
    {"-no_global", ZNPARSE_DEFINE_CFUNS, 0},        {"-no_type", ZNPARSE_DEFINE_TYPEDEFS, 0},
    {"-no_struct", ZNPARSE_DEFINE_STRUCTS, 0},      {"-no_class", ZNPARSE_DEFINE_CLASSES, 0},
    {"-no_category", ZNPARSE_DEFINE_CATEGORIES, 0}, {"-no_protocol", ZNPARSE_DEFINE_PROTOCOLS, 0},
    {"-no_def", KELTCL_DECL_DEFAULT_FLAGS, 0},      {"-out", 0, ZNPARSE_LIST | ZNPARSE_LIST2},
};

// Empty, or one identifier.
bool isPrefix(const char *text) { return !*text || !*ZNText_SkipIdentifier(text, 0); }

// The parser runs with this interpreter as the language table's current one.
struct CurrentInterp {
    void *saved;
    explicit CurrentInterp(Tcl_Interp *interp) : saved(ZNLang_SetCurrent(KelTcl_Lang, interp)) {}
    ~CurrentInterp() { ZNLang_SetCurrent(KelTcl_Lang, saved); }
    CurrentInterp(const CurrentInterp &) = delete;
    CurrentInterp &operator=(const CurrentInterp &) = delete;
};

// The parser's text is the result in every case; an exception is the error.
int parse(Tcl_Interp *interp, const char *fileName, const char *text, const char *prefix,
          int flags) {
    ZNDStrHolder result;
    int failed = 0;
    id raised = nil;
    {
        CurrentInterp current(interp);
        raised = ZNGuard([&] {
            failed = ZNParse_Declarations(KelTcl_Lang, fileName, text, prefix, &result, flags);
        });
    }
    if (raised)
        return KelTcl_ErrorFromException(interp, raised);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(result.c_str(), result.length()));
    return failed ? TCL_ERROR : TCL_OK;
}

} // namespace

extern "C" int KelTcl_ParseDeclFlags(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[],
                                     int *outFlags, const char **outPrefix, const char **outCpp) {
    int flags = KELTCL_DECL_DEFAULT_FLAGS;
    const char *prefix = nullptr, *cpp = nullptr;
    for (int i = 0; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        if (strcmp(word, "-prefix") == 0) {
            if (++i >= objc) {
                Tcl_SetObjResult(interp, Tcl_NewStringObj("prefix flag needs an argument", -1));
                return TCL_ERROR;
            }
            prefix = Tcl_GetString(objv[i]);
            if (!isPrefix(prefix)) {
                KelTcl_SetResultf(interp, "bad prefix \"%.50s\"", prefix);
                return TCL_ERROR;
            }
            continue;
        }
        if (outCpp && strcmp(word, "-cpp") == 0) {
            if (++i >= objc) {
                Tcl_SetObjResult(interp, Tcl_NewStringObj("cpp flag needs an argument", -1));
                return TCL_ERROR;
            }
            cpp = Tcl_GetString(objv[i]);
            continue;
        }
        const FlagWord *found = nullptr;
        for (const FlagWord &row : kFlagWords)
            if (strcmp(word, row.word) == 0)
                found = &row;
        if (!found) {
            KelTcl_SetResultf(interp, "bad flag \"%.50s\"", word);
            return TCL_ERROR;
        }
        flags = (flags & ~found->clear) | found->set;
    }
    if (outFlags)
        *outFlags = flags;
    if (outPrefix)
        *outPrefix = prefix;
    if (outCpp)
        *outCpp = cpp;
    return TCL_OK;
}

extern "C" int KelTcl_CdefineObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    if (objc < 2)
        return usage(interp, objv, "?flags? stuff");
    int flags = 0;
    const char *prefix = nullptr;
    if (KelTcl_ParseDeclFlags(interp, objc - 2, objv + 1, &flags, &prefix, nullptr) != TCL_OK)
        return TCL_ERROR;
    return parse(interp, nullptr, Tcl_GetString(objv[objc - 1]), prefix, flags);
}

extern "C" int KelTcl_CincludeObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                     Tcl_Obj *const objv[]) {
    if (objc < 2)
        return usage(interp, objv, "?flags? filename");
    int flags = 0;
    const char *prefix = nullptr, *cpp = nullptr;
    if (KelTcl_ParseDeclFlags(interp, objc - 2, objv + 1, &flags, &prefix, &cpp) != TCL_OK)
        return TCL_ERROR;
    Tcl_DString native;
    Tcl_DStringInit(&native);
    std::string fileName =
        Tcl_UtfToExternalDString(nullptr, Tcl_GetString(objv[objc - 1]), -1, &native);
    Tcl_DStringFree(&native);
    if (!cpp)
        return parse(interp, fileName.c_str(), nullptr, prefix, flags);

    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = TCL_ERROR;
    id raised = ZNGuard([&] {
        ZNDStrHolder output, messages;
        if (ZNParse_PreprocessFile(fileName.c_str(), output.get(), cpp, messages.get())) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(messages.c_str(), messages.length()));
            return;
        }
        if (messages.length() > 0)
            ZNLang_Warning(KelTcl_Lang, "%s", messages.c_str());
        rc = parse(interp, nullptr, output.c_str(), prefix, flags);
    });
    if (raised)
        rc = KelTcl_ErrorFromException(interp, raised);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_CimpObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc > 2)
        return usage(interp, objv, "?filename?");
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSString *name = objc == 2 ? KelTcl_StringFromObj(objv[1]) : nil;
    id raised = ZNGuard([&] { [ZNInterp cimpFromStandardPath:name]; });
    int rc = raised ? KelTcl_ErrorFromException(interp, raised) : TCL_OK;
    if (!raised)
        Tcl_ResetResult(interp);
    KelTcl_ReleasePool(pool);
    return rc;
}

extern "C" int KelTcl_UnparseObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    static const char *const kFlags[] = {"-decompile", "-verbose", nullptr};
    if (objc < 2)
        return usage(interp, objv, "?flags? obj");
    int flags = ZNUNPARSE_PRETTY;
    for (int i = 1; i < objc - 1; i++) {
        if (Tcl_GetString(objv[i])[0] != '-')
            return usage(interp, objv, "?flags? obj");
        int index = 0;
        if (Tcl_GetIndexFromObj(interp, objv[i], kFlags, "flag", 0, &index) != TCL_OK)
            return TCL_ERROR;
        flags |= index == 0 ? ZNUNPARSE_DECOMPILE : ZNUNPARSE_EXPAND;
    }
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    int rc = TCL_ERROR;
    id object = KelTcl_GetObjectFromObj(interp, objv[objc - 1]);
    if (object == ZNID_FAILED) {
        KelTcl_ReleasePool(pool);
        return TCL_ERROR;
    }
    ZNDStrHolder text;
    int failed = 1;
    id raised = ZNGuard([&] { failed = ZNUnparse_Object(KelTcl_Lang, object, &text, flags); });
    if (!raised && failed < 0) {
        KelTcl_SetResultf(interp, "cannot unparse \"%.50s\"", Tcl_GetString(objv[objc - 1]));
        KelTcl_ReleasePool(pool);
        return TCL_ERROR;
    }
    if (raised) {
        rc = KelTcl_ErrorFromException(interp, raised);
    } else {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), text.length()));
        rc = failed ? TCL_ERROR : TCL_OK;
    }
    KelTcl_ReleasePool(pool);
    return rc;
}
