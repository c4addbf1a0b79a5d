// Message sending from Perl: the entries the method hooks choose, the
// explicit msg_send functions, selector names from Perl method names, and
// the send itself through the core's fast path (its method cache and pool
// rule).  Nothing with a destructor is alive where these functions croak.
#include "KelPerlDispatch.h"
#include "KelPerlDispatchObjC.h"
#include "KelPerlObjC.h"
#include "KelPerlOptions.h"
#include "KelPerlPerl.h"
#include "KelPerlSafePoint.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMaps.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNSend.h>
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
    char text[48];
};
thread_local CachedSelector tSelectors[128];

id receiverOf(pTHX_ SV *value, ZNDStr *err, int *failed) {
    return KelPerlOpt_AutoConvert ? KelPerl_SVToId(value, err, failed)
                                  : KelPerl_UnwrapId(value, err, failed);
}

void trace(pTHX_ id receiver, Class cls, int mode, int depth, SEL sel, SV **args, int n) {
    SV *line = sv_2mortal(newSVpvs(""));
    for (int k = 0; k <= tKelPerlNesting.sends; k++)
        sv_catpvs(line, "*");
    sv_catpvf(line, " [%s ", receiver ? ZNId_Name(receiver) : "nil");
    if (mode == Super)
        sv_catpvf(line, "%s::", ZNId_Name(reinterpret_cast<id>(cls)));
    else if (mode == Ex)
        sv_catpvf(line, "%s::%d::", ZNId_Name(reinterpret_cast<id>(cls)), depth);
    sv_catpv(line, sel_getName(sel));
    for (int k = 0; k < n; k++) {
        SV *copy = sv_2mortal(newSVsv(args[k]));
        sv_catpvf(line, " %s", SvOK(copy) ? SvPV_nolen(copy) : "");
    }
    sv_catpvs(line, "]  ");
    PerlIO_write(PerlIO_stdout(), SvPVX(line), SvCUR(line));
    PerlIO_flush(PerlIO_stdout());
}

void traceResult(pTHX_ int failed, SV *result) {
    SV *line = sv_2mortal(newSVpvs("--> "));
    if (failed)
        sv_catpvs(line, "[ERROR] ");
    sv_catpvf(line, "(%d) ", failed);
    if (result) {
        SV *copy = sv_2mortal(newSVsv(result));
        sv_catpv(line, SvOK(copy) ? SvPV_nolen(copy) : "undef");
    } else {
        sv_catpvs(line, "VOID");
    }
    sv_catpvs(line, "\n");
    PerlIO_write(PerlIO_stdout(), SvPVX(line), SvCUR(line));
    PerlIO_flush(PerlIO_stdout());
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
};

// The running script method's {receiver, class}, or null outside one.
id *currentFrame() {
    ZNThreadState *thread = ZNThread_Find();
    return thread ? static_cast<id *>(thread->methodFrame) : nullptr;
}

int currentDepth() {
    ZNThreadState *thread = ZNThread_Find();
    return thread ? thread->methodListDepth : 0;
}

[[noreturn]] void croakf(pTHX_ ZNDStr *err, const char *format, ...) {
    ZNDStr_Clear(err);
    va_list args;
    va_start(args, format);
    SV *text = sv_2mortal(vnewSVpvf(format, &args));
    va_end(args);
    croak_sv(text);
}

// Sends and leaves the results on the stack; croaks on failure.
I32 runSend(pTHX_ SV **args, I32 items, const Send &send) {
    const Entry *entry = send.entry;
    if (items < (send.name ? 1 : entry->minimum))
        Perl_croak(aTHX_ "Usage: %s%s", entry->name, entry->usage);
    ZNDStr err;
    ZNDStr_Init(&err);
    int failed = 0;
    id receiver = nil;
    Class cls = Nil;
    int depth = 0;
    I32 first = 1;
    const char *entryName = entry->name;
    int mode = send.mode;
    id *frame = mode != Plain ? currentFrame() : nullptr;
    if (send.fromFrame) {
        if (!frame)
            croakf(aTHX_ & err, "%s: invoked outside method", entryName);
        receiver = frame[0];
    } else if (send.classReceiver) {
        receiver = reinterpret_cast<id>(objc_lookUpClass(send.qualifier));
        if (!receiver)
            croakf(aTHX_ & err, "%s: no class %s", entryName, send.qualifier);
    } else {
        receiver = receiverOf(aTHX_ args[0], &err, &failed);
        if (failed) {
            SV *text = sv_2mortal(newSVpvf("%s: %s%s", entryName,
                                           send.mode == Plain ? "" : "receiver arg: ",
                                           ZNDStr_String(&err) ? ZNDStr_String(&err) : ""));
            ZNDStr_Clear(&err);
            croak_sv(text);
        }
    }
    if (mode != Plain) {
        bool ex = false;
        if (send.qualifier && !send.classReceiver)
            ex = !strcmp(send.qualifier, "EX");
        if (ex) {
            mode = Ex;
            entryName = kEx.name;
        }
        if (send.fromFrame ||
            (send.qualifier && !send.classReceiver && (ex || !strcmp(send.qualifier, "SUPER")))) {
            if (!frame)
                croakf(aTHX_ & err, "%s: invoked outside method", entryName);
            cls = reinterpret_cast<Class>(frame[1]);
            if (mode == Ex)
                depth = currentDepth() + 1;
            else
                cls = cls ? class_getSuperclass(cls) : Nil;
        } else if (send.qualifier && !send.classReceiver) {
            cls = objc_lookUpClass(send.qualifier);
            if (!cls)
                croakf(aTHX_ & err, "%s: no class %s", entryName, send.qualifier);
        } else if (!send.qualifier) {
            cls = KelPerl_SVToClass(args[1], &err, &failed, 1);
            if (failed) {
                SV *text =
                    sv_2mortal(newSVpvf("%s: class arg: %s", entryName, ZNDStr_String(&err)));
                ZNDStr_Clear(&err);
                croak_sv(text);
            }
            if (!cls && mode == Super && frame)
                cls = frame[1] ? class_getSuperclass(reinterpret_cast<Class>(frame[1])) : Nil;
            else if (!cls)
                croakf(aTHX_ & err, "%s: Nil class", entryName);
            first = 2;
            if (mode == Ex) {
                IV index = SvIV(args[2]);
                if (index > kMaxArguments * 1024 || index < -kMaxArguments * 1024)
                    croakf(aTHX_ & err, "%s: definition index out of range", entryName);
                depth = static_cast<int>(-index);
                first = 3;
            }
        }
        if (!cls && mode == Super)
            croakf(aTHX_ & err, "%s: no superclass", entryName);
        if (receiver && cls) {
            // A class receiver's lookup starts in the metaclass.
            if (class_isMetaClass(object_getClass(receiver)) && !class_isMetaClass(cls))
                cls = object_getClass(reinterpret_cast<id>(cls));
            if (!ZNId_IsKindOf(receiver, cls))
                croakf(aTHX_ & err, "%s: receiver is not a kind of %sclass %s", entryName,
                       class_isMetaClass(cls) ? "meta" : "", class_getName(cls));
        }
    }

    // The selector.
    SEL sel = nullptr;
    if (!send.name) {
        SV *selector = args[first];
        first++;
        STRLEN length = 0;
        const char *text = SvOK(selector) ? SvPV(selector, length) : "";
        if (!length || memchr(text, '\0', length))
            croakf(aTHX_ & err, "%s: invalid selector \"%s\"", entryName, text);
        sel = sel_registerName(text);
    }
    int n = static_cast<int>(items - first);
    if (n > kMaxArguments)
        croakf(aTHX_ & err, "%s: too many arguments (%d, at most %d)", entryName, n, kMaxArguments);
    if (send.name) {
        STRLEN length = 0;
        const char *text = SvPV(send.name, length);
        if (!length || memchr(text, '\0', length))
            croakf(aTHX_ & err, "%s: invalid method name", entryName);
        Class receiverClass = receiver ? object_getClass(receiver) : Nil;
        CachedSelector *slot = nullptr;
        if (send.key && length < sizeof slot->text) {
            size_t hash = (reinterpret_cast<uintptr_t>(send.key) >> 4) ^
                          (reinterpret_cast<uintptr_t>(receiverClass) >> 3) ^
                          static_cast<size_t>(n);
            slot = &tSelectors[hash % (sizeof tSelectors / sizeof tSelectors[0])];
            if (slot->name == send.key && slot->cls == receiverClass && slot->count == n &&
                !strcmp(slot->text, text))
                sel = slot->sel;
        }
        if (!sel) {
            loadSelectorMap();
            ZNDStr mapped;
            ZNDStr_Init(&mapped);
            KelPerl_MapSelectorName(receiver, cls, text, &mapped, n + 2);
            sel = sel_registerName(ZNDStr_String(&mapped) ? ZNDStr_String(&mapped) : text);
            ZNDStr_Clear(&mapped);
            if (slot) {
                slot->name = send.key;
                slot->cls = receiverClass;
                slot->count = n;
                slot->sel = sel;
                memcpy(slot->text, text, length + 1);
            }
        }
    }

    if (ZNOpt_Trace)
        trace(aTHX_ receiver, cls, mode, depth, sel, args + first, n);
    KelPerlNesting &nest = tKelPerlNesting;
    SV *result = nullptr;
    id exception = nil;
    if (!receiver) {
        result = KelPerlOpt_NilReturnNil ? KelPerl_NewObjectSV(nil, &err) : &PL_sv_undef;
    } else {
        void *values[kMaxArguments + 2];
        values[0] = values[1] = nullptr;
        for (int k = 0; k < n; k++)
            values[k + 2] = args[first + k];
        nest.sends++;
        int direct = -1;
        if (mode == Plain) {
            int status = -1;
            direct = KelPerl_DirectSend(aTHX_ receiver, sel, args + first, n, &result, &err,
                                        &status, &exception);
            if (status >= 0) {
                ZNDStr_Clear(&err);
                my_exit(static_cast<U32>(status));
            }
            failed = direct > 0;
        }
        if (mode == Plain && direct < 0) {
            failed = ZNSend_CallCached(&err, ZNLang_KelPerl, receiver, sel, n + 2, values, &result,
                                       &exception, 0, 0);
        } else if (mode != Plain) {
            ZNMethodDesc buffer;
            Class found = cls;
            int index = depth;
            ZNMethodRecord *record = nullptr;
            ZNMethodDesc *desc = ZNSend_FindMethod(receiver, &found, sel, &index, &buffer,
                                                   depth ? &record : nullptr, &err);
            if (!desc) {
                failed = 1;
            } else {
                ZNThreadState *thread = depth ? ZNThread_State() : nullptr;
                if (thread && record)
                    ZNThread_SetSuperDepth(thread, index);
                ZNSuperTarget target;
                target.self = receiver;
                target.super_class = cls;
                ZNSendPool pool;
                ZNSend_PoolBegin(&pool, receiver, nullptr);
                failed = ZNSend_Call(&err, ZNLang_KelPerl, depth ? ZNSEND_EX : ZNSEND_SUPER,
                                     &target, desc, n + 2, values, &result, &exception, 0, 0);
                if (thread)
                    ZNThread_SetSuperDepth(thread, 0);
                KelPerl_SendPoolEnd(&pool, failed, &exception);
            }
        }
        nest.sends--;
    }
    if (ZNOpt_Trace)
        traceResult(aTHX_ failed, result);
    if (failed) {
        if (result && result != &PL_sv_undef)
            SvREFCNT_dec(result);
        // An exit in a Perl method the send reached ends this perl as Perl's exit does.
        int status = 0;
        if (exception && KelPerlObjC_ExitStatus(exception, &status)) {
            ZNDStr_Clear(&err);
            my_exit(static_cast<U32>(status));
        }
        // The text first: the exception may go with the base pool.
        SV *text = exception ? KelPerl_ExceptionMessage(aTHX_ nullptr, exception)
                             : KelPerl_DStrMessage(aTHX_ nullptr, &err);
        ZNDStr_Clear(&err);
        KelPerl_SafePointIn(nest);
        croak_sv(text);
    }
    ZNDStr_Clear(&err);
    KelPerl_SafePointIn(nest);
    if (!result)
        return 0; // void: no values
    args[0] = SvIMMORTAL(result) ? result : sv_2mortal(result);
    return 1;
}

void clearPending(KelPerlState *state) {
    state->pendingName = nullptr;
    state->pendingQualifier = nullptr;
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
                 false};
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
    clearPending(state);
    if (!name || !qualifier)
        Perl_croak(aTHX_ "KelPerl::class_msg_send: called without a method call");
    if (items < 1)
        Perl_croak(aTHX_ "Usage: %s%s", kPlain.name, kPlain.usage);
    Send send = {&kPlain, Plain, name, qualifier, true, key, false};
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
    Send send = {&kPlain, Plain, name, nullptr, false, nullptr, false};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSend) {
    dXSARGS;
    (void)KelPerl_NeedState(aTHX_ "KelPerl::msg_send");
    Send send = {&kPlain, Plain, nullptr, nullptr, false, nullptr, false};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSendSuper) {
    dXSARGS;
    (void)KelPerl_NeedState(aTHX_ "KelPerl::msg_send_super");
    Send send = {&kSuper, Super, nullptr, nullptr, false, nullptr, false};
    I32 count = runSend(aTHX_ & ST(0), items, send);
    XSRETURN(count);
}

XS_INTERNAL(xsMsgSendEx) {
    dXSARGS;
    (void)KelPerl_NeedState(aTHX_ "KelPerl::msg_send_ex");
    Send send = {&kEx, Ex, nullptr, nullptr, false, nullptr, false};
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
    Send send = {entry, mode, name, nullptr, false, nullptr, true};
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
