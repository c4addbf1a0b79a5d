// Incoming calls of Tcl methods: the bridge's steps of the core's dispatch
// (take the method proc, make its words, run it, release them), the direct
// run of a method proc for a send from Tcl, and the method slots of the
// language table.
#include "define/KelTclMethodsPrivate.h"
#include "interp/KelTclThreads.h"
#include "objects/KelTclValuesPrivate.h"
#include "dispatch/KelTclDispatch.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNClass.h>
#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/Bridge/ZNMethodContext.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/Bridge/ZNThread.h>
#include <KelCore/ZNType.h>
#import <KelCore/ZNInterp.h>

@interface NSObject (KelTclInterpMethods)
+ (id)interpForTclInterp:(Tcl_Interp *)interp;
- (id)_interactor;
- (void)printOut:(NSString *)text;
@end

namespace {

unsigned char sSlotsFilled;

// The proc's _cmd value, kept from call to call: the value a fetch of the
// selector would make, shared (the script copies it before any change).
Tcl_Obj *selectorValue(KelTclMethodProc *proc, SEL selector) {
    Tcl_Obj *held = proc->selectorValue;
    if (held && held->typePtr == &KelTclSelectorType) {
        // Typed selectors of one name differ: the one seen last needs no comparison.
        SEL sel = (SEL)held->internalRep.ptrAndLongRep.ptr;
        if (sel == selector || (selector && selector == proc->selectorSeen))
            return held;
        if (sel && selector && sel_isEqual(sel, selector)) {
            proc->selectorSeen = selector;
            return held;
        }
    }
    Tcl_Obj *fresh = KelTcl_NewSelectorObjForSel(selector);
    Tcl_IncrRefCount(fresh);
    if (held)
        Tcl_DecrRefCount(held);
    proc->selectorValue = fresh;
    proc->selectorColons = ZNSel_ArgCount(selector);
    proc->selectorSeen = nullptr;
    return fresh;
}

// Values of one direct call: counted while in use, dropped on every way
// out; on the stack for the usual counts.
struct Words {
    Tcl_Obj *inline_[16];
    std::vector<Tcl_Obj *> heap;
    Tcl_Obj **items = inline_;
    int count = 0;
    explicit Words(int n) {
        if (n > 16) {
            heap.resize((size_t)n);
            items = heap.data();
        }
    }
    ~Words() {
        for (int k = 0; k < count; k++)
            Tcl_DecrRefCount(items[k]);
    }
    Words(const Words &) = delete;
    Words &operator=(const Words &) = delete;
    void push(Tcl_Obj *w) {
        Tcl_IncrRefCount(w);
        items[count++] = w;
    }
};

// A text that is an integer as a fetch writes it: no sign but a minus, no
// leading zeros, no spaces, within 64 bits.
bool plainDecimal(Tcl_Obj *value, Tcl_WideInt *out) {
    const char *p = value->bytes;
    int length = value->length;
    if (!p || length <= 0 || length > 18)
        return false;
    bool negative = *p == '-';
    int k = negative ? 1 : 0;
    if (k == length || (p[k] == '0' && (length > k + 1 || negative)))
        return false;
    Tcl_WideInt n = 0;
    for (; k < length; k++) {
        if (p[k] < '0' || p[k] > '9')
            return false;
        n = n * 10 + (p[k] - '0');
    }
    *out = negative ? -n : n;
    return true;
}

// Whether converting `value` through `type` (its qualifiers skipped) and
// back would give the same value (same text, same meaning), so that the
// round trip can be left out: the _cmd value, which is what a fetch of the
// selector makes, words of live objects in their current text, and integers
// in the type's range written in their plain decimal form.
bool alreadyCoerced(Tcl_Obj *value, const char *type, Tcl_Obj *cmdValue) {
    if (*type == ':')
        return value == cmdValue;
    if (*type == '@') {
        if (type[1] == '?')
            return false;
        if (value->typePtr == &KelTclObjectType)
            return KelTclObject_IsCurrentWord(value);
        // A word used as a command: its object is where the change of type kept it.
        Tcl_Obj *kept = KelTclRing_Peek(value);
        return kept && !KelTcl_TwinIsClass(kept) &&
               KelTclObject_IsWordOf(value, KelTclObject_CanonicalId(kept));
    }
    static const Tcl_ObjType *intType = Tcl_GetObjType("int");
    static const Tcl_ObjType *wideType = Tcl_GetObjType("wideInt");
    Tcl_WideInt n = 0;
    // A text decides alone: an integer's text reads as its number.
    if (value->bytes) {
        if (!plainDecimal(value, &n))
            return false;
    } else if (!value->typePtr || (value->typePtr != intType && value->typePtr != wideType) ||
               Tcl_GetWideIntFromObj(nullptr, value, &n) != TCL_OK) {
        return false;
    }
    switch (*type) {
    case 'i':
        if (n < INT32_MIN || n > INT32_MAX)
            return false;
        break;
    case 'I':
        if (n < 0 || n > (Tcl_WideInt)UINT32_MAX)
            return false;
        break;
    case 's':
        if (n < INT16_MIN || n > INT16_MAX)
            return false;
        break;
    case 'S':
        if (n < 0 || n > UINT16_MAX)
            return false;
        break;
    case 'l':
    case 'q': break;
    case 'L':
    case 'Q':
        if (n < 0)
            return false;
        break;
    default: return false;
    }
    return true;
}

} // namespace

extern "C" int KelTcl_InvokeMethodProc(void *nameObj, void *handle, ZNDStr *err, int count,
                                       void **valueSlots, void **resultSlot) {
    KelTclMethodProc *proc = static_cast<KelTclMethodProc *>(handle);
    Tcl_Interp *interp = proc->interp;
    Tcl_Obj *inline_[12];
    std::vector<Tcl_Obj *> heap;
    Tcl_Obj **words = inline_;
    if (count + 1 > 12) {
        heap.resize((size_t)count + 1);
        words = heap.data();
    }
    words[0] = static_cast<Tcl_Obj *>(nameObj);
    for (int k = 0; k < count; k++) {
        Tcl_Obj **slot = static_cast<Tcl_Obj **>(valueSlots[k]);
        words[k + 1] = *slot;
        // The dispatch drops only what no call took over.
        *slot = nullptr;
    }
    for (int k = 0; k <= count; k++)
        Tcl_IncrRefCount(words[k]);
    Tcl_ResetResult(interp);
    // Self's value is the receiver's, made by the dispatch's fetch.
    Tcl_Obj *self = words[1];
    id receiver = ZNID_FAILED;
    if (count > 0 && self->typePtr == &KelTclObjectType) {
        auto *twin = static_cast<Tcl_Obj *>(self->internalRep.twoPtrValue.ptr2);
        receiver = KelTclObject_CanonicalId(twin ? twin : self);
    } else if (count > 0) {
        receiver = ZNThread_MethodReceiver();
    }
    int rc = KelTcl_RunMethodProc(proc, receiver, count + 1, words);
    int failed = 0;
    if (rc == TCL_ERROR) {
        if (err) {
            ZNDStr_SetLength(err, 0);
            ZNDStr_Append(err, Tcl_GetStringResult(interp), -1);
        }
        failed = 1;
    } else {
        *resultSlot = Tcl_GetObjResult(interp);
    }
    for (int k = 0; k <= count; k++)
        Tcl_DecrRefCount(words[k]);
    return failed;
}

namespace {

// The method proc a call runs on this thread, counted while it runs.
struct RunningProc {
    KelTclMethodProc *proc = nullptr;
    ~RunningProc() { KelTcl_UnrefMethodProc(proc); }
};

// An incoming call's own words: the proc it runs (counted), or, on a thread
// that does not own the proc, its source until this thread's copy is made;
// the pool the call brings; the interpreter of the proc.  Once prepared,
// the source's word holds the interpreter when the call preserved it.
enum { kProc, kSource, kPool, kInterp };
constexpr int kPreserved = kSource;

KelTclMethodProc *procOf(ZNIncomingCall *call) {
    return static_cast<KelTclMethodProc *>(call->words[kProc]);
}

// The bridge's state of the calling thread, from the record the call has.
KelTclThread *threadOf(ZNIncomingCall *call) {
    KelTclThread *thread = KelTcl_ThreadOf(call->thread);
    return thread ? thread : KelTcl_Thread();
}

// Under the core's method lock: what this thread runs for the method.
int takeProc(ZNIncomingCall *call, void *handle) {
    KelTclMethodSource *source = nullptr;
    call->words[kProc] =
        KelTcl_MethodProcForThread(static_cast<KelTclMethodProc *>(handle), &source);
    call->words[kSource] = source;
    return 0;
}

int prepareCall(ZNIncomingCall *call) {
    KelTclRelease_BeforeScriptIn(KelTcl_ThreadOf(call->thread));
    if (auto *source = static_cast<KelTclMethodSource *>(call->words[kSource])) {
        call->words[kSource] = nullptr;
        // A thread that never ran Tcl (an NSThread started on a Tcl method)
        // may have no autorelease pool: the call brings its own.  It goes
        // when the call returns; a call that raises leaves it to the
        // thread, as the exception may live in it.
        if (![NSAutoreleasePool currentPool])
            call->words[kPool] = [NSAutoreleasePool new];
        call->words[kProc] = KelTcl_MethodProcCopy(source, call->err);
    }
    KelTclMethodProc *proc = procOf(call);
    if (!proc)
        return 1;
    call->body = proc;
    Tcl_Obj *name = KelTcl_MethodProcCurrentName(proc);
    Tcl_IncrRefCount(name);
    call->name = name;
    // Counted for the call too: the proc that keeps it may go meanwhile.
    Tcl_Obj *cmdValue = selectorValue(proc, call->selector);
    Tcl_IncrRefCount(cmdValue);
    call->cmd = cmdValue;
    // Tcl methods take no variable arguments: self, _cmd and one per colon.
    call->count = 2 + proc->selectorColons;
    // The interpreter of the proc keeps its result for the error; one in
    // the middle of an evaluation is kept by whoever began it.
    if (!Tcl_InterpActive(proc->interp)) {
        Tcl_Preserve(proc->interp);
        call->words[kPreserved] = proc->interp;
    }
    call->words[kInterp] = proc->interp;
    call->context = proc->interp;
    // The arguments' values may be their objects' canonical values, held
    // until the call is released.
    KelTclThread *thread = threadOf(call);
    bool previous = false;
    size_t mark = KelTclLend_Begin(thread, &previous);
    thread->lendMarks.emplace_back(mark, previous);
    return 0;
}

id exceptionOf(ZNIncomingCall *call, id name) {
    if (![(NSString *)name isEqual:ZNKelSysException])
        return nil;
    return KelTcl_ExceptionFromError(static_cast<Tcl_Interp *>(call->words[kInterp]), TCL_ERROR);
}

void releaseCall(ZNIncomingCall *call, int failed) {
    RunningProc running;
    running.proc = procOf(call);
    auto *interp = static_cast<Tcl_Interp *>(call->words[kInterp]);
    if (!interp)
        return;
    KelTclThread *thread = threadOf(call);
    if (!thread->lendMarks.empty()) {
        std::pair<size_t, bool> mark = thread->lendMarks.back();
        thread->lendMarks.pop_back();
        KelTclLend_End(thread, mark.first, mark.second);
    }
    KelTclRelease_SafePointIn(thread);
    // Values a failed conversion left behind were never counted.
    for (int k = 0; call->values && k < call->count; k++)
        if (auto *value = static_cast<Tcl_Obj *>(call->values[k])) {
            Tcl_IncrRefCount(value);
            Tcl_DecrRefCount(value);
        }
    Tcl_DecrRefCount(static_cast<Tcl_Obj *>(call->name));
    Tcl_DecrRefCount(static_cast<Tcl_Obj *>(call->cmd));
    if (call->words[kPreserved])
        Tcl_Release(interp);
    if (!failed && call->words[kPool])
        [static_cast<NSAutoreleasePool *>(call->words[kPool]) release];
}

const ZNDispatchTable sDispatch = {ZNDISPATCH_HEADER,       takeProc,    prepareCall,
                                   KelTcl_InvokeMethodProc, exceptionOf, releaseCall};

} // namespace

extern "C" void KelTcl_InitMethodSupport(void) {
    if (sSlotsFilled)
        return;
    if (!KelTcl_Lang) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    sSlotsFilled = 1;
    ZNClass_InitCacheKludge();
    ZNLang_SetDispatch(KelTcl_Lang, &sDispatch);
    KelTcl_InstallMethodSlots(KelTcl_Lang);
    KelTcl_Lang->warningHandler = KelTcl_Warning;
}

extern "C" void KelTcl_Warning(const char *format, va_list args) {
    Tcl_Interp *interp = KelTcl_Lang ? (Tcl_Interp *)ZNLang_CurrentOnly(KelTcl_Lang) : nullptr;
    Class cls = objc_lookUpClass("ZNKelTclInterp");
    id object = interp && cls ? [(id)cls interpForTclInterp:interp] : nil;
    id interactor = object ? [object _interactor] : nil;
    if (interactor && [interactor respondsToSelector:@selector(printOut:)]) {
        NSString *text = [[[NSString alloc] initWithFormat:[NSString stringWithUTF8String:format]
                                                 arguments:args] autorelease];
        // A warning never ends its caller: an interactor that fails to
        // print it leaves it in the log.
        id failure = ZNGuard([&] {
            [interactor printOut:@"WARNING: "];
            [interactor printOut:text];
            [interactor printOut:@"\n"];
        });
        if (failure) {
            bool named = [failure isKindOfClass:[NSException class]];
            NSLog(@"KelTcl WARNING: %@ (the interactor could not print it: %@ %@)", text,
                  named ? [failure name] : NSStringFromClass([failure class]),
                  named ? [failure reason] : @"");
        }
        return;
    }
    NSString *wrapped = [NSString stringWithFormat:@"KelTcl WARNING: %s", format];
    NSLogv(wrapped, args);
}

/* ---- Direct run for a send from Tcl ---- */

namespace {

// The text of the receiver word a proc's direct run last found to be the
// plain word of its object, for that object and class, while no class was
// renamed.
struct KelTclReceiverWord {
    id object = nil;
    Class cls = Nil;
    unsigned long names = 0;
    std::string text;
};

} // namespace

struct KelTclDirectPlan {
    std::string types;              // the signature text the plan was made from
    const char *seen;               // where that text was found last
    std::vector<const char *> args; // each value's type in `types`; null past its arguments
    std::vector<const char *> bare; // the same without qualifiers
    const char *returnBare;         // the return type without qualifiers
    bool returnsValue;
    // The plan this one replaced: a run nested in a conversion may still read it.
    std::unique_ptr<KelTclDirectPlan> replaced;
    KelTclReceiverWord receiverWord; // of the proc, kept with its newest plan
};

extern "C" void KelTcl_FreeDirectPlan(KelTclDirectPlan *plan) { delete plan; }

namespace {

// The plan for `types` and `count` values, remade when the proc's method
// changed its signature (each one kept with the proc).
const KelTclDirectPlan *directPlan(KelTclMethodProc *proc, const char *types, int count) {
    KelTclDirectPlan *plan = proc->directPlan;
    // The signature texts of installed methods stay for the process: the
    // same address is the same text.
    for (KelTclDirectPlan *kept = plan; kept; kept = kept->replaced.get())
        if ((int)kept->args.size() >= count && (kept->seen == types || kept->types == types)) {
            kept->seen = types;
            return kept;
        }
    auto fresh = std::make_unique<KelTclDirectPlan>();
    fresh->types = types;
    fresh->seen = types;
    const char *type = ZNType_SkipWithOffset(fresh->types.c_str());
    for (int k = 0; k < count; k++) {
        fresh->args.push_back(*type ? type : nullptr);
        fresh->bare.push_back(*type ? ZNType_SkipQualifiers(type) : nullptr);
        if (*type)
            type = ZNType_SkipWithOffset(type);
    }
    fresh->returnBare = ZNType_SkipQualifiers(fresh->types.c_str());
    fresh->returnsValue = !fresh->types.empty() && *fresh->returnBare != 'v';
    fresh->replaced.reset(plan);
    proc->directPlan = fresh.release();
    return proc->directPlan;
}

// KelTclObject_IsWordOf for the receiver word of a send: a word of the same
// text as the last one needs no new reading of the object's name.
bool isReceiverWord(Tcl_Obj *value, id receiver, KelTclReceiverWord &last) {
    if (receiver && receiver == last.object && value->bytes &&
        (size_t)value->length == last.text.size() &&
        memcmp(value->bytes, last.text.data(), last.text.size()) == 0) {
        Class cls = object_getClass(receiver);
        // What may change a plain word's reading without changing its text.
        if (cls == last.cls && last.names == ZNClass_NameGeneration() && !ZN_TRACING &&
            !class_respondsToSelector(cls, @selector(tclDescription))) {
            if (value->typePtr != &KelTclObjectType)
                return true;
            auto *twin = static_cast<Tcl_Obj *>(value->internalRep.twoPtrValue.ptr2);
            return KelTclObject_CanonicalId(twin ? twin : value) == receiver;
        }
    }
    if (!KelTclObject_IsWordOf(value, receiver))
        return false;
    if (value->bytes) {
        last.object = receiver;
        last.cls = object_getClass(receiver);
        last.names = ZNClass_NameGeneration();
        last.text.assign(value->bytes, (size_t)value->length);
    }
    return true;
}

void keepProc(void *body) { static_cast<KelTclMethodProc *>(body)->refCount++; }
void dropProc(void *body) { KelTcl_UnrefMethodProc(static_cast<KelTclMethodProc *>(body)); }
int procAlive(void *body) { return static_cast<KelTclMethodProc *>(body)->token != nullptr; }

// A record freed after its thread ended leaves its procs: their release is a Tcl call.
const ZNDirectKind sDirectKind = {keepProc, dropProc, procAlive, nullptr};

} // namespace

void KelTclDirectCache_Clear(KelTclThread *) { ZNDirect_Clear(&sDirectKind); }

namespace {

// The proc of a Tcl method record: another thread's method goes through
// the runtime, to this thread's copy.
int takeProc(ZNMethodRecord *record, void *, void **outBody) {
    auto *proc = static_cast<KelTclMethodProc *>(record->handle);
    if (!proc)
        return 0;
    KelTclMethodProc *run = KelTcl_MethodProcForThread(proc, nullptr);
    if (!run)
        return -1;
    *outBody = run;
    return 0;
}

} // namespace

extern "C" int KelTcl_DirectFind(id receiver, Class cls, int index, SEL selector,
                                 ZNDirectMethod *out, ZNDStr *err) {
    if (!KelTcl_Config_DirectInvoke) {
        *out = ZNDirectMethod{};
        return -1;
    }
    return ZNDirect_FindMethod(&sDirectKind, KelTcl_Lang, takeProc, nullptr, receiver, cls, index,
                               selector, out, err);
}

extern "C" int KelTcl_DirectInvoke(Tcl_Interp *interp, id receiver, Class cls, int index,
                                   SEL selector, void *body, ZNMethodDesc *desc, int count,
                                   void **values, ZNDStr *err) {
    RunningProc running;
    running.proc = static_cast<KelTclMethodProc *>(body);
    KelTclMethodProc *proc = running.proc;
    ZNThreadState *thread = ZNThread_State();
    // A direct run nests on the C stack as a call through the runtime does,
    // where the core checks the same.
    if (ZNMethod_StackExhausted(thread, err)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
        return TCL_ERROR;
    }
    Words words(count + 1);
    words.push(KelTcl_MethodProcCurrentName(proc));
    const KelTclDirectPlan *plan = desc->types ? directPlan(proc, desc->types, count) : nullptr;
    for (int k = 0; k < count; k++) {
        const char *type = plan ? plan->args[(size_t)k] : nullptr;
        Tcl_Obj *cmdValue = k == 1 ? selectorValue(proc, selector) : nullptr;
        Tcl_Obj *value = k == 1 ? cmdValue : (Tcl_Obj *)values[k];
        // The receiver's word resolved to the receiver already.
        bool kept = k == 0 ? plan ? isReceiverWord(value, receiver, proc->directPlan->receiverWord)
                                  : KelTclObject_IsWordOf(value, receiver)
                           : type && alreadyCoerced(value, plan->bare[(size_t)k], cmdValue);
        if (KelTcl_Config_CoerceArgs && type && !kept) {
            Tcl_Obj *coerced = nullptr;
            Tcl_IncrRefCount(value);
            int failed = ZNDirect_CoerceArgument(err, KelTcl_Lang, value, (void **)&coerced, type,
                                                 k, cls, selector);
            if (!failed)
                words.push(coerced);
            Tcl_DecrRefCount(value);
            if (failed) {
                if (coerced) {
                    Tcl_IncrRefCount(coerced);
                    Tcl_DecrRefCount(coerced);
                }
                Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
                return TCL_ERROR;
            }
        } else {
            words.push(value);
        }
    }
    // The body may remake the plan (a nested run of another signature).
    bool returnsValue = plan && plan->returnsValue;
    const char *returnBare = plan ? plan->returnBare : nullptr;
    Tcl_Interp *owner = proc->interp;
    // The method may delete its own interpreter: keep it until its result
    // is read.  An interpreter in the middle of an evaluation is kept by
    // whoever began it (Tcl refuses to free one with evaluations running).
    struct Keep {
        Tcl_Interp *kept;
        ~Keep() {
            if (kept)
                Tcl_Release(kept);
        }
    } keep{Tcl_InterpActive(owner) ? nullptr : owner};
    if (keep.kept)
        Tcl_Preserve(owner);
    int rc;
    {
        ZNMethodContext context(thread, receiver, cls, index);
        Tcl_ResetResult(owner);
        rc = KelTcl_RunMethodProc(proc, receiver, words.count, words.items);
    }
    if (rc == TCL_ERROR) {
        if (owner != interp)
            Tcl_SetObjResult(interp, Tcl_NewStringObj(Tcl_GetStringResult(owner), -1));
        return TCL_ERROR;
    }
    const char *returnType = desc->types;
    if (KelTcl_Config_CoerceArgs && returnsValue &&
        !alreadyCoerced(Tcl_GetObjResult(owner), returnBare, nullptr)) {
        Tcl_Obj *value = Tcl_GetObjResult(owner);
        Tcl_IncrRefCount(value);
        Tcl_Obj *coerced = nullptr;
        int failed = ZNDirect_CoerceResult(err, KelTcl_Lang, value, (void **)&coerced, returnType,
                                           cls, selector);
        Tcl_DecrRefCount(value);
        if (failed) {
            if (coerced) {
                Tcl_IncrRefCount(coerced);
                Tcl_DecrRefCount(coerced);
            }
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, coerced);
    } else if (owner != interp) {
        Tcl_SetObjResult(interp, Tcl_GetObjResult(owner));
    }
    return TCL_OK;
}
