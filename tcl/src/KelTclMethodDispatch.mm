// Incoming calls of Tcl methods: the trampoline entries, the dispatch that
// runs a method proc through the core, the direct run of a method proc for
// a send from Tcl, and the method slots of the language table.
#include "KelTclMethodsPrivate.h"
#include "KelTclHooks.h"
#include "KelTclThreads.h"
#include "KelTclValuesPrivate.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <utility>
#include <vector>

#include <KelCore/ZNCValue.h>
#include <KelCore/ZNClass.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#include <KelCore/ZNMethodContext.h>
#include <KelCore/ZNMethod.h>
#include <KelCore/ZNThread.h>
#include <KelCore/ZNType.h>
#import <KelCore/ZNInterp.h>

@interface NSObject (KelTclInterpMethods)
+ (id)interpForTclInterp:(Tcl_Interp *)interp;
- (id)_interactor;
- (void)printOut:(NSString *)text;
@end

namespace {

unsigned char sSlotsFilled;

[[noreturn]] void raise(NSString *name, ZNDStr *err) {
    [NSException raise:name format:@"%s", ZNDStr_String(err)];
    __builtin_unreachable();
}

template <size_t K> void *entry(id receiver, Class cls, SEL selector, void *frame) {
    return KelTcl_DispatchMethod(receiver, cls, selector, frame);
}

template <size_t... K> void fillEntries(ZNTrampoline *entries, std::index_sequence<K...>) {
    ((entries[K] = reinterpret_cast<ZNTrampoline>(&entry<K>)), ...);
}

ZNTrampoline sTrampolines[32];

// The stack a direct run keeps free below it, as the core's incoming calls do.
constexpr size_t kStackReserve = 256 * 1024;

// The proc's _cmd value, kept from call to call: the value a fetch of the
// selector would make, shared (the script copies it before any change).
Tcl_Obj *selectorValue(KelTclMethodProc *proc, SEL selector) {
    Tcl_Obj *held = proc->selectorValue;
    if (held && held->typePtr == &KelTclSelectorType) {
        SEL sel = (SEL)held->internalRep.ptrAndLongRep.ptr;
        if (sel == selector || (sel && selector && sel_isEqual(sel, selector))) return held;
    }
    Tcl_Obj *fresh = KelTcl_NewSelectorObjForSel(selector);
    Tcl_IncrRefCount(fresh);
    if (held) Tcl_DecrRefCount(held);
    proc->selectorValue = fresh;
    proc->selectorColons = ZNSel_ArgCount(selector);
    return fresh;
}

// Values of one direct call: counted while in use, dropped on every way out.
struct Words {
    std::vector<Tcl_Obj *> items;
    ~Words() {
        for (Tcl_Obj *w : items)
            if (w) Tcl_DecrRefCount(w);
    }
    void push(Tcl_Obj *w) {
        Tcl_IncrRefCount(w);
        items.push_back(w);
    }
};

} // namespace

extern "C" void KelTcl_DescribeMethod(Class cls, SEL selector, ZNDStr *out) {
    ZNDStr_Appendf(out, "%s[%s %s]", cls && class_isMetaClass(cls) ? "+" : "-",
                   cls ? class_getName(cls) : "Nil", selector ? sel_getName(selector) : "");
}

extern "C" void KelTcl_InitMethodSupport(void) {
    if (sSlotsFilled) return;
    if (!KelTcl_Lang) {
        ZNAssertFailed(__FILE__, __LINE__);
        return;
    }
    sSlotsFilled = 1;
    ZNClass_InitCacheKludge();
    fillEntries(sTrampolines, std::make_index_sequence<32>());
    KelTcl_Lang->trampolineCount = 32;
    KelTcl_Lang->trampolines = sTrampolines;
    KelTcl_InstallMethodSlots(KelTcl_Lang);
    KelTcl_Lang->warningHandler = KelTcl_Warning;
}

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
    for (int k = 0; k <= count; k++) Tcl_IncrRefCount(words[k]);
    Tcl_ResetResult(interp);
    int rc = KelTcl_RunMethodProc(proc, count + 1, words);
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
    for (int k = 0; k <= count; k++) Tcl_DecrRefCount(words[k]);
    return failed;
}

namespace {

// The method proc a call runs on this thread, counted while it runs.
struct RunningProc {
    KelTclMethodProc *proc = nullptr;
    ~RunningProc() { KelTcl_UnrefMethodProc(proc); }
};

} // namespace

// The proc of the method a call reaches, found under the core's method
// lock (another thread may remove the method meanwhile): the proc itself,
// or, when another thread owns it, null and its source, for this thread's
// copy.  Null without a source on failure.
static KelTclMethodProc *procForCall(Method method, Class definingClass, SEL selector, int depth,
                                     KelTclMethodSource **source, ZNDStr *err) {
    KelTclMethodProc *run = nullptr;
    {
        ZNMethodLockGuard guard;
        // The closure names its own record: the newest one of the class unless
        // a definition depth was asked for.
        ZNMethodRecord *record = nullptr;
        if (depth == 0) {
            ZNLang *owner = nullptr;
            if (!ZNClosure_Info(method_getImplementation(method), &owner, nullptr, &record) ||
                !record || record->batch->cls != definingClass)
                record = nullptr;
        }
        if (!record) record = ZNMethod_Record(definingClass, selector, depth);
        if (!record) {
            ZNDStr_Append(err, "method ", -1);
            KelTcl_DescribeMethod(definingClass, selector, err);
            ZNDStr_Append(err, " has been removed from runtime", -1);
            return nullptr;
        }
        KelTclMethodProc *proc = KelTcl_MethodProcOf(record);
        if (!proc) {
            ZNDStr_Appendf(err, "%s method ", KelTcl_Lang->name);
            KelTcl_DescribeMethod(definingClass, selector, err);
            ZNDStr_Append(err, " is not implemented", -1);
            return nullptr;
        }
        run = KelTcl_MethodProcForThread(proc, source);
    }
    return run;
}

extern "C" void *KelTcl_DispatchMethod(id receiver, Class definingClass, SEL selector, void *frame) {
    ZNThreadState *thread = ZNThread_State();
    ZNDStr *err = &thread->error;
    ZNDStr_SetLength(err, 0);
    Method method = definingClass ? class_getInstanceMethod(definingClass, selector) : nullptr;
    if (!method) {
        ZNDStr_Appendf(err, "unknown method description for %s", sel_getName(selector));
        raise(ZNKelSysException, err);
    }
    int depth = thread->superDepth;
    thread->superDepth = 0;
    RunningProc running;
    KelTclMethodSource *source = nullptr;
    running.proc = procForCall(method, definingClass, selector, depth, &source, err);
    // A thread that never ran Tcl (an NSThread started on a Tcl method) may
    // have no autorelease pool: the call brings its own.  It goes when the
    // call returns; a call that raises leaves it to the thread, as the
    // exception may live in it.
    NSAutoreleasePool *callPool = nil;
    if (source) {
        if (![NSAutoreleasePool currentPool]) callPool = [NSAutoreleasePool new];
        running.proc = KelTcl_MethodProcCopy(source, err);
    }
    if (!running.proc) raise(ZNKelSysException, err);
    KelTclMethodProc *proc = running.proc;
    Tcl_Obj *name = KelTcl_MethodProcCurrentName(proc);
    Tcl_IncrRefCount(name);
    // Counted for the call too: the proc that keeps it may go meanwhile.
    Tcl_Obj *cmdValue = selectorValue(proc, selector);
    Tcl_IncrRefCount(cmdValue);
    // Tcl methods take no variable arguments: self, _cmd and one per colon.
    int count = 2 + proc->selectorColons;
    Tcl_Obj *inline_[12];
    std::vector<Tcl_Obj *> heap;
    Tcl_Obj **values = inline_;
    void *slotsInline[12];
    std::vector<void *> slotsHeap;
    void **slots = slotsInline;
    if (count > 12) {
        heap.resize((size_t)count);
        slotsHeap.resize((size_t)count);
        values = heap.data();
        slots = slotsHeap.data();
    }
    // Every cell starts empty but _cmd's.
    for (int k = 0; k < count; k++) {
        values[k] = nullptr;
        slots[k] = &values[k];
    }
    values[1] = cmdValue;
    Tcl_Obj *result = nullptr;
    id exceptionName = nil;
    void *buffer;
    // The interpreter of the proc keeps its result for the error below.
    Tcl_Interp *interp = proc->interp;
    Tcl_Preserve(interp);
    {
        ZNMethodContext context(thread, receiver, definingClass, depth);
        void **current = ZNLang_CurrentPlace(KelTcl_Lang, thread);
        void *saved = *current;
        *current = interp;
        buffer = ZNMethod_CallScript(name, proc, err, KelTcl_Lang, KelTcl_InvokeMethodProc,
                                     &exceptionName, count, slots, reinterpret_cast<void **>(&result),
                                     receiver, method, frame);
        *current = saved;
        ZNAssert(thread->superDepth == 0);
    }
    KelTclRelease_SafePoint();
    // Values a failed conversion left behind were never counted.
    for (int k = 0; k < count; k++)
        if (values[k]) {
            Tcl_IncrRefCount(values[k]);
            Tcl_DecrRefCount(values[k]);
        }
    Tcl_DecrRefCount(name);
    Tcl_DecrRefCount(cmdValue);
    if (exceptionName) {
        id exception = nil;
        if ([(NSString *)exceptionName isEqual:ZNKelSysException])
            exception = KelTcl_ExceptionFromError(interp, TCL_ERROR);
        Tcl_Release(interp);
        if (exception) [(NSException *)exception raise];
        raise((NSString *)exceptionName, err);
    }
    Tcl_Release(interp);
    [callPool release];
    return buffer;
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

extern "C" int KelTclHook_DirectTake(ZNMethodRecord *record, void **outBody) {
    *outBody = nullptr;
    if (!KelTcl_Config_DirectInvoke || !record || !record->batch ||
        record->batch->lang != KelTcl_Lang)
        return -1;
    KelTclMethodProc *proc = static_cast<KelTclMethodProc *>(record->handle);
    if (!proc) return 1;
    // Another thread's method goes through the runtime, to this thread's copy.
    KelTclMethodProc *run = KelTcl_MethodProcForThread(proc, nullptr);
    if (!run) return -1;
    *outBody = run;
    return 0;
}

extern "C" int KelTclHook_DirectInvoke(Tcl_Interp *interp, id receiver, Class cls, int index,
                                       SEL selector, void *body, ZNMethodDesc *desc, int count,
                                       void **values, ZNDStr *err) {
    RunningProc running;
    running.proc = static_cast<KelTclMethodProc *>(body);
    KelTclMethodProc *proc = running.proc;
    ZNThreadState *thread = ZNThread_State();
    // A direct run nests on the C stack as a call through the runtime does,
    // where the core checks the same.
    if (ZNThread_StackLow(thread, kStackReserve)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("too many nested calls: the thread's stack is "
                                                  "nearly exhausted", -1));
        return TCL_ERROR;
    }
    if (!proc) {
        ZNDStr_Appendf(err, "%s method ", KelTcl_Lang->name);
        KelTcl_DescribeMethod(cls, selector, err);
        ZNDStr_Append(err, " is not implemented", -1);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
        return TCL_ERROR;
    }
    Words words;
    words.push(KelTcl_MethodProcCurrentName(proc));
    const char *type = desc->types ? ZNType_SkipWithOffset(desc->types) : nullptr;
    for (int k = 0; k < count; k++) {
        Tcl_Obj *value = k == 1 ? selectorValue(proc, selector) : (Tcl_Obj *)values[k];
        if (KelTcl_Config_CoerceArgs && type && *type) {
            Tcl_Obj *coerced = nullptr;
            Tcl_IncrRefCount(value);
            int failed = ZNCValue_Coerce(err, KelTcl_Lang, value, &coerced, type, 0);
            if (!failed) words.push(coerced);
            Tcl_DecrRefCount(value);
            if (failed) {
                if (coerced) {
                    Tcl_IncrRefCount(coerced);
                    Tcl_DecrRefCount(coerced);
                }
                ZNDStr_Appendf(err, "\n  (while coercing argument #%d for ", k);
                KelTcl_DescribeMethod(cls, selector, err);
                ZNDStr_Append(err, ")", 1);
                Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
                return TCL_ERROR;
            }
        } else {
            words.push(value);
        }
        if (type && *type) type = ZNType_SkipWithOffset(type);
    }
    Tcl_Interp *owner = proc->interp;
    // The method may delete its own interpreter: keep it until its result is read.
    struct Keep {
        Tcl_Interp *kept;
        ~Keep() { Tcl_Release(kept); }
    } keep{owner};
    Tcl_Preserve(owner);
    int rc;
    {
        ZNMethodContext context(thread, receiver, cls, index);
        Tcl_ResetResult(owner);
        rc = KelTcl_RunMethodProc(proc, (int)words.items.size(), words.items.data());
    }
    if (rc == TCL_ERROR) {
        if (owner != interp) Tcl_SetObjResult(interp, Tcl_NewStringObj(Tcl_GetStringResult(owner), -1));
        return TCL_ERROR;
    }
    const char *returnType = desc->types;
    if (KelTcl_Config_CoerceArgs && returnType && *returnType && *ZNType_SkipQualifiers(returnType) != 'v') {
        Tcl_Obj *value = Tcl_GetObjResult(owner);
        Tcl_IncrRefCount(value);
        Tcl_Obj *coerced = nullptr;
        int failed = ZNCValue_Coerce(err, KelTcl_Lang, value, &coerced, returnType, 0);
        Tcl_DecrRefCount(value);
        if (failed) {
            if (coerced) {
                Tcl_IncrRefCount(coerced);
                Tcl_DecrRefCount(coerced);
            }
            ZNDStr_Append(err, "\n  (while coercing value returned from ", -1);
            KelTcl_DescribeMethod(cls, selector, err);
            ZNDStr_Append(err, ")", 1);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ZNDStr_String(err), -1));
            return TCL_ERROR;
        }
        Tcl_SetObjResult(interp, coerced);
    } else if (owner != interp) {
        Tcl_SetObjResult(interp, Tcl_GetObjResult(owner));
    }
    return TCL_OK;
}
