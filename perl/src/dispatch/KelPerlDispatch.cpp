// Incoming calls of Perl methods: the bridge's steps of the core's
// dispatch (take the body, switch to its interpreter, call the sub, its
// error, release), the method-body operations of the language table and
// the class autoload hook.
#include "dispatch/KelPerlDispatch.h"
#include "dispatch/KelPerlDispatchObjC.h"
#include "interp/KelPerlObjC.h"
#include "objects/KelPerlObject.h"
#include "interp/KelPerlOptions.h"
#include "interp/KelPerlSafePoint.h"
#include "objects/KelPerlRefs.h"
#include "convert/KelPerlConvert.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNClass.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLoad.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/Bridge/ZNMethodContext.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelCore/ZNType.h>
#include <KelCore/Bridge/ZNThread.h>
#include <objc/runtime.h>

#include <atomic>
#include <pthread.h>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

struct KelPerlBody {
    std::atomic<long> refs{1};
    std::atomic<long> records{0};      // the method records holding it
    SV *value = nullptr;               // null once its interpreter ended
    PerlInterpreter *interp = nullptr; // null once ended
    pthread_t thread;                  // the thread that defined it, which runs its interpreter
    SV *selectorValue = nullptr;       // the last call's selector name, shared read-only
    SEL selector = nullptr;
    bool counting = false;  // that selector is -retain, -release or -dealloc
    bool quiet = false;     // -release or -dealloc: an error is a warning
    bool perlError = false; // a bound package's method: its sub's errors raise "Perl Error"
};

namespace {

std::mutex sBodiesLock;
std::unordered_set<KelPerlBody *> sBodies;

void unref(KelPerlBody *body) {
    if (!body || body->refs.fetch_sub(1) != 1)
        return;
    {
        std::lock_guard<std::mutex> hold(sBodiesLock);
        sBodies.erase(body);
    }
    PerlInterpreter *interp = body->interp;
    // Dropped only in its own interpreter, on a thread that runs it.
    if (body->value && interp && KelPerl_Current() == interp && KelPerl_InterpIsLive(interp)) {
        dTHXa(interp);
        SvREFCNT_dec(body->value);
        SvREFCNT_dec(body->selectorValue);
    }
    delete body;
}

// The value the last Perl method returned on a thread: a result conversion
// may keep pointers into it until the thread's next call.
struct LastResult {
    SV *value;
    PerlInterpreter *interp;
};

void dropLast(LastResult *last) {
    if (!last)
        return;
    if (last->value && KelPerl_Current() == last->interp && KelPerl_InterpIsLive(last->interp)) {
        dTHXa(last->interp);
        SvREFCNT_dec(last->value);
    }
    delete last;
}

int resultSlot() {
    static const int slot = ZNThread_NewSlot(
        [](ZNThreadState *, void *value) { dropLast(static_cast<LastResult *>(value)); });
    return slot;
}

// The words of one call: the body, the interpreter current before it
// (restored after), the exit status + 1 of an exit, and the NSException the
// body died with (autoreleased).  The call entered Perl when its word A
// (call->name) is set.
enum { kBody, kSavedInterp, kExit, kException };

KelPerlBody *bodyOf(ZNIncomingCall *call) { return static_cast<KelPerlBody *>(call->words[kBody]); }

int takeBody(ZNIncomingCall *call, void *handle) {
    auto *body = static_cast<KelPerlBody *>(handle);
    body->refs.fetch_add(1);
    call->words[kBody] = body;
    call->body = body;
    return 0;
}

// The selector's value, kept from call to call (read-only: a sub that
// changes $_[1] gets an error, as for any constant); a new reference.
SV *selectorValue(pTHX_ KelPerlBody *body, SEL selector) {
    if (body->selector != selector || !body->selectorValue) {
        SV *fresh = newSVpv(sel_getName(selector), 0);
        SvREADONLY_on(fresh);
        SvREFCNT_dec(body->selectorValue);
        body->selectorValue = fresh;
        body->selector = selector;
        body->counting = KelPerl_IsCountingSelector(selector);
        const char *name = sel_getName(selector);
        body->quiet = !strcmp(name, "release") || !strcmp(name, "dealloc");
    }
    return SvREFCNT_inc_simple_NN(body->selectorValue);
}

int prepareCall(ZNIncomingCall *call) {
    KelPerlBody *body = bodyOf(call);
    PerlInterpreter *const original = KelPerl_Current();
    PerlInterpreter *current = original;
    // The thread of the body's interpreter may have none current between
    // the interpreter object's entries.
    if (!current && body->interp && pthread_equal(pthread_self(), body->thread))
        current = body->interp;
    if (!current) {
        unref(body);
        call->words[kBody] = nullptr;
        KelPerlObjC_RaiseInterpError("no current Perl interpreter");
    }
    PerlInterpreter *interp = body->interp;
    // An ended interpreter's bodies lost their value and interpreter then.
    if (!body->value || !interp) {
        ZNDStr_Appendf(call->err, "%s method ", ZNLang_KelPerl->name);
        ZNMethod_AppendName(call->err, call->definingClass, call->selector);
        ZNDStr_Append(call->err, " is not implemented", -1);
        return 1;
    }
    PerlInterpreter *saved = original;
    call->words[kSavedInterp] = saved;
    if (saved != interp)
        PERL_SET_CONTEXT(interp);
    dTHXa(interp);
    KelPerl_DrainMailbox(aTHX_ KelPerl_State(aTHX));
    KelPerl_InboundBegins();
    ENTER;
    SAVETMPS;
    // The run finds the call through word A.
    call->name = call;
    call->cmd = selectorValue(aTHX_ body, call->selector);
    // The receiver of its own -retain, -release or -dealloc is not retained
    // by the call: that reference's end would send them again.
    if (body->counting) {
        SV *self = newSV(0);
        if (!KelPerl_WrapIdUnowned(aTHX_ self, call->receiver, call->err)) {
            SvREFCNT_dec(self);
            return 1;
        }
        call->self = self;
    }
    return 0;
}

id exceptionOf(ZNIncomingCall *call, id) {
    if (intptr_t status = reinterpret_cast<intptr_t>(call->words[kExit]))
        return KelPerlObjC_NewExitException(static_cast<int>(status - 1));
    if (id died = static_cast<id>(call->words[kException]))
        return died;
    const char *text = ZNDStr_String(call->err);
    return KelPerlObjC_NewPerlException(text ? text : "", text ? strlen(text) : 0, true);
}

void releaseCall(ZNIncomingCall *call, int failed) {
    KelPerlBody *body = bodyOf(call);
    auto *saved = static_cast<PerlInterpreter *>(call->words[kSavedInterp]);
    if (call->name) {
        dTHX;
        // Values a failed conversion left behind were never pushed.
        for (int k = 0; call->values && k < call->count; k++)
            if (auto *value = static_cast<SV *>(call->values[k])) {
                call->values[k] = nullptr;
                SvREFCNT_dec(value);
            }
        auto *result = static_cast<SV *>(call->result);
        call->result = nullptr;
        if (failed || !result) {
            SvREFCNT_dec(result);
        } else {
            ZNThreadState *record = call->thread;
            auto *last = static_cast<LastResult *>(ZNThread_SlotValue(record, resultSlot()));
            if (last && last->interp == aTHX) {
                SV *previous = last->value;
                last->value = result;
                SvREFCNT_dec(previous);
            } else {
                ZNThread_SetSlotValue(record, resultSlot(), new LastResult{result, aTHX});
                dropLast(last);
            }
        }
        KelPerl_RecycleTemps(aTHX_ KelPerl_State(aTHX));
        FREETMPS;
        LEAVE;
        KelPerl_InboundEnds();
        if (saved != aTHX)
            PERL_SET_CONTEXT(saved);
    }
    unref(body);
}

const ZNDispatchTable sDispatch = {ZNDISPATCH_HEADER, takeBody,    prepareCall,
                                   nullptr,           exceptionOf, releaseCall};

/* ---- Method-body operations ---- */

void *retainBody(void *handle) {
    if (!handle) {
        ZNAssertFailed(__FILE__, __LINE__);
        return handle;
    }
    auto *body = static_cast<KelPerlBody *>(handle);
    body->refs.fetch_add(1);
    body->records.fetch_add(1);
    return handle;
}

void releaseBody(void *handle) {
    if (!handle) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    auto *body = static_cast<KelPerlBody *>(handle);
    body->records.fetch_sub(1);
    unref(body);
}

int decompileBody(void *handle, ZNDStr *out) {
    ZNMethodRecord *record = ZNMethod_ForHandle(handle);
    if (record && record->doc && *record->doc) {
        ZNDStr_Append(out, record->doc, -1);
        return 0;
    }
    auto *body = static_cast<KelPerlBody *>(handle);
    ZNDStr_Append(out, "# ", 2);
    if (body->value && KelPerl_Current() == body->interp && KelPerl_InterpIsLive(body->interp)) {
        dTHXa(body->interp);
        ZNDStrHolder ignored;
        SV *text = KelPerl_EvalCopy(aTHX_ body->value, true, ignored.get());
        ZNDStr_Append(out, text ? SvPV_nolen(text) : "?", -1);
    } else {
        ZNDStr_Append(out, "?", 1);
    }
    return 0;
}

void *compileSource(Class, SEL, const char *, const char *, const char *source, ZNDStr *err) {
    auto *value = static_cast<SV *>(KelPerlObjC_CompileSource(source, err));
    if (!value || !KelPerl_Current())
        return nullptr;
    dTHX;
    return KelPerl_NewBody(aTHX_ value);
}

unsigned char sFilled;

int directStep(ZNSendStage *stage, ZNDirectMethod *found, ZNDStr *err);

} // namespace

namespace {

// The error of a body that died ($@ is true) into `err`; an exit and a die
// with an NSException are kept in the call's words.
void takeError(pTHX_ ZNIncomingCall *call, SV *error, ZNDStr *err) {
    ZNDStr_SetLength(err, 0);
    if (sv_isobject(error) && sv_derived_from(error, "KelPerl::Exit")) {
        SV *inner = SvRV(error);
        IV status = SvROK(error) && SvTYPE(inner) == SVt_PVAV && av_count((AV *)inner) > 0
                        ? SvIV(*av_fetch((AV *)inner, 0, 0))
                        : 0;
        if (call)
            call->words[kExit] =
                reinterpret_cast<void *>(static_cast<intptr_t>((status & 0xff) + 1));
        ZNDStr_Appendf(err, "exit %d", static_cast<int>(status & 0xff));
        sv_setpvs(error, "");
        return;
    }
    if (!SvROK(error)) {
        ZNDStr_Append(err, SvPV_nolen(error), -1);
        return;
    }
    // A die with an NSException raises that exception itself.
    if (KelPerl_IsObjectRef(aTHX_ error)) {
        int bad = 0;
        id object = KelPerl_UnwrapIdRaw(error, nullptr, &bad);
        if (!bad && KelPerlObjC_IsException(object)) {
            KelPerlObjC_Retain(object);
            KelPerlObjC_Autorelease(object);
            if (call)
                call->words[kException] = object;
            ZNDStr_Append(err, SvPV_nolen(KelPerl_ExceptionMessage(aTHX_ nullptr, object)), -1);
            return;
        }
    }
    // An object's string form may run Perl code (in an eval, which empties $@ first).
    ZNDStrHolder ignored;
    SV *text = KelPerl_EvalCopy(aTHX_ sv_2mortal(newSVsv(error)), true, ignored.get());
    ZNDStr_Append(err, text ? SvPV_nolen(text) : "unknown Perl error", -1);
}

} // namespace

// Runs the body: receiver, selector and the arguments on the stack, scalar
// context under eval, $@ as the error.  An exit in the body (the bridge's
// exit dies with a KelPerl::Exit value there) fails the call as an exit.
extern "C" int KelPerl_CallPerlSub(void *wordA, void *handle, ZNDStr *err, int count, void **slots,
                                   void **resultSlot) {
    auto *call = static_cast<ZNIncomingCall *>(wordA);
    auto *body = static_cast<KelPerlBody *>(handle);
    dTHX;
    dSP;
    PUSHMARK(SP);
    EXTEND(SP, count);
    for (int k = 0; k < count; k++) {
        SV **slot = static_cast<SV **>(slots[k]);
        SV *value = *slot;
        *slot = nullptr;
        PUSHs(value ? sv_2mortal(value) : &PL_sv_undef);
    }
    PUTBACK;
    int n = call_sv(body->value, G_SCALAR | G_EVAL);
    SPAGAIN;
    SV *result = n > 0 ? POPs : nullptr;
    if (n > 1)
        SP -= n - 1;
    PUTBACK;
    SV *error = ERRSV;
    if (SvROK(error) || SvTRUE_nomg(error)) {
        // -release and -dealloc must not raise: Foundation's own code (a
        // pool, an exception being raised) sends them, and does not expect
        // it.  Their failure is reported as a warning, in the core's report
        // scope (taking the error and writing it release objects too).
        if (!body->quiet) {
            takeError(aTHX_ call, error, err);
            if (body->perlError && call && !call->words[kExit] && !call->words[kException]) {
                const char *text = ZNDStr_String(err);
                call->words[kException] = KelPerlObjC_NewException("Perl Error", text ? text : "",
                                                                   text ? strlen(text) : 0, true);
            }
            return 1;
        }
        ZNIgnoredReport report;
        takeError(aTHX_ call, error, err);
        if (call && call->words[kExit])
            return 1;
        ZNWarning("KelPerl: a Perl -%s died (ignored): %s", sel_getName(body->selector),
                  ZNDStr_String(err) ? ZNDStr_String(err) : "");
        ZNDStr_SetLength(err, 0);
        sv_setpvs(ERRSV, "");
        if (call)
            call->words[kException] = nullptr;
        return 0;
    }
    if (n > 1) {
        ZNDStr_Appendf(err, "perl method must return a scalar (%d values returned)", n);
        return 1;
    }
    *resultSlot = result ? SvREFCNT_inc_simple_NN(result) : nullptr;
    return 0;
}

KelPerlBody *KelPerl_NewBody(pTHX_ SV *value) {
    auto *body = new KelPerlBody;
    body->value = newSVsv(value);
    body->interp = aTHX;
    body->thread = pthread_self();
    std::lock_guard<std::mutex> hold(sBodiesLock);
    sBodies.insert(body);
    return body;
}

void KelPerl_DropBody(KelPerlBody *body) { unref(body); }

void KelPerl_BodyRaisesPerlError(KelPerlBody *body) {
    if (body)
        body->perlError = true;
}

void KelPerl_ForgetInterpBodies(pTHX) {
    std::vector<KelPerlBody *> ending;
    {
        std::lock_guard<std::mutex> hold(sBodiesLock);
        for (KelPerlBody *body : sBodies)
            if (body->interp == aTHX) {
                body->refs.fetch_add(1);
                ending.push_back(body);
            }
    }
    for (KelPerlBody *body : ending) {
        {
            ZNMethodLockGuard guard;
            while (ZNMethodRecord *record = ZNMethod_ForHandle(body))
                ZNMethod_SetHandle(record, nullptr);
        }
        SV *value = body->value;
        SV *selector = body->selectorValue;
        body->value = body->selectorValue = nullptr;
        body->interp = nullptr;
        SvREFCNT_dec(value);
        SvREFCNT_dec(selector);
        unref(body);
    }
    KelPerl_DirectForget();
}

bool KelPerl_InMethod(void) {
    ZNThreadState *thread = ZNThread_Find();
    return (thread && thread->methodFrame) || KelPerlObject_InCall();
}

extern "C" ZN_EXPORT void KelPerl_InitMethodSupport(void) {
    if (sFilled)
        return;
    if (!ZNLang_KelPerl) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    sFilled = 1;
    ZNClass_InitCacheKludge();
    static ZNDispatchTable table = sDispatch;
    table.run = KelPerl_CallPerlSub;
    ZNLang *lang = ZNLang_KelPerl;
    ZNLang_SetDispatch(lang, &table);
    lang->retainMethod = retainBody;
    lang->releaseMethod = releaseBody;
    lang->decompileMethod = decompileBody;
    lang->compileMethod = compileSource;
    lang->currentContext = lang;
    lang->defaultContext = lang;
    static const ZNSendSteps steps = {directStep, nullptr, nullptr};
    ZNLang_SetSendSteps(lang, &steps);
    ZNClass_AddAutoloadHandler(KelPerl_LoadClass);
}

namespace {

// A class name that may become a module name: identifiers joined by "::".
bool isModuleName(const char *name) {
    if (!name || !*name)
        return false;
    for (const char *p = name; *p;) {
        if (!(isalpha((unsigned char)*p) || *p == '_'))
            return false;
        while (isalnum((unsigned char)*p) || *p == '_')
            p++;
        if (!*p)
            return true;
        if (p[0] != ':' || p[1] != ':')
            return false;
        p += 2;
    }
    return false;
}

} // namespace

extern "C" ZN_EXPORT Class KelPerl_LoadClass(const char *name) {
    if (!name || !strcmp(name, "NSWindowsIME32") || !isModuleName(name))
        return Nil;
    PerlInterpreter *interp = KelPerl_Current();
    if (!interp)
        return objc_lookUpClass(name);
    dTHXa(interp);
    if (!KelPerl_State(aTHX) || !get_cv("KelPerl::LOADCLASS", 0))
        return objc_lookUpClass(name);
    dSP;
    ENTER;
    SAVETMPS;
    // A failed load must not disturb the caller's $@.
    save_scalar(PL_errgv);
    PUSHMARK(SP);
    XPUSHs(sv_2mortal(newSVpv(name, 0)));
    PUTBACK;
    KelPerl_InboundBegins();
    call_pv("KelPerl::LOADCLASS", G_EVAL | G_DISCARD);
    KelPerl_InboundEnds();
    SV *error = ERRSV;
    if (SvROK(error) || SvTRUE_nomg(error)) {
        ZNDStrHolder ignored;
        SV *text = SvROK(error)
                       ? KelPerl_EvalCopy(aTHX_ sv_2mortal(newSVsv(error)), true, ignored.get())
                       : error;
        Perl_warn(aTHX_ "KelPerl::LOADCLASS: %s", text ? SvPV_nolen(text) : "");
    }
    FREETMPS;
    LEAVE;
    return objc_lookUpClass(name);
}

namespace {

// The values of one direct call, each a reference of its own until the
// call takes them over.
struct DirectValues {
    PerlInterpreter *interp;
    SV *inline_[12];
    std::vector<SV *> heap;
    void *slotsInline[12];
    std::vector<void *> slotsHeap;
    SV **cells = inline_;
    void **slots = slotsInline;
    int count = 0;
    explicit DirectValues(PerlInterpreter *p, int n) : interp(p) {
        if (n > 12) {
            heap.resize(static_cast<size_t>(n));
            slotsHeap.resize(static_cast<size_t>(n));
            cells = heap.data();
            slots = slotsHeap.data();
        }
    }
    ~DirectValues() {
        dTHXa(interp);
        for (int k = 0; k < count; k++)
            SvREFCNT_dec(cells[k]);
    }
    DirectValues(const DirectValues &) = delete;
    DirectValues &operator=(const DirectValues &) = delete;
    void push(SV *value) {
        slots[count] = &cells[count];
        cells[count++] = value;
    }
};

struct BodyRef {
    KelPerlBody *body;
    ~BodyRef() { unref(body); }
};

void keepBody(void *body) { static_cast<KelPerlBody *>(body)->refs.fetch_add(1); }
void dropBody(void *body) { unref(static_cast<KelPerlBody *>(body)); }
// Runnable while a method record still holds it: forgetting, a new body and
// the interpreter's end all take it from its record.
int bodyAlive(void *body) { return static_cast<KelPerlBody *>(body)->records.load() > 0; }

// A body let go of on another thread keeps its value, as any unref there does.
const ZNDirectKind sDirectKind = {keepBody, dropBody, bodyAlive, dropBody};

// Only this interpreter's bodies: a cache entry is let go of here, and
// another interpreter's body runs through the runtime, which switches to it.
int takeBody(ZNMethodRecord *record, void *interp, void **outBody) {
    auto *body = static_cast<KelPerlBody *>(record->handle);
    if (body && body->interp != interp)
        return -1;
    if (body)
        keepBody(body);
    *outBody = body;
    return 0;
}

} // namespace

void KelPerl_DirectForget(void) { ZNDirect_Clear(&sDirectKind); }

namespace {

// The send entry's direct step (see KelPerlDispatch.h): -1 for any send but
// the one a plain send from Perl armed, and for a method that is no Perl
// method of the sender's interpreter.
int directStep(ZNSendStage *stage, ZNDirectMethod *found, ZNDStr *err) {
    KelPerlNesting &nest = KelPerl_Nesting();
    KelPerlDirectSend *send = nest.direct;
    if (!send || send->values != stage->values || stage->cls || stage->index)
        return -1;
    // Sends the method makes are not this one.
    nest.direct = nullptr;
    id receiver = stage->receiver;
    SEL selector = stage->selector;
    if (!KelPerlOpt_DirectInvoke || !receiver || !selector)
        return -1;
    dTHXa(send->interp);
    ZNDirectMethod method;
    if (int rc = ZNDirect_FindMethod(&sDirectKind, ZNLang_KelPerl, takeBody, aTHX, receiver, Nil, 0,
                                     selector, &method, err)) {
        // What the find found is sent by the entry, once it is in the send cache.
        if (rc < 0 && method.found && method.entry)
            *found = method;
        return rc;
    }
    int n = stage->count - 2;
    auto **args = reinterpret_cast<SV **>(stage->values + 2);
    auto **result = static_cast<SV **>(stage->outResult);
    *result = nullptr;
    BodyRef held{static_cast<KelPerlBody *>(method.body)};
    KelPerlBody *body = held.body;
    Class cls = method.owner;
    const char *signature = method.desc.types;
    if (body->interp != aTHX || !body->value || !ZNDirect_SignatureFits(signature, n + 2))
        return -1;
    send->ran = true;
    ZNThreadState *thread = stage->thread;
    if (ZNMethod_StackExhausted(thread, err))
        return 1;
    ENTER;
    SAVETMPS;
    int failed = 0;
    SV *value = nullptr;
    {
        DirectValues values(aTHX, n + 2);
        SV *cmd = selectorValue(aTHX_ body, selector);
        SV *self = nullptr;
        if (!body->counting) {
            self = KelPerl_NewObjectSV(receiver, err);
        } else if (!KelPerl_WrapIdUnowned(aTHX_ self = newSV(0), receiver, err)) {
            SvREFCNT_dec(self);
            self = nullptr;
        }
        if (!self) {
            SvREFCNT_dec(cmd);
            failed = 1;
        } else {
            values.push(self);
            values.push(cmd);
        }
        const char *type =
            ZNType_SkipWithOffset(ZNType_SkipWithOffset(ZNType_SkipWithOffset(signature)));
        for (int k = 0; !failed && k < n; k++) {
            SV *coerced = nullptr;
            if (!KelPerlOpt_CoerceArgs) {
                values.push(SvREFCNT_inc_simple_NN(args[k]));
            } else if (ZNDirect_CoerceArgument(err, ZNLang_KelPerl, args[k], (void **)&coerced,
                                               type, k + 2, cls, selector)) {
                SvREFCNT_dec(coerced);
                failed = 1;
            } else {
                values.push(coerced ? coerced : newSV(0));
            }
            type = ZNType_SkipWithOffset(type);
        }
        if (!failed) {
            ZNIncomingCall call{};
            void *out = nullptr;
            {
                ZNMethodContext context(thread, receiver, cls, 0);
                // The call takes the values over.
                int count = values.count;
                values.count = 0;
                failed = KelPerl_CallPerlSub(&call, body, err, count, values.slots, &out);
                for (int k = 0; k < count; k++)
                    if (values.cells[k])
                        SvREFCNT_dec(values.cells[k]);
            }
            if (intptr_t status = reinterpret_cast<intptr_t>(call.words[kExit]))
                send->exitStatus = static_cast<int>(status - 1);
            send->exception = static_cast<id>(call.words[kException]);
            value = static_cast<SV *>(out);
        }
    }
    if (!failed && *ZNType_SkipQualifiers(signature) != 'v') {
        if (!KelPerlOpt_CoerceArgs || !value) {
            *result = value ? value : newSV(0);
            value = nullptr;
        } else if (ZNDirect_CoerceResult(err, ZNLang_KelPerl, value, (void **)result, signature,
                                         cls, selector)) {
            SvREFCNT_dec(*result);
            *result = nullptr;
            failed = 1;
        }
    }
    SvREFCNT_dec(value);
    FREETMPS;
    LEAVE;
    return failed;
}

} // namespace
