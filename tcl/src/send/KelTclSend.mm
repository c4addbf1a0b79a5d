// Message sending: the send engine, msg_send and its super and ex forms.
#include "objects/KelTclValuesPrivate.h"
#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclThreads.h"
#include "dispatch/KelTclDispatch.h"
#include "send/KelTclSend.h"

#import <Foundation/Foundation.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <KelCore/ZNClass.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/Bridge/ZNSendTrace.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>

namespace {

constexpr size_t kSelectorBuffer = 500;

int fail(Tcl_Interp *interp, ZNDStr *err) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(err->string, err->length));
    return TCL_ERROR;
}

int missingSpace(Tcl_Interp *interp, ZNDStr *err, Tcl_Obj *word) {
    ZNDStr_Appendf(err, "bad method name component \"%.50s\" (missing space?)",
                   Tcl_GetString(word));
    return fail(interp, err);
}

int wrongArgs(Tcl_Interp *interp, Class cls, int index, int objc, Tcl_Obj *const objv[],
              int flags) {
    const char *text;
    bool message = (flags & KELTCL_SEND_MESSAGE_FORM) != 0;
    if (!cls)
        text = message ? "obj message..." : "msg_send obj selector args...";
    else if (index)
        text = (flags & KELTCL_SEND_FROM_SUPER) ? "ex message..."
                                                : "msg_send_ex class idx obj selector args...";
    else
        text = (flags & KELTCL_SEND_FROM_SUPER) ? "super message..."
                                                : "msg_send_super class obj selector args...";
    (void)objc;
    (void)objv;
    Tcl_WrongNumArgs(interp, 0, nullptr, text);
    return TCL_ERROR;
}

// The nesting of procedure calls, for the trace.
int callLevel(Tcl_Interp *interp) {
    Tcl_InterpState state = Tcl_SaveInterpState(interp, TCL_OK);
    int level = 0;
    if (Tcl_Eval(interp, "info level") == TCL_OK)
        Tcl_GetIntFromObj(nullptr, Tcl_GetObjResult(interp), &level);
    Tcl_RestoreInterpState(interp, state);
    return level;
}

// A word of the trace, cut at 30 characters.
void traceWord(ZNDStr *line, void *value, void *) {
    int length = 0;
    const char *text = Tcl_GetStringFromObj(static_cast<Tcl_Obj *>(value), &length);
    ZNDStr_Appendf(line, "%.30s%s", text, length > 30 ? "..." : "");
}

const ZNTraceLayout kTraceLayout = {'*', 1, " [", "]  ", nullptr};

void traceSend(Tcl_Interp *interp, Class cls, int index, const char *selector, int objc,
               Tcl_Obj *const objv[]) {
    ZNDStrHolder head;
    if (cls)
        ZNDStr_VAppend(head.get(), class_getName(cls), "::", (char *)nullptr);
    traceWord(head.get(), objv[0], nullptr);
    if (index)
        ZNDStr_Appendf(head.get(), "::%d", index);
    ZNDStr_Append(head.get(), " ", 1);
    ZNSend_TraceSend(&kTraceLayout, callLevel(interp), head.c_str(), selector,
                     objc > 2 ? objc - 2 : 0, reinterpret_cast<void *const *>(objv + 2), traceWord,
                     nullptr);
}

// Arguments of one send: on the stack for the usual counts.
struct SendValues {
    void *inline_[16];
    std::unique_ptr<void *[]> heap;
    void **data = inline_;
    int count = 0;
    explicit SendValues(int n) {
        if (n > 16) {
            heap.reset(new void *[(size_t)n]);
            data = heap.get();
        }
    }
    void push(void *v) { data[count++] = v; }
};

// Selectors of the message form assembled lately on this thread: a name
// found here is well formed and known to the runtime (selectors stay).
struct AssembledName {
    size_t length;
    SEL sel;
    char name[kSelectorBuffer];
};
constexpr int kAssembledNames = 4;
struct AssembledNames {
    AssembledName names[kAssembledNames];
    int next;
    SEL find(const char *name, size_t length) const {
        for (const AssembledName &n : names)
            if (n.length == length && n.sel && memcmp(n.name, name, length) == 0)
                return n.sel;
        return nullptr;
    }
    void add(const char *name, size_t length, SEL sel) {
        AssembledName &n = names[next];
        next = (next + 1) % kAssembledNames;
        memcpy(n.name, name, length);
        n.length = length;
        n.sel = sel;
    }
};
thread_local AssembledNames assembledNames; // zeroed, as static storage is

// The selector of the message form, assembled from its keyword words: the
// runtime's selector into *outSel, or null for a name it does not know yet;
// the name into *outName (the word's text, or assembled in `name`).
int messageSelector(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], Class cls, int index,
                    int flags, ZNDStr *err, SEL *outSel, const char **outName,
                    char (&name)[kSelectorBuffer], SendValues &args) {
    if (objc < 2)
        return wrongArgs(interp, cls, index, objc, objv, flags);
    const char *first = nullptr;
    int colons = 0;
    // A message of one word or one keyword is that word's selector, found
    // with its name.
    SEL whole = nullptr;
    int rc = objc <= 3 ? KelTcl_FindSelectorFromObj(interp, objv[1], &first, &colons, &whole)
                       : KelTcl_SelectorInfoFromObj(interp, objv[1], &first, &colons, nullptr);
    if (rc != TCL_OK) {
        Tcl_ResetResult(interp);
        return missingSpace(interp, err, objv[1]);
    }
    if (!first) {
        ZNDStr_Append(err, "NULL selector", -1);
        return fail(interp, err);
    }
    if (colons < 0 || colons >= 2)
        return missingSpace(interp, err, objv[1]);
    *outName = first;
    if (colons == 0) {
        if (objc != 2)
            return wrongArgs(interp, cls, index, objc, objv, flags);
        *outSel = whole;
        return TCL_OK;
    }
    if (objc < 3 || (objc % 2) == 0)
        return wrongArgs(interp, cls, index, objc, objv, flags);
    size_t used = strlen(first);
    if (used >= sizeof name) {
        ZNDStr_Appendf(err, "selector name is too long (at most %d bytes)", (int)sizeof name - 1);
        return fail(interp, err);
    }
    if (objc == 3) {
        args.push(objv[2]);
        *outSel = whole;
        return TCL_OK;
    }
    memcpy(name, first, used);
    args.push(objv[2]);
    Tcl_Obj *last = objv[1];
    for (int k = 3; k < objc; k += 2) {
        last = objv[k];
        int length = 0;
        const char *text = Tcl_GetStringFromObj(objv[k], &length);
        const char *part = text;
        if (!(length == 1 && text[0] == ':')) {
            int partColons = 0;
            if (KelTcl_SelectorInfoFromObj(interp, objv[k], &part, &partColons, nullptr) !=
                    TCL_OK ||
                !part || partColons != 1) {
                Tcl_ResetResult(interp);
                return missingSpace(interp, err, objv[k]);
            }
        }
        size_t n = strlen(part);
        if (used + n >= sizeof name) {
            ZNDStr_Appendf(err, "selector name is too long (at most %d bytes)",
                           (int)sizeof name - 1);
            return fail(interp, err);
        }
        memcpy(name + used, part, n);
        used += n;
        args.push(objv[k + 1]);
    }
    name[used] = 0;
    *outName = name;
    AssembledNames &recent = assembledNames;
    if ((*outSel = recent.find(name, used)) != nullptr)
        return TCL_OK;
    if (ZNSel_CheckName(name) < 0) {
        ZNDStr_Appendf(err, "bad method name \"%.50s\"", Tcl_GetString(last));
        return fail(interp, err);
    }
    if ((*outSel = ZNSel_Known(name)) != nullptr)
        recent.add(name, used, *outSel);
    return TCL_OK;
}

// The releases' safe point at the end of a send, with the thread's state
// the send began with (as its lending scope has).
void commandStart(ZNThreadState *self, Tcl_Interp *interp, int pooled) {
    if (KelTclThread *thread = KelTcl_ThreadOf(self))
        KelTclRelease_CommandStartIn(thread, interp, pooled);
    else
        KelTclRelease_CommandStart(interp, pooled);
}

// One send of an interpreter on its way through the core's entry: what
// the Tcl steps around the core's call share (the stage's word).
struct TclSend {
    Tcl_Interp *interp;
    ZNThreadState *self;
    ZNDStr *err;
    // A method found by its name before the send had a selector.
    const ZNDirectMethod *named = nullptr;
    enum class Ran { Nothing, Directly, Called } ran = Ran::Nothing;
    int rc = TCL_OK;
    Tcl_Obj *result = nullptr;
    void *previousPlace; // set by the before step, as are the lending words
    // The lending scope of a send whose method returns an object.
    KelTclThread *lender = nullptr;
    size_t lendMark;
    bool lendPrevious;
};

// The send of the stage: null for a send through the entry that is no
// command's (its steps leave it to the core).
TclSend *sendOf(ZNSendStage *stage) { return static_cast<TclSend *>(stage->word); }

// A Tcl method body runs without the runtime; any other method, and a
// method found by its name, is the core's to send.
int directStep(ZNSendStage *stage, ZNDirectMethod *found, ZNDStr *err) {
    TclSend *send = sendOf(stage);
    if (!send)
        return -1;
    if (send->named) {
        *found = *send->named;
        return -1;
    }
    ZNDirectMethod direct;
    int rc =
        KelTcl_DirectFind(stage->receiver, stage->cls, stage->index, stage->selector, &direct, err);
    if (rc > 0)
        return 1;
    if (rc < 0) {
        // What the find found is sent through the runtime (a plain send's
        // only with its cache entry).
        if (direct.found && (stage->cls || stage->index || direct.entry))
            *found = direct;
        return -1;
    }
    send->ran = TclSend::Ran::Directly;
    send->rc = KelTcl_DirectInvoke(send->interp, stage->receiver, direct.owner, direct.depth,
                                   stage->selector, direct.body, &direct.desc, stage->count,
                                   stage->values, err);
    return send->rc != TCL_OK;
}

void beforeStep(ZNSendStage *stage) {
    TclSend *send = sendOf(stage);
    if (!send)
        return;
    send->ran = TclSend::Ran::Called;
    void **current = ZNLang_CurrentPlace(KelTcl_Lang, send->self);
    send->previousPlace = *current;
    *current = send->interp;
    // An object result may be the object's canonical value itself.
    const char *types = stage->desc->types;
    if (types && (*types == '@' || (*types != 'v' && *ZNType_SkipQualifiers(types) == '@')))
        if ((send->lender = KelTcl_ThreadOf(send->self)))
            send->lendMark = KelTclLend_Begin(send->lender, &send->lendPrevious);
}

// The result or the error inside the send's pool, and the releases that
// waited: they run once the send made its result (an object it returns
// again takes its waiting release back instead), inside the send's pool
// or place when it has one, with what the send put there.
void afterStep(ZNSendStage *stage) {
    TclSend *send = sendOf(stage);
    if (!send || send->ran != TclSend::Ran::Called)
        return;
    Tcl_Interp *interp = send->interp;
    *ZNLang_CurrentPlace(KelTcl_Lang, send->self) = send->previousPlace;
    if (stage->failed) {
        if (Tcl_Obj *result = send->result) {
            Tcl_IncrRefCount(result);
            Tcl_DecrRefCount(result);
        }
        send->rc = stage->exception ? KelTcl_ErrorFromException(interp, stage->exception)
                                    : fail(interp, send->err);
    } else if (send->result) {
        Tcl_SetObjResult(interp, send->result);
    } else {
        Tcl_ResetResult(interp);
    }
    send->result = nullptr;
    if (send->lender) {
        KelTclLend_End(send->lender, send->lendMark, send->lendPrevious);
        send->lender = nullptr;
    }
    if (stage->pool->pool || stage->pool->markPool)
        commandStart(send->self, interp, 1);
}

const ZNSendSteps kSendSteps = {directStep, beforeStep, afterStep};

} // namespace

extern "C" void KelTcl_InstallSendSteps(ZNLang *lang) { ZNLang_SetSendSteps(lang, &kSendSteps); }

extern "C" int KelTcl_SendMessage(Tcl_Interp *interp, id receiver, Class cls, int index, int objc,
                                  Tcl_Obj *const objv[], int flags, ZNDStr *err) {
    ZNThreadState *self = ZNThread_State();
    KelTclThread *thread = KelTcl_ThreadOf(self);
    // Commands whose objects went are deleted first; their deletion may run
    // scripts, after which the thread's record is looked up again.
    if (KelTclObjCommand_AnyGone(thread)) {
        KelTclObjCommand_DeleteGone();
        self = ZNThread_State();
        thread = KelTcl_ThreadOf(self);
    }
    // What other threads handed this one: a command's start is a safe point.
    KelTcl_DrainMailbox(thread);
    // The one-shot depth request only matters to sends of a given depth.
    ZNAssert(!index || ZNThread_SuperDepth(self) == 0);
    // A name the runtime has no selector for is not registered before a
    // method is found for it: unknown words would stay for the process.
    SEL sel = nullptr;
    const char *name = nullptr;
    char assembled[kSelectorBuffer];
    // The receiver and selector slots first; the core does not convert them.
    SendValues args(objc);
    args.push(objv[0]);
    args.push(objv[1 < objc ? 1 : 0]);
    if (flags & KELTCL_SEND_MESSAGE_FORM) {
        if (messageSelector(interp, objc, objv, cls, index, flags, err, &sel, &name, assembled,
                            args) != TCL_OK)
            return TCL_ERROR;
    } else {
        if (objc < 2)
            return wrongArgs(interp, cls, index, objc, objv, flags);
        int colons = 0;
        if (KelTcl_FindSelectorFromObj(interp, objv[1], &name, &colons, &sel) != TCL_OK)
            return TCL_ERROR;
        if (!name) {
            ZNDStr_Append(err, "NULL selector", -1);
            return fail(interp, err);
        }
        if (colons > objc - 2)
            return wrongArgs(interp, cls, index, objc, objv, flags);
        for (int k = 2; k < objc; k++)
            args.push(objv[k]);
    }
    if (!name) {
        ZNDStr_Append(err, "NULL selector", -1);
        return fail(interp, err);
    }
    if (!receiver) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (ZNOpt_Trace)
        traceSend(interp, cls, index, name, objc, objv);

    TclSend send;
    send.interp = interp;
    send.self = self;
    send.err = err;
    ZNDirectMethod named;
    int failed = 0;
    if (!sel) {
        // No selector of that name: no method has it, unless a class that
        // forwards or resolves (which may run scripts) answers it; what it
        // found is what the send sends.
        named = ZNDirectMethod{};
        named.owner = cls;
        named.depth = index;
        if (ZNSend_FindMethodNamed(receiver, &named.owner, name, &sel, &named.depth, &named.desc,
                                   index ? &named.record : nullptr, err)) {
            named.found = 1;
            send.named = &named;
        } else {
            failed = 1;
        }
    }
    if (!failed) {
        ZNSendStage stage;
        stage.lang = KelTcl_Lang;
        stage.thread = self;
        stage.receiver = receiver;
        stage.selector = sel;
        stage.cls = cls;
        stage.index = index;
        stage.count = args.count;
        stage.values = args.data;
        stage.outResult = &send.result;
        stage.word = &send;
        if (!cls && !index) {
            failed = ZNSend_CallStaged(err, &stage, nullptr, 0, 0);
        } else {
            ZNSendPool pool;
            id exception = nil;
            failed = ZNSend_CallSuperStaged(err, &stage, &pool, &exception, 0, 0);
            KelTcl_ReleasePool(ZNSend_PoolEnd(&pool, failed));
        }
    }
    int rc = send.rc;
    if (send.ran == TclSend::Ran::Nothing)
        rc = failed ? fail(interp, err) : TCL_OK;
    if (ZNOpt_Trace)
        ZNSend_TraceResult(&kTraceLayout, 0, rc != TCL_OK, rc,
                           Tcl_GetString(Tcl_GetObjResult(interp)), nullptr);
    // A send through the core keeps the thread's state it began with (its
    // language place and lending scope are there); a Tcl body run directly
    // may have run anything.
    if (send.ran == TclSend::Ran::Called)
        commandStart(self, interp, 0);
    else
        KelTclRelease_CommandStart(interp, 0);
    return rc;
}

/* ---- Commands ---- */

static int receiverError(Tcl_Interp *interp, Tcl_Obj *word) {
    std::string reason = Tcl_GetString(Tcl_GetObjResult(interp));
    int length = 0;
    const char *text = Tcl_GetStringFromObj(word, &length);
    KelTcl_SetResultf(interp, "receiver is %s: \"%.100s%s\"", reason.c_str(), text,
                      length > 100 ? "..." : "");
    return TCL_ERROR;
}

static id receiverOf(Tcl_Interp *interp, Tcl_Obj *word) {
    if (Tcl_Obj *twin = KelTcl_Twin(word)) {
        id object = KelTclObject_CanonicalId(twin);
        if (const char *marker = KelTclObject_MarkerText(object)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(marker, -1));
            return ZNID_FAILED;
        }
        return object;
    }
    return KelTcl_GetObjectFromObj(interp, word);
}

extern "C" int KelTcl_MsgSendObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                    Tcl_Obj *const objv[]) {
    ZNDStrHolder err;
    if (Tcl_Obj *twin = KelTcl_Twin(objv[0])) {
        // Reached through the unknown handler: the object is the command word.
        id receiver = KelTclObject_CanonicalId(twin);
        if (const char *marker = KelTclObject_MarkerText(receiver)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(marker, -1));
            return TCL_ERROR;
        }
        return KelTcl_SendMessage(interp, receiver, nil, 0, objc, objv, KELTCL_SEND_MESSAGE_FORM,
                                  err.get());
    }
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "obj message...");
        return TCL_ERROR;
    }
    id receiver = receiverOf(interp, objv[1]);
    if (receiver == ZNID_FAILED)
        return receiverError(interp, objv[1]);
    if (objc == 2) {
        Tcl_SetObjResult(interp, objv[1]);
        return TCL_OK;
    }
    return KelTcl_SendMessage(interp, receiver, nil, 0, objc - 1, objv + 1, 0, err.get());
}

static int superTarget(Tcl_Interp *interp, Tcl_Obj *classWord, Tcl_Obj *objectWord, Class *outCls,
                       id *outObject) {
    id cls = KelTcl_GetObjectFromObj(interp, classWord);
    if (cls == ZNID_FAILED)
        return TCL_ERROR;
    if (!ZNId_IsClass(cls)) {
        KelTcl_SetResultf(interp, "%s is not a class", Tcl_GetString(classWord));
        return TCL_ERROR;
    }
    id object = receiverOf(interp, objectWord);
    if (object == ZNID_FAILED)
        return TCL_ERROR;
    Class start = (Class)cls;
    ZNDStrHolder err;
    if (ZNSend_CheckSuperTarget(object, &start, ZNSUPER_WORDS_NAMED, err.get()))
        return fail(interp, err.get());
    *outCls = start;
    *outObject = object;
    return TCL_OK;
}

extern "C" int KelTcl_MsgSendSuperObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                         Tcl_Obj *const objv[]) {
    if (objc <= 3) {
        Tcl_WrongNumArgs(interp, 1, objv, "class obj selector args...");
        return TCL_ERROR;
    }
    Class cls = Nil;
    id object = nil;
    if (superTarget(interp, objv[1], objv[2], &cls, &object) != TCL_OK)
        return TCL_ERROR;
    ZNDStrHolder err;
    return KelTcl_SendMessage(interp, object, cls, 0, objc - 2, objv + 2, 0, err.get());
}

extern "C" int KelTcl_MsgSendExObjCmd(ClientData, Tcl_Interp *interp, int objc,
                                      Tcl_Obj *const objv[]) {
    if (objc <= 4) {
        Tcl_WrongNumArgs(interp, 1, objv, "class idx obj selector args...");
        return TCL_ERROR;
    }
    int index = 0;
    if (Tcl_GetIntFromObj(interp, objv[2], &index) != TCL_OK)
        return TCL_ERROR;
    Class cls = Nil;
    id object = nil;
    if (superTarget(interp, objv[1], objv[3], &cls, &object) != TCL_OK)
        return TCL_ERROR;
    ZNDStrHolder err;
    return KelTcl_SendMessage(interp, object, cls, -index, objc - 3, objv + 3, 0, err.get());
}

// super and ex re-send the running Tcl method's message from its frame.
static int frameSend(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], bool ex) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 0, nullptr, ex ? "ex message..." : "super message...");
        return TCL_ERROR;
    }
    ZNDStrHolder err;
    id frameReceiver = nil;
    Class target = Nil;
    int index = 0;
    if (ZNSend_FrameTarget(ex, ZNSUPER_WORDS_NAMED, &frameReceiver, &target, &index, err.get()))
        return fail(interp, err.get());
    Tcl_Obj *selfValue = Tcl_GetVar2Ex(interp, "self", nullptr, 0);
    id self = selfValue ? KelTcl_GetIdFromObj(selfValue, nullptr) : ZNID_FAILED;
    if (self != frameReceiver) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("self differs from super receiver", -1));
        return TCL_ERROR;
    }
    Tcl_Obj *receiverWord = KelTcl_NewObjFromId(self, err.get());
    if (!receiverWord)
        return fail(interp, err.get());
    std::vector<Tcl_Obj *> words(objv, objv + objc);
    words[0] = receiverWord;
    Tcl_IncrRefCount(receiverWord);
    int rc = KelTcl_SendMessage(interp, self, target, index, objc, words.data(),
                                KELTCL_SEND_MESSAGE_FORM | KELTCL_SEND_FROM_SUPER, err.get());
    Tcl_DecrRefCount(receiverWord);
    return rc;
}

extern "C" int KelTcl_SuperObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return frameSend(interp, objc, objv, false);
}

extern "C" int KelTcl_ExObjCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return frameSend(interp, objc, objv, true);
}
