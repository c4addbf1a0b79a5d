// Message sending from Perl: the entries the method hooks choose, the
// explicit msg_send functions, selector names from Perl method names, and
// the send itself through the core's fast path (its method cache and pool
// rule).  Nothing with a destructor is alive where these functions croak.
#include "dispatch/KelPerlDispatch.h"
#include "dispatch/KelPerlDispatchObjC.h"
#include "interp/KelPerlObjC.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlPerl.h"
#include "interp/KelPerlSafePoint.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlTextCache.h"
#include "send/KelPerlSend.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/Bridge/ZNSendTrace.h>
#include <KelCore/Bridge/ZNThread.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstring>

// Defined with the sends, which count themselves in it at every send.
thread_local KelPerlNesting tKelPerlNesting;

namespace {

constexpr int kMaxArguments = 64;

enum Mode { Plain = 0, Super = 1, Ex = 2 };

struct Entry {
    const char *name;  // for messages: the explicit function of the mode
    const char *usage; // its argument list
    int minimum;       // arguments
};
const Entry kPlain = {"KelPerl::msg_send", "(receiver, msg, ...)", 2};
const Entry kSuper = {"KelPerl::msg_send_super", "(receiver, class, ...)", 3};
const Entry kEx = {"KelPerl::msg_send_ex", "(receiver, class, exidx, ...)", 4};

void loadSelectorMap() {
    static bool loaded;
    if (loaded)
        return;
    loaded = true;
    ZNSelMap_SetEnumerators(ZNLang_KelPerl, KelPerlOpt_SelectorMap ? YES : NO);
    if (const char *framework = ZNKelSys_FrameworkPath("KelCore")) {
        ZNDStr path;
        ZNDStr_Init(&path);
        ZNDStr_VAppend(&path, framework, "/Resources/KelCore.selmap", nullptr);
        ZNSelMap_LoadFile(ZNDStr_String(&path), nullptr);
        ZNDStr_Clear(&path);
    }
}

// The selector of a Perl method name, per call site: the mapping (and its
// warning) runs once for each name, receiver class and argument count.
struct CachedSelector {
    const void *name; // the method-name constant
    Class cls;
    int count;
    SEL sel;
    size_t length;
    char text[48];
};
thread_local CachedSelector tSelectors[128];

id receiverOf(pTHX_ KelPerlState *state, SV *value, ZNDStr *err, int *failed) {
    // The usual receiver, an object reference, names its object whatever the mode.
    id object = nil;
    if (!SvGMAGICAL(value) && (!KelPerlOpt_AutoConvert || !KelPerl_SVToIdHook) &&
        KelPerl_UnwrapObjectRef(aTHX_ state, value, &object, err, failed))
        return object;
    return KelPerlOpt_AutoConvert ? KelPerl_SVToId(value, err, failed)
                                  : KelPerl_UnwrapId(value, err, failed);
}

// A value of the trace as Perl prints it.
void traceValue(ZNDStr *line, void *value, void *) {
    dTHX;
    SV *copy = sv_2mortal(newSVsv(static_cast<SV *>(value)));
    ZNDStr_Append(line, SvOK(copy) ? SvPV_nolen(copy) : "", -1);
}

void traceEmit(const char *text, int length, void *) {
    dTHX;
    PerlIO_write(PerlIO_stdout(), text, static_cast<Size_t>(length));
    PerlIO_flush(PerlIO_stdout());
}

const ZNTraceLayout kTraceLayout = {'*', 1, " [", "]  ", traceEmit};

void trace(pTHX_ id receiver, Class cls, int mode, int depth, SEL sel, SV **args, int n) {
    ZNDStr head;
    ZNDStr_Init(&head);
    ZNDStr_VAppend(&head, receiver ? ZNId_Name(receiver) : "nil", " ", nullptr);
    if (mode == Super)
        ZNDStr_VAppend(&head, ZNId_Name(reinterpret_cast<id>(cls)), "::", nullptr);
    else if (mode == Ex)
        ZNDStr_Appendf(&head, "%s::%d::", ZNId_Name(reinterpret_cast<id>(cls)), depth);
    ZNSend_TraceSend(&kTraceLayout, tKelPerlNesting.sends + 1, ZNDStr_String(&head),
                     sel_getName(sel), n, reinterpret_cast<void *const *>(args), traceValue,
                     nullptr);
    ZNDStr_Clear(&head);
}

void traceResult(pTHX_ int failed, SV *result) {
    const char *text = "VOID";
    if (result) {
        SV *copy = sv_2mortal(newSVsv(result));
        text = SvOK(copy) ? SvPV_nolen(copy) : "undef";
    }
    ZNSend_TraceResult(&kTraceLayout, 0, failed, failed, text, nullptr);
}

// What one send needs; filled by the entries.
struct Send {
    const Entry *entry;
    int mode;
    SV *name;              // a Perl method name to map, or null (explicit selector)
    const char *qualifier; // a class name, "SUPER", "EX", or null
    bool classReceiver;    // the first argument is the class name itself
    const void *key;       // the method-name constant, for the selector cache
    bool fromFrame;        // receiver and class are the running Perl method's
    KelPerlState *state;   // the interpreter's
    Class cls;             // a class receiver the method hook found, or Nil
};

[[noreturn]] void croakf(pTHX_ ZNDStr *err, const char *format, ...) {
    ZNDStr_Clear(err);
    va_list args;
    va_start(args, format);
    SV *text = sv_2mortal(vnewSVpvf(format, &args));
    va_end(args);
    croak_sv(text);
}

// Croaks with the entry's name and the message in `err`.
[[noreturn]] void croakEntry(pTHX_ ZNDStr *err, const char *entryName, const char *what) {
    SV *text = sv_2mortal(
        newSVpvf("%s: %s%s", entryName, what, ZNDStr_String(err) ? ZNDStr_String(err) : ""));
    ZNDStr_Clear(err);
    croak_sv(text);
}

// Where one send goes, as the steps of runSend find it.
struct SendTarget {
    id receiver;
    Class cls;
    int mode;
    int depth;             // ex: the definition index
    I32 first;             // the first argument after the receiver and the explicit words
    const char *entryName; // for messages
};

// The receiver: the running method's, a class named by the call, or the first argument.
void resolveReceiver(pTHX_ SV **args, const Send &send, SendTarget &t, ZNDStr *err) {
    if (send.fromFrame) {
        // The class is the next step's; a frame without one fails there.
        Class cls = Nil;
        int fault =
            ZNSend_FrameTarget(t.mode == Ex, ZNSUPER_WORDS_ENTRY, &t.receiver, &cls, &t.depth, err);
        if (fault == ZNSUPER_NO_FRAME)
            croakEntry(aTHX_ err, t.entryName, "");
        if (fault)
            ZNDStr_Clear(err);
    } else if (send.classReceiver) {
        t.receiver = send.cls ? reinterpret_cast<id>(send.cls)
                              : reinterpret_cast<id>(objc_lookUpClass(send.qualifier));
        if (!t.receiver)
            croakf(aTHX_ err, "%s: no class %s", t.entryName, send.qualifier);
    } else {
        int failed = 0;
        t.receiver = receiverOf(aTHX_ send.state, args[0], err, &failed);
        if (failed)
            croakEntry(aTHX_ err, t.entryName, t.mode == Plain ? "" : "receiver arg: ");
    }
}

// The class a super or ex send starts at: the running method's (for the frame
// forms and SUPER:: and EX::), one a qualifier names, or the explicit argument.
void resolveClass(pTHX_ SV **args, const Send &send, SendTarget &t, ZNDStr *err) {
    bool qualified = send.qualifier && !send.classReceiver;
    bool ex = qualified && !strcmp(send.qualifier, "EX");
    if (ex) {
        t.mode = Ex;
        t.entryName = kEx.name;
    }
    if (send.fromFrame || (qualified && (ex || !strcmp(send.qualifier, "SUPER")))) {
        id frameReceiver = nil;
        if (ZNSend_FrameTarget(t.mode == Ex, ZNSUPER_WORDS_ENTRY, &frameReceiver, &t.cls, &t.depth,
                               err))
            croakEntry(aTHX_ err, t.entryName, "");
    } else if (qualified) {
        t.cls = objc_lookUpClass(send.qualifier);
        if (!t.cls)
            croakf(aTHX_ err, "%s: no class %s", t.entryName, send.qualifier);
    } else if (!send.qualifier) {
        int failed = 0;
        t.cls = KelPerl_SVToClass(args[1], err, &failed, 1);
        if (failed)
            croakEntry(aTHX_ err, t.entryName, "class arg: ");
        if (!t.cls && t.mode == Super) {
            Class frameCls = Nil;
            if (ZNThread_MethodFrame(ZNThread_Find(), nullptr, &frameCls, nullptr))
                t.cls = frameCls ? class_getSuperclass(frameCls) : Nil;
            else
                croakf(aTHX_ err, "%s: Nil class", t.entryName);
        } else if (!t.cls) {
            croakf(aTHX_ err, "%s: Nil class", t.entryName);
        }
        t.first = 2;
        if (t.mode == Ex) {
            IV index = SvIV(args[2]);
            if (index > kMaxArguments * 1024 || index < -kMaxArguments * 1024)
                croakf(aTHX_ err, "%s: definition index out of range", t.entryName);
            t.depth = static_cast<int>(-index);
            t.first = 3;
        }
    }
    if (!t.cls && t.mode == Super)
        croakf(aTHX_ err, "%s: no superclass", t.entryName);
    if (t.receiver && t.cls &&
        ZNSend_CheckSuperTarget(t.receiver, &t.cls, ZNSUPER_WORDS_ENTRY | ZNSUPER_META_START, err))
        croakEntry(aTHX_ err, t.entryName, "");
}

// The selector of a Perl method name, through the per-call-site cache.
SEL mappedSelector(pTHX_ const Send &send, const SendTarget &t, int n, ZNDStr *err) {
    STRLEN length = 0;
    const char *text = SvPV(send.name, length);
    Class receiverClass = t.receiver ? object_getClass(t.receiver) : Nil;
    CachedSelector *slot = nullptr;
    // A cached name never holds a NUL: one of the same length and bytes holds none either.
    if (send.key && length < sizeof slot->text) {
        size_t hash = (reinterpret_cast<uintptr_t>(send.key) >> 4) ^
                      (reinterpret_cast<uintptr_t>(receiverClass) >> 3) ^ static_cast<size_t>(n);
        slot = &tSelectors[hash % (sizeof tSelectors / sizeof tSelectors[0])];
        if (slot->name == send.key && slot->cls == receiverClass && slot->count == n &&
            slot->length == length && !memcmp(slot->text, text, length))
            return slot->sel;
    }
    if (!length || memchr(text, '\0', length))
        croakf(aTHX_ err, "%s: invalid method name", t.entryName);
    loadSelectorMap();
    ZNDStr mapped;
    ZNDStr_Init(&mapped);
    KelPerl_MapSelectorName(t.receiver, t.cls, text, &mapped, n + 2);
    SEL sel = sel_registerName(ZNDStr_String(&mapped) ? ZNDStr_String(&mapped) : text);
    ZNDStr_Clear(&mapped);
    if (slot) {
        slot->name = send.key;
        slot->cls = receiverClass;
        slot->count = n;
        slot->sel = sel;
        slot->length = length;
        memcpy(slot->text, text, length + 1);
    }
    return sel;
}

// The selector (an explicit argument, or the mapped method name) and the
// number of arguments after it, into *outCount.
SEL selectorOf(pTHX_ SV **args, I32 items, const Send &send, SendTarget &t, int *outCount,
               ZNDStr *err) {
    SEL sel = nullptr;
    if (!send.name) {
        SV *selector = args[t.first];
        t.first++;
        STRLEN length = 0;
        const char *text = SvOK(selector) ? SvPV(selector, length) : "";
        if (!length || memchr(text, '\0', length))
            croakf(aTHX_ err, "%s: invalid selector \"%s\"", t.entryName, text);
        sel = sel_registerName(text);
    }
    int n = static_cast<int>(items - t.first);
    if (n > kMaxArguments)
        croakf(aTHX_ err, "%s: too many arguments (%d, at most %d)", t.entryName, n, kMaxArguments);
    *outCount = n;
    return send.name ? mappedSelector(aTHX_ send, t, n, err) : sel;
}

// Whether an argument may become a string through the text cache: a
// string, a reference (a container's elements, an overloaded object) or a
// magical value.
bool mayHoldText(SV **args, int n) {
    for (int k = 0; k < n; k++)
        if (SvFLAGS(args[k]) & (SVf_POK | SVp_POK | SVf_ROK | SVs_GMG | SVs_SMG | SVs_RMG))
            return true;
    return false;
}

// The send itself, to a receiver that is not nil: 0, or 1 with `err` or
// *exception set.  An exit in a Perl method run directly ends this perl.
int sendTo(pTHX_ const SendTarget &t, SEL sel, SV **args, int n, KelPerlNesting &nest, SV **result,
           id *exception, ZNDStr *err) {
    void *values[kMaxArguments + 2];
    values[0] = values[1] = nullptr;
    for (int k = 0; k < n; k++)
        values[k + 2] = args[k];
    int depth = nest.sends;
    if (t.mode != Plain) {
        ZNSendPool pool;
        KelPerlText_SendBegins(depth);
        int failed = ZNSend_CallSuper(err, ZNLang_KelPerl, t.receiver, t.cls, sel, t.depth, &pool,
                                      n + 2, values, result, exception, 0, 0);
        KelPerl_SendPoolEnd(&pool, failed, exception);
        KelPerlText_SendEnds(depth);
        return failed;
    }
    // The entry's direct step runs a Perl method of this interpreter itself.
    KelPerlDirectSend direct = {aTHX, values, false, -1, nil};
    KelPerlDirectSend *outer = nest.direct;
    nest.direct = &direct;
    // Without text among the arguments the cache of their strings has no part.
    bool text = mayHoldText(args, n);
    if (text)
        KelPerlText_SendBegins(depth);
    int failed = ZNSend_CallCached(err, ZNLang_KelPerl, t.receiver, sel, n + 2, values, result,
                                   exception, 0, 0);
    if (text)
        KelPerlText_SendEnds(depth);
    nest.direct = outer;
    if (direct.ran) {
        *exception = direct.exception;
        if (direct.exitStatus >= 0) {
            ZNDStr_Clear(err);
            my_exit(static_cast<U32>(direct.exitStatus));
        }
    }
    return failed;
}

// Leaves the result of a send on the stack, or croaks with its failure.
I32 finishSend(pTHX_ SV **args, int failed, SV *result, id exception, ZNDStr *err,
               KelPerlNesting &nest) {
    if (ZNOpt_Trace)
        traceResult(aTHX_ failed, result);
    if (failed) {
        if (result && result != &PL_sv_undef)
            SvREFCNT_dec(result);
        // An exit in a Perl method the send reached ends this perl as Perl's exit does.
        int status = 0;
        if (exception && KelPerlObjC_ExitStatus(exception, &status)) {
            ZNDStr_Clear(err);
            my_exit(static_cast<U32>(status));
        }
        // The text first: the exception may go with the base pool.
        SV *text = exception ? KelPerl_ExceptionMessage(aTHX_ nullptr, exception)
                             : KelPerl_DStrMessage(aTHX_ nullptr, err);
        ZNDStr_Clear(err);
        KelPerl_SafePointIn(nest);
        croak_sv(text);
    }
    if (err->string != err->staticSpace) // a send that succeeded seldom wrote
        ZNDStr_Clear(err);
    KelPerl_SafePointIn(nest);
    if (!result)
        return 0; // void: no values
    if (!SvIMMORTAL(result)) {
        // sv_2mortal's steps, on every send.
        EXTEND_MORTAL(1);
        PL_tmps_stack[++PL_tmps_ix] = result;
        SvTEMP_on(result);
    }
    args[0] = result;
    return 1;
}

// Sends and leaves the results on the stack; croaks on failure.
I32 runSend(pTHX_ SV **args, I32 items, const Send &send) {
    const Entry *entry = send.entry;
    if (items < (send.name ? 1 : entry->minimum))
        Perl_croak(aTHX_ "Usage: %s%s", entry->name, entry->usage);
    KelPerl_DrainMailbox(aTHX_ send.state);
    ZNDStr err;
    ZNDStr_Init(&err);
    SendTarget t = {nil, Nil, send.mode, 0, 1, entry->name};
    resolveReceiver(aTHX_ args, send, t, &err);
    if (t.mode != Plain)
        resolveClass(aTHX_ args, send, t, &err);
    int n = 0;
    SEL sel = selectorOf(aTHX_ args, items, send, t, &n, &err);

    if (ZNOpt_Trace)
        trace(aTHX_ t.receiver, t.cls, t.mode, t.depth, sel, args + t.first, n);
    KelPerlNesting &nest = KelPerl_Nesting();
    SV *result = nullptr;
    id exception = nil;
    int failed = 0;
    if (!t.receiver) {
        result = KelPerlOpt_NilReturnNil ? KelPerl_NewObjectSV(nil, &err) : &PL_sv_undef;
    } else {
        nest.sends++;
        failed = sendTo(aTHX_ t, sel, args + t.first, n, nest, &result, &exception, &err);
        nest.sends--;
    }
    return finishSend(aTHX_ args, failed, result, exception, &err, nest);
}

void clearPending(KelPerlState *state) {
    state->pendingName = nullptr;
    state->pendingQualifier = nullptr;
    state->pendingClass = Nil;
}

// The method name of an AUTOLOAD call: the package's variable without its prefix.
SV *autoloadName(pTHX_ const char *variable) {
    SV *full = get_sv(variable, 0);
    if (!full || !SvOK(full))
        return nullptr;
    STRLEN length = 0;
    const char *text = SvPV(full, length);
    const char *tail = text;
    for (const char *p = text; p < text + length; p++)
        if (*p == ':')
            tail = p + 1;
    return sv_2mortal(newSVpvn(text + (tail - text), length - static_cast<STRLEN>(tail - text)));
}

XS_INTERNAL(xsFastSend) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::fast_msg_send");
    // The op's constant (or the call's own name value): alive through the call.
    SV *name = state->pendingName;
    const void *key = state->pendingName;
    const char *qualifier = state->pendingQualifier;
    clearPending(state);
    if (!name)
        Perl_croak(aTHX_ "KelPerl::fast_msg_send: called without a method call");
    Send send = {qualifier ? &kSuper : &kPlain,
                 qualifier ? Super : Plain,
                 name,
                 qualifier,
                 false,
                 key,
                 false,
                 state,
                 Nil};
    if (items < 1)
        Perl_croak(aTHX_ "Usage: %s%s", send.entry->name, send.entry->usage);
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsClassSend) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::class_msg_send");
    // The op's constant (or the call's own name value): alive through the call.
    SV *name = state->pendingName;
    const void *key = state->pendingName;
    const char *qualifier = state->pendingQualifier;
    Class cls = state->pendingClass;
    clearPending(state);
    if (!name || !qualifier)
        Perl_croak(aTHX_ "KelPerl::class_msg_send: called without a method call");
    if (items < 1)
        Perl_croak(aTHX_ "Usage: %s%s", kPlain.name, kPlain.usage);
    Send send = {&kPlain, Plain, name, qualifier, true, key, false, state, cls};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsObjectAutoload) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::Object::AUTOLOAD");
    clearPending(state);
    SV *name = autoloadName(aTHX_ "KelPerl::Object::AUTOLOAD");
    if (!name)
        Perl_croak(aTHX_ "KelPerl::Object::AUTOLOAD: called without a method call");
    if (items < 1)
        Perl_croak(aTHX_ "Usage: %s%s", kPlain.name, kPlain.usage);
    Send send = {&kPlain, Plain, name, nullptr, false, nullptr, false, state, Nil};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSend) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::msg_send");
    Send send = {&kPlain, Plain, nullptr, nullptr, false, nullptr, false, state, Nil};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSendSuper) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::msg_send_super");
    Send send = {&kSuper, Super, nullptr, nullptr, false, nullptr, false, state, Nil};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSendEx) {
    dXSARGS;
    KelPerlState *state = KelPerl_NeedState(aTHX_ "KelPerl::msg_send_ex");
    Send send = {&kEx, Ex, nullptr, nullptr, false, nullptr, false, state, Nil};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

// KelPerl::super->name and KelPerl::ex->name: the running method's receiver and class.
void frameSend(pTHX_ SV **args, I32 items, const Entry *entry, int mode, const char *variable,
               I32 *count) {
    SV *name = autoloadName(aTHX_ variable);
    if (!name)
        Perl_croak(aTHX_ "%s: called without a method call", entry->name);
    if (items < 1)
        Perl_croak(aTHX_ "Usage: %s%s", entry->name, entry->usage);
    Send send = {entry, mode, name, nullptr, false, nullptr, true, KelPerl_State(aTHX), Nil};
    *count = runSend(aTHX_ args, items, send);
}

XS_INTERNAL(xsSuperAutoload) {
    dXSARGS;
    I32 count = 0;
    frameSend(aTHX_ & ST(0), items, &kSuper, Super, "KelPerl::Super::AUTOLOAD", &count);
    XSRETURN(count);
}

XS_INTERNAL(xsExAutoload) {
    dXSARGS;
    I32 count = 0;
    frameSend(aTHX_ & ST(0), items, &kEx, Ex, "KelPerl::Ex::AUTOLOAD", &count);
    XSRETURN(count);
}

XS_INTERNAL(xsNothing) {
    dXSARGS;
    PERL_UNUSED_VAR(items);
    XSRETURN_EMPTY;
}

SV *singleton(pTHX_ const char *text, const char *package) {
    SV *value = newSVpv(text, 0);
    SV *ref = newRV_noinc(value);
    sv_bless(ref, gv_stashpv(package, GV_ADD));
    SvREADONLY_on(value);
    SvREADONLY_on(ref);
    return sv_2mortal(ref);
}

XS_INTERNAL(xsSuper) {
    dXSARGS;
    if (items)
        Perl_croak(aTHX_ "Usage: KelPerl::super");
    ST(0) = singleton(aTHX_ "super", "KelPerl::Super");
    XSRETURN(1);
}

XS_INTERNAL(xsEx) {
    dXSARGS;
    if (items)
        Perl_croak(aTHX_ "Usage: KelPerl::ex");
    ST(0) = singleton(aTHX_ "ex", "KelPerl::Ex");
    XSRETURN(1);
}

} // namespace

extern "C" int KelPerl_MapSelectorName(id receiver, Class cls, const char *name, ZNDStr *out,
                                       int count) {
    int n = count - 2;
    size_t start = out->length;
    const char *p = name;
    while (*p == '_')
        ZNDStr_Append(out, p++, 1);
    int made = 0;
    for (; *p; p++) {
        if (*p == '_') {
            made++;
            ZNDStr_Append(out, ":", 1);
        } else {
            ZNDStr_Append(out, p, 1);
        }
    }
    size_t length = out->length - start;
    if (length > 0) {
        bool endsWithColon = out->string[out->length - 1] == ':';
        if (n > made || (made > 0 && !endsWithColon)) {
            if (made > 0 || !KelPerlOpt_SelectorMap)
                ZNLang_Warning(ZNLang_KelPerl,
                               "missing colon (i.e., '_') at the end of selector name");
            int appended = 0;
            do {
                ZNDStr_Append(out, ":", 1);
                appended++;
            } while (appended + made < n);
        }
    }
    if (KelPerlOpt_SelectorMap && made == 0 && length > 0) {
        (void)cls;
        if (SEL mapped = ZNSel_ForScriptName(receiver, nullptr, out->string + start, name, n)) {
            ZNDStr_SetLength(out, static_cast<int>(start));
            ZNDStr_Append(out, sel_getName(mapped), -1);
        }
    }
    return 0;
}

void KelPerl_RegisterSendXSubs(pTHX) {
    KelPerl_NewXS(aTHX_ "KelPerl::fast_msg_send", xsFastSend);
    KelPerl_NewXS(aTHX_ "KelPerl::class_msg_send", xsClassSend);
    KelPerl_NewXS(aTHX_ "KelPerl::Object::AUTOLOAD", xsObjectAutoload);
    KelPerl_NewXS(aTHX_ "KelPerl::msg_send", xsMsgSend);
    KelPerl_NewXS(aTHX_ "KelPerl::msg_send_super", xsMsgSendSuper);
    KelPerl_NewXS(aTHX_ "KelPerl::msg_send_ex", xsMsgSendEx);
    KelPerl_NewXS(aTHX_ "KelPerl::Super::AUTOLOAD", xsSuperAutoload);
    KelPerl_NewXS(aTHX_ "KelPerl::Ex::AUTOLOAD", xsExAutoload);
    KelPerl_NewXS(aTHX_ "KelPerl::Super::DESTROY", xsNothing);
    KelPerl_NewXS(aTHX_ "KelPerl::Ex::DESTROY", xsNothing);
    KelPerl_NewXS(aTHX_ "KelPerl::super", xsSuper);
    KelPerl_NewXS(aTHX_ "KelPerl::ex", xsEx);
}
