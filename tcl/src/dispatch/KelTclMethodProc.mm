// Method procs: the Tcl procedures that are the bodies of Tcl methods.
//
// A method proc is a real proc of the global namespace, created through
// Tcl's own `proc`, so that it compiles, traces and reports like any other.
// The record keeps its command token: a rename keeps the method, and the
// command's delete trace removes the method from the runtime when the proc
// goes.  The core's release of the handle deletes the command the other
// way round; two flags keep the two paths from running each other.
#include "define/KelTclMethodsPrivate.h"
#include "objects/KelTclValuesPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <atomic>
#include <cstring>
#include <string>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>

#include "interp/KelTclThreads.h"
#include "vars/KelTclVars.h"
#include "dispatch/KelTclDispatch.h"

struct KelTclMethodSource {
    std::atomic<int> refs{1};
    uint64_t serial;
    std::string name;    // the proc's simple name when made
    std::string formals; // the formal list's text
    std::string body;    // the body as written
};

namespace {

// Process-wide: names made on any thread stay unique.  The hidden procs
// count apart, so that running a method never changes the suffix the
// next visible method proc gets.
std::atomic<int> sNameCounter{0};
std::atomic<int> sHiddenCounter{0};
std::atomic<uint64_t> sSourceSerial{0};

KelTclMethodSource *retainSource(KelTclMethodSource *source) {
    source->refs.fetch_add(1, std::memory_order_relaxed);
    return source;
}

void releaseSource(KelTclMethodSource *source) {
    if (source && source->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete source;
}

void freeProc(KelTclMethodProc *proc) {
    if (proc->body)
        Tcl_DecrRefCount(proc->body);
    if (proc->name)
        Tcl_DecrRefCount(proc->name);
    if (proc->formals)
        Tcl_DecrRefCount(proc->formals);
    if (proc->selectorValue)
        Tcl_DecrRefCount(proc->selectorValue);
    releaseSource(proc->source);
    KelTcl_FreeDirectPlan(proc->directPlan);
    KelTclVars_FreeHeadNames(proc->headNames);
    ckfree((char *)proc);
}

// Frees the record once no call runs, the command is gone and the core let go.
void unref(KelTclMethodProc *proc) {
    if (--proc->refCount <= 0 && proc->heldByCore <= 0 && !proc->token)
        freeProc(proc);
}

bool ownedHere(KelTclMethodProc *proc) { return proc->owner == Tcl_GetCurrentThread(); }

void procDeleted(KelTclMethodProc *proc) {
    proc->token = nullptr;
    // The headless body goes with the method (its trace forgets it).
    if (proc->plainToken)
        Tcl_DeleteCommandFromToken(proc->interp, proc->plainToken);
    KelTclThread *thread = KelTcl_Thread();
    if (proc->isCopy) {
        auto at = thread->copies.find({proc->source->serial, proc->interp});
        if (at != thread->copies.end() && at->second == proc)
            thread->copies.erase(at);
    } else if (!thread->releasing) {
        ZNMethodLockGuard guard;
        if (ZNMethodRecord *record = ZNMethod_ForHandle(proc)) {
            Class cls = ZNMethod_RecordClass(record);
            if (class_isMetaClass(cls))
                cls = objc_getClass(class_getName(cls));
            if (cls)
                ZNClass_FlushCaches(cls);
            ZNDStrHolder err;
            thread->removing = 1;
            int failed = ZNMethod_Remove(record, err.get());
            thread->removing = 0;
            ZNAssert(!failed);
            ZNAssert(!ZNMethod_ForHandle(proc));
        }
    }
    unref(proc);
}

void commandTrace(ClientData data, Tcl_Interp *, const char *, const char *, int flags) {
    if (flags & TCL_TRACE_DELETE)
        procDeleted(static_cast<KelTclMethodProc *>(data));
    else if (flags & TCL_TRACE_RENAME)
        static_cast<KelTclMethodProc *>(data)->nameKey = nullptr;
}

void plainTrace(ClientData data, Tcl_Interp *, const char *, const char *, int flags) {
    if (flags & TCL_TRACE_DELETE)
        static_cast<KelTclMethodProc *>(data)->plainToken = nullptr;
}

// The hidden proc of the body without its head, made on first use: a proc
// of the global namespace like the method proc, which calls by name never
// reach.  Null when it cannot be made.
Tcl_Command plainProc(KelTclMethodProc *proc) {
    if (proc->plainToken || proc->plainFailed)
        return proc->plainToken;
    Tcl_Interp *interp = proc->interp;
    proc->plainFailed = 1;
    if (Tcl_InterpDeleted(interp))
        return nullptr;
    std::string hidden;
    do {
        hidden = std::string(Tcl_GetString(proc->name)) + "/plain" +
                 std::to_string(sHiddenCounter.fetch_add(1, std::memory_order_relaxed));
    } while (Tcl_FindCommand(interp, hidden.c_str(), nullptr, TCL_GLOBAL_ONLY));
    std::string full = "::" + hidden;
    Tcl_Obj *words[4] = {Tcl_NewStringObj("::proc", -1),
                         Tcl_NewStringObj(full.c_str(), (int)full.size()), proc->formals,
                         Tcl_NewStringObj(Tcl_GetString(proc->body), -1)};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    Tcl_Command token = nullptr;
    if (Tcl_EvalObjv(interp, 4, words, TCL_EVAL_GLOBAL) == TCL_OK)
        token = Tcl_FindCommand(interp, full.c_str(), nullptr, TCL_GLOBAL_ONLY);
    // (A script's own `proc` may have deleted the method meanwhile.)
    if (token &&
        (!proc->token ||
         Tcl_TraceCommand(interp, full.c_str(), TCL_TRACE_DELETE, plainTrace, proc) != TCL_OK ||
         Tcl_HideCommand(interp, full.c_str(), hidden.c_str()) != TCL_OK)) {
        Tcl_UntraceCommand(interp, full.c_str(), TCL_TRACE_DELETE, plainTrace, proc);
        Tcl_DeleteCommandFromToken(interp, token);
        token = nullptr;
    }
    Tcl_RestoreInterpState(interp, state);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (token) {
        proc->plainToken = token;
        proc->plainFailed = 0;
    }
    return token;
}

void *impRetain(void *handle) {
    if (handle)
        static_cast<KelTclMethodProc *>(handle)->heldByCore++;
    return handle;
}

// The core lets go of a handle on whatever thread removes the method; the
// proc's own thread deletes it.
void impRelease(void *handle) {
    if (!handle)
        return;
    KelTclMethodProc *proc = static_cast<KelTclMethodProc *>(handle);
    if (ownedHere(proc))
        KelTcl_ReleaseProcHere(proc);
    else
        KelTcl_PostProcRelease(proc->owner, proc);
}

// The head that makes instance variables visible, on the body's first line.
void bodyHead(Tcl_Interp *interp, Tcl_Obj *body, Tcl_Obj *formals, ZNDStr *head) {
    int length = 0;
    const char *text = Tcl_GetStringFromObj(body, &length);
    KelTclVars_BodyHead(interp, text, length, formals, head);
}

int setProcError(Tcl_Interp *interp, const std::string &text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), (int)text.size()));
    return TCL_ERROR;
}

// The argument checks of `proc`, with the texts of method procs.
int checkFormals(Tcl_Interp *interp, const char *procName, Tcl_Obj *formals) {
    int count = 0;
    Tcl_Obj **items = nullptr;
    if (Tcl_ListObjGetElements(interp, formals, &count, &items) != TCL_OK)
        return TCL_ERROR;
    for (int k = 0; k < count; k++) {
        int fields = 0;
        Tcl_Obj **parts = nullptr;
        if (Tcl_ListObjGetElements(interp, items[k], &fields, &parts) != TCL_OK)
            return TCL_ERROR;
        if (fields > 2)
            return setProcError(interp, std::string("too many fields in argument specifier \"") +
                                            Tcl_GetString(items[k]) + "\"");
        const char *name = fields ? Tcl_GetString(parts[0]) : "";
        size_t length = strlen(name);
        if (!length)
            return setProcError(interp, std::string("method \"") + procName +
                                            "\" has argument with no name");
        if (strchr(name, '(') && name[length - 1] == ')')
            return setProcError(interp, std::string("method \"") + procName +
                                            "\" has formal parameter \"" + name +
                                            "\" that is an array element");
    }
    return TCL_OK;
}

// Tcl's error line of a procedure, rewritten as the line of a method.
void rewriteErrorInfo(Tcl_Interp *interp, const char *name) {
    Tcl_Obj *options = Tcl_GetReturnOptions(interp, TCL_ERROR);
    Tcl_IncrRefCount(options);
    Tcl_Obj *key = Tcl_NewStringObj("-errorinfo", -1);
    Tcl_IncrRefCount(key);
    Tcl_Obj *info = nullptr;
    if (Tcl_DictObjGet(nullptr, options, key, &info) == TCL_OK && info) {
        std::string text = Tcl_GetString(info);
        std::string changed;
        static const char kRun[] = "\n    (procedure \"";
        static const char kCompile[] = "\n    (compiling body of proc \"";
        size_t at = text.rfind(kRun);
        if (at != std::string::npos) {
            size_t line = text.find("\" line ", at + sizeof kRun - 1);
            size_t close = line == std::string::npos ? line : text.find(')', line);
            if (close != std::string::npos) {
                int number = atoi(text.c_str() + line + 7);
                char buffer[128];
                snprintf(buffer, sizeof buffer, "\n    (method \"%.50s\" line %d)", name, number);
                changed = text.substr(0, at) + buffer + text.substr(close + 1);
            }
        } else if ((at = text.rfind(kCompile)) != std::string::npos) {
            size_t line = text.find("\", line ", at + sizeof kCompile - 1);
            size_t close = line == std::string::npos ? line : text.find(')', line);
            if (close != std::string::npos) {
                int number = atoi(text.c_str() + line + 8);
                char buffer[160];
                snprintf(buffer, sizeof buffer,
                         "\n    (compiling body of method \"%.*s%s\", line %d)", 50, name,
                         strlen(name) > 50 ? "..." : "", number);
                changed = text.substr(0, at) + buffer + text.substr(close + 1);
            }
        }
        if (!changed.empty()) {
            Tcl_Obj *result = Tcl_GetObjResult(interp);
            Tcl_IncrRefCount(result);
            Tcl_Obj *copy = Tcl_DuplicateObj(options);
            Tcl_DictObjPut(nullptr, copy, key,
                           Tcl_NewStringObj(changed.c_str(), (int)changed.size()));
            Tcl_SetReturnOptions(interp, copy);
            Tcl_SetObjResult(interp, result);
            Tcl_DecrRefCount(result);
        }
    }
    Tcl_DecrRefCount(key);
    Tcl_DecrRefCount(options);
}

// Tcl's wrong-number-of-arguments text, said as for a method.
void rewriteArgumentCount(KelTclMethodProc *proc, int objc, const char *name) {
    Tcl_Interp *interp = proc->interp;
    if (strncmp(Tcl_GetStringResult(interp), "wrong # args: should be \"", 25) != 0)
        return;
    int count = 0;
    Tcl_Obj **formals = nullptr;
    if (Tcl_ListObjGetElements(nullptr, proc->formals, &count, &formals) != TCL_OK)
        return;
    int given = objc - 1;
    std::string text;
    Tcl_Obj *last = nullptr;
    if (count)
        Tcl_ListObjIndex(nullptr, formals[count - 1], 0, &last);
    bool collects = last && strcmp(Tcl_GetString(last), "args") == 0;
    if (given > count && !collects) {
        text = std::string("called \"") + name + "\" with too many arguments";
    } else {
        for (int k = given; k < count; k++) {
            Tcl_Obj *formalName = nullptr;
            int fields = 0;
            if (Tcl_ListObjLength(nullptr, formals[k], &fields) != TCL_OK || fields > 1)
                continue;
            Tcl_ListObjIndex(nullptr, formals[k], 0, &formalName);
            text = std::string("no value given for parameter \"") + Tcl_GetString(formalName) +
                   "\" to \"" + name + "\"";
            break;
        }
    }
    if (!text.empty())
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), (int)text.size()));
}

// Tcl's procedure entry, which a method proc's command calls in turn.
std::atomic<Tcl_ObjCmdProc *> sProcEntry{nullptr};

// What Tcl's error says of a method proc's call, said as for a method.
void finishCall(KelTclMethodProc *proc, int rc, int objc, Tcl_Obj *const objv[]) {
    if (rc != TCL_ERROR)
        return;
    rewriteArgumentCount(proc, objc, Tcl_GetString(objv[0]));
    rewriteErrorInfo(proc->interp, Tcl_GetString(objv[0]));
}

// The command of a method proc: Tcl's procedure, with the method's error
// texts also when a script calls the proc by its name.
int methodProcObjCmd(ClientData procData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int rc = sProcEntry.load()(procData, interp, objc, objv);
    Tcl_Command token =
        rc == TCL_ERROR && objc > 0 ? Tcl_GetCommandFromObj(interp, objv[0]) : nullptr;
    if (token) {
        // The delete trace's data is the record.
        Tcl_Obj *name = Tcl_NewObj();
        Tcl_IncrRefCount(name);
        Tcl_GetCommandFullName(interp, token, name);
        auto *proc = static_cast<KelTclMethodProc *>(
            Tcl_CommandTraceInfo(interp, Tcl_GetString(name), 0, commandTrace, nullptr));
        Tcl_DecrRefCount(name);
        if (proc && proc->token == token)
            finishCall(proc, rc, objc, objv);
    }
    return rc;
}

// Puts the method's command procedure in front of Tcl's procedure entry.
void wrapProcCommand(Tcl_Command token) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfoFromToken(token, &info) || !info.objProc)
        return;
    Tcl_ObjCmdProc *expected = nullptr;
    if (!sProcEntry.compare_exchange_strong(expected, info.objProc) && expected != info.objProc)
        return;
    info.objProc = methodProcObjCmd;
    Tcl_SetCommandInfoFromToken(token, &info);
}

} // namespace

extern "C" {

void KelTcl_ReleaseProcHere(KelTclMethodProc *proc) {
    proc->heldByCore--;
    proc->refCount++;
    KelTcl_DeleteMethodProc(proc);
    unref(proc);
}

void KelTcl_InstallMethodSlots(ZNLang *lang) {
    lang->retainMethod = impRetain;
    lang->releaseMethod = impRelease;
    lang->decompileMethod = KelTcl_DecompileImp;
    lang->compileMethod = KelTcl_CompileMethodSource;
}

Tcl_Obj *KelTcl_MethodProcName(Tcl_Interp *interp, Class cls, const char *selector, int unique,
                               ZNDStr *out) {
    ZNDStr_SetLength(out, 0);
    const char *kind = cls && class_isMetaClass(cls) ? "+" : "-";
    ZNDStr_Appendf(out, "%s[%s ", kind, cls ? class_getName(cls) : "Nil");
    // No "::" in the name, or Tcl would read a namespace into it.
    for (const char *p = selector; *p; p++) {
        ZNDStr_Append(out, p, 1);
        if (p[0] == ':' && p[1] == ':')
            ZNDStr_Append(out, "_", 1);
    }
    ZNDStr_Append(out, "]", 1);
    if (unique && Tcl_FindCommand(interp, ZNDStr_String(out), nullptr, TCL_GLOBAL_ONLY))
        ZNDStr_Appendf(out, "/%d", sNameCounter.fetch_add(1, std::memory_order_relaxed));
    return Tcl_NewStringObj(ZNDStr_String(out), ZNDStr_Length(out));
}

KelTclMethodProc *KelTcl_CreateMethodProc(Tcl_Interp *interp, Tcl_Obj *name, Tcl_Obj *formals,
                                          Tcl_Obj *body) {
    const char *procName = Tcl_GetString(name);
    if (!*procName || strstr(procName, "::")) {
        setProcError(interp,
                     std::string("can't create method \"") + procName + "\": bad method name");
        return nullptr;
    }
    if (checkFormals(interp, procName, formals) != TCL_OK)
        return nullptr;
    std::string full = std::string("::") + procName;
    // The head shares the first line, so the body's line numbers stay.
    Tcl_Obj *words[4];
    words[0] = Tcl_NewStringObj("::proc", -1);
    words[1] = Tcl_NewStringObj(full.c_str(), (int)full.size());
    words[2] = formals;
    words[3] = body;
    ZNDStrHolder head;
    bodyHead(interp, body, formals, head.get());
    if (head.length()) {
        words[3] = Tcl_NewStringObj(head.c_str(), head.length());
        Tcl_AppendObjToObj(words[3], body);
    }
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    int rc = Tcl_EvalObjv(interp, 4, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (rc != TCL_OK)
        return nullptr;
    Tcl_Command token = Tcl_FindCommand(interp, full.c_str(), nullptr, TCL_GLOBAL_ONLY);
    if (!token) {
        setProcError(interp, std::string("can't create method \"") + procName + "\"");
        return nullptr;
    }
    KelTclMethodProc *proc = (KelTclMethodProc *)ckalloc(sizeof(KelTclMethodProc));
    proc->interp = interp;
    proc->refCount = 1;
    proc->token = token;
    proc->heldByCore = 0;
    proc->selectorValue = nullptr;
    proc->selectorColons = 0;
    proc->selectorSeen = nullptr;
    proc->directPlan = nullptr;
    proc->headNames = nullptr;
    proc->plainToken = nullptr;
    proc->plainFailed = 0;
    // A shared body could change under the record: keep a copy of its text.
    proc->body = Tcl_IsShared(body) ? Tcl_NewStringObj(Tcl_GetString(body), -1) : body;
    Tcl_IncrRefCount(proc->body);
    proc->name = Tcl_NewStringObj(procName, -1);
    Tcl_IncrRefCount(proc->name);
    proc->nameKey = nullptr;
    proc->formals = formals;
    Tcl_IncrRefCount(formals);
    proc->owner = Tcl_GetCurrentThread();
    proc->isCopy = 0;
    proc->source = new KelTclMethodSource;
    proc->source->serial = sSourceSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    proc->source->name = procName;
    proc->source->formals = Tcl_GetString(formals);
    proc->source->body = Tcl_GetString(proc->body);
    if (head.length()) {
        int length = 0;
        const char *text = Tcl_GetStringFromObj(proc->body, &length);
        proc->headNames = KelTclVars_HeadNames(text, length, formals);
    }
    if (Tcl_TraceCommand(interp, full.c_str(), TCL_TRACE_DELETE | TCL_TRACE_RENAME, commandTrace,
                         proc) != TCL_OK) {
        proc->token = nullptr;
        Tcl_DeleteCommandFromToken(interp, token);
        freeProc(proc);
        return nullptr;
    }
    wrapProcCommand(token);
    return proc;
}

Tcl_Interp *KelTcl_ThreadInterp(int make) {
    Tcl_Interp *interp = (Tcl_Interp *)ZNLang_Current(KelTcl_Lang);
    if (interp && KelTcl_InterpIsOwnedHere(interp))
        return interp;
    // The default interpreter of this thread (the class knows whose it is).
    Class interpClass = objc_lookUpClass("ZNKelTclInterp");
    SEL sel = make ? @selector(getDefaultInterp) : @selector(defaultInterp);
    id object = interpClass ? [(id)interpClass performSelector:sel] : nil;
    return object ? (Tcl_Interp *)(void *)[object performSelector:@selector(tclInterp)] : nullptr;
}

Tcl_Interp *KelTcl_CurrentOrDefaultInterp(void) { return KelTcl_ThreadInterp(1); }

KelTclMethodProc *KelTcl_CompileMethodBody(Class cls, SEL selector, const char *names,
                                           Tcl_Obj *body, ZNDStr *err) {
    Tcl_Interp *interp = KelTcl_CurrentOrDefaultInterp();
    if (!interp) {
        ZNDStr_Append(err, "no Tcl interpreter for method bodies", -1);
        return nullptr;
    }
    Tcl_Obj *name = KelTcl_MethodProcName(interp, cls, sel_getName(selector), 1, err);
    ZNDStr_SetLength(err, 0);
    Tcl_Obj *formals = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, formals, Tcl_NewStringObj("self", 4));
    Tcl_ListObjAppendElement(nullptr, formals, Tcl_NewStringObj("_cmd", 4));
    for (const char *p = names ? names : ""; *p;) {
        const char *end = strchr(p, ' ');
        size_t length = end ? (size_t)(end - p) : strlen(p);
        if (length)
            Tcl_ListObjAppendElement(nullptr, formals, Tcl_NewStringObj(p, (int)length));
        p += length;
        while (*p == ' ')
            p++;
    }
    Tcl_IncrRefCount(name);
    Tcl_IncrRefCount(formals);
    Tcl_IncrRefCount(body);
    KelTclMethodProc *proc = KelTcl_CreateMethodProc(interp, name, formals, body);
    if (!proc)
        ZNDStr_Append(err, Tcl_GetStringResult(interp), -1);
    Tcl_DecrRefCount(name);
    Tcl_DecrRefCount(formals);
    Tcl_DecrRefCount(body);
    return proc;
}

void *KelTcl_CompileMethodSource(Class cls, SEL selector, const char *names, const char *,
                                 const char *body, ZNDStr *err) {
    Tcl_Obj *text = Tcl_NewStringObj(body ? body : "", -1);
    Tcl_IncrRefCount(text);
    KelTclMethodProc *proc = KelTcl_CompileMethodBody(cls, selector, names, text, err);
    Tcl_DecrRefCount(text);
    return proc;
}

int KelTcl_DecompileImp(void *handle, ZNDStr *text) {
    KelTclMethodProc *proc = static_cast<KelTclMethodProc *>(handle);
    int length = 0;
    const char *body = proc && proc->body ? Tcl_GetStringFromObj(proc->body, &length) : "";
    ZNDStr_Append(text, body, length);
    return 0;
}

void KelTcl_DeleteMethodProc(KelTclMethodProc *proc) {
    if (!proc || !proc->token)
        return;
    KelTclThread *thread = KelTcl_Thread();
    if (thread->removing)
        return;
    thread->releasing = 1;
    Tcl_DeleteCommandFromToken(proc->interp, proc->token);
    thread->releasing = 0;
}

int KelTcl_RunMethodProc(KelTclMethodProc *proc, id self, int objc, Tcl_Obj *const objv[]) {
    Tcl_Interp *interp = proc->interp;
    // A head that would trace nothing is left out: the body runs in its
    // hidden proc (a command of its own is what costs).
    Tcl_Command plain =
        proc->token && proc->headNames && !KelTclVars_HeadTraces(proc->headNames, self)
            ? plainProc(proc)
            : nullptr;
    Tcl_CmdInfo info;
    if (!proc->token || !Tcl_GetCommandInfoFromToken(plain ? plain : proc->token, &info) ||
        !info.objProc)
        return setProcError(interp, std::string("method \"") + Tcl_GetString(proc->name) +
                                        "\" has no procedure");
    proc->refCount++;
    Tcl_ObjCmdProc *entry = info.objProc == methodProcObjCmd ? sProcEntry.load() : info.objProc;
    int rc = entry(info.objClientData, interp, objc, objv);
    finishCall(proc, rc, objc, objv);
    unref(proc);
    return rc;
}

KelTclMethodProc *KelTcl_MethodProcOf(ZNMethodRecord *record) {
    if (ZNMethod_RecordLang(record) != KelTcl_Lang)
        return nullptr;
    return static_cast<KelTclMethodProc *>(record->handle);
}

// The current simple name of the proc (the proc may have been renamed).
Tcl_Obj *KelTcl_MethodProcCurrentName(KelTclMethodProc *proc) {
    if (proc->token) {
        // The same text as at the last check, unless a rename came between.
        const char *now = Tcl_GetCommandName(proc->interp, proc->token);
        if (now && now != proc->nameKey && strcmp(now, Tcl_GetString(proc->name)) != 0) {
            Tcl_DecrRefCount(proc->name);
            proc->name = Tcl_NewStringObj(now, -1);
            Tcl_IncrRefCount(proc->name);
        }
        proc->nameKey = now;
    }
    return proc->name;
}

KelTclMethodProc *KelTcl_MethodProcForThread(KelTclMethodProc *proc,
                                             KelTclMethodSource **outSource) {
    if (outSource)
        *outSource = nullptr;
    if (ownedHere(proc)) {
        proc->refCount++;
        return proc;
    }
    if (outSource)
        *outSource = retainSource(proc->source);
    return nullptr;
}

KelTclMethodProc *KelTcl_MethodProcCopy(KelTclMethodSource *source, ZNDStr *err) {
    struct Release {
        KelTclMethodSource *held;
        ~Release() { releaseSource(held); }
    } release{source};
    Tcl_Interp *interp = KelTcl_ThreadInterp(1);
    if (!interp) {
        ZNDStr_Append(err, "no Tcl interpreter on this thread for method bodies", -1);
        return nullptr;
    }
    KelTclThread *thread = KelTcl_Thread();
    auto at = thread->copies.find({source->serial, interp});
    if (at != thread->copies.end()) {
        at->second->refCount++;
        return at->second;
    }
    std::string name = source->name;
    if (Tcl_FindCommand(interp, name.c_str(), nullptr, TCL_GLOBAL_ONLY))
        name += "/" + std::to_string(sNameCounter.fetch_add(1, std::memory_order_relaxed));
    Tcl_Obj *words[3] = {Tcl_NewStringObj(name.c_str(), (int)name.size()),
                         Tcl_NewStringObj(source->formals.c_str(), (int)source->formals.size()),
                         Tcl_NewStringObj(source->body.c_str(), (int)source->body.size())};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    KelTclMethodProc *copy = KelTcl_CreateMethodProc(interp, words[0], words[1], words[2]);
    if (!copy)
        ZNDStr_Append(err, Tcl_GetStringResult(interp), -1);
    Tcl_RestoreInterpState(interp, state);
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    if (!copy)
        return nullptr;
    releaseSource(copy->source);
    copy->source = retainSource(source);
    copy->isCopy = 1;
    thread->copies[{source->serial, interp}] = copy;
    copy->refCount++;
    return copy;
}

void KelTcl_UnrefMethodProc(KelTclMethodProc *proc) {
    if (proc)
        unref(proc);
}

} // extern "C"
