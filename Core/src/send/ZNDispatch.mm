// Incoming dispatch: the core's trampoline entries and the steps every
// call of a script method takes between its closure and its body.

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNDispatch.h>
#include <KelCore/Bridge/ZNMethodContext.h>

#include "send/ZNClosures.h"
#include "lang/ZNLangPrivate.h"
#include "methods/ZNMethodPrivate.h"
#include "send/ZNSendCachePrivate.h"
#include "send/ZNSendPrivate.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// The stack an incoming call keeps free below it: enough for one more
// level of a script's call, its error and the unwinding.
constexpr size_t kStackReserve = 256 * 1024;

// Value cells held in the dispatch's own frame; more come from the heap.
constexpr int kInlineValues = 12;

[[noreturn]] void raiseWith(id name, ZNDStr *err) {
    [NSException raise:(NSString *)name format:@"%s", ZNDStr_String(err)];
    __builtin_unreachable();
}

// Entry k: every closure of a script method installed at depth k calls it,
// and the closure it came through names the language.
template <size_t K> void *entry(id receiver, Class cls, SEL selector, void *frame) {
    return ZNMethod_Dispatch(ZNClosure_EnteredLang(), receiver, cls, selector, frame);
}

template <size_t... K> void fillEntries(ZNTrampoline *entries, std::index_sequence<K...>) {
    ((entries[K] = reinterpret_cast<ZNTrampoline>(&entry<K>)), ...);
}

ZNTrampoline *coreEntries() {
    static ZNTrampoline *entries = [] {
        static ZNTrampoline table[ZNDISPATCH_DEPTHS];
        fillEntries(table, std::make_index_sequence<ZNDISPATCH_DEPTHS>());
        return table;
    }();
    return entries;
}

// While the body runs, what its sends autorelease stays for the caller.
struct IncomingKeeping {
    IncomingKeeping() { znsend::incomingBegins(); }
    ~IncomingKeeping() { znsend::incomingEnds(); }
    IncomingKeeping(const IncomingKeeping &) = delete;
    IncomingKeeping &operator=(const IncomingKeeping &) = delete;
};

// One call after a successful take: its value cells, and the bridge's
// release, which runs once, also when an exception unwinds the dispatch.
struct Call {
    ZNIncomingCall call; // the dispatch sets every field
    const ZNDispatchTable *table;
    bool taken = false;
    void *inlineValues[kInlineValues];
    void *inlineSlots[kInlineValues];
    std::vector<void *> heapValues;
    std::vector<void *> heapSlots;
    void **slots = nullptr;

    explicit Call(const ZNDispatchTable *t) : table(t) {}
    ~Call() { release(1); }
    Call(const Call &) = delete;
    Call &operator=(const Call &) = delete;

    void release(int failed) {
        if (!taken)
            return;
        taken = false;
        if (table->release)
            table->release(&call, failed);
    }

    // Cells for call.count values, null but the bridge's own self and _cmd.
    void makeCells() {
        int count = call.count > 0 ? call.count : 0;
        void **values = inlineValues;
        slots = inlineSlots;
        if (count > kInlineValues) {
            heapValues.resize((size_t)count);
            heapSlots.resize((size_t)count);
            values = heapValues.data();
            slots = heapSlots.data();
        }
        for (int k = 0; k < count; k++) {
            values[k] = nullptr;
            slots[k] = &values[k];
        }
        if (count > 0)
            values[0] = call.self;
        if (count > 1)
            values[1] = call.cmd;
        call.values = values;
    }
};

// The language's current word for the length of the body, given back also
// when an exception unwinds.
struct CurrentWord {
    void **place = nullptr;
    void *saved = nullptr;
    CurrentWord(ZNLang *lang, ZNThreadState *thread, void *word) {
        if (!word)
            return;
        place = ZNLang_CurrentPlace(lang, thread);
        saved = *place;
        *place = word;
    }
    ~CurrentWord() {
        if (place)
            *place = saved;
    }
    CurrentWord(const CurrentWord &) = delete;
    CurrentWord &operator=(const CurrentWord &) = delete;
};

// The record a call reaches: the closure's own one, unless a definition
// depth was asked for or the class has a newer method meanwhile; else the
// newest at that depth.  `entered` is the closure the call came through,
// when known.  Called with the registry's lock held.
ZNMethodRecord *recordOf(Method method, Class definingClass, SEL selector, int depth,
                         const void *entered) {
    ZNMethodRecord *record = nullptr;
    if (depth == 0) {
        IMP imp = method_getImplementation(method);
        if ((!ZNClosure_EnteredRecord(entered, imp, &record) &&
             !ZNClosure_Info(imp, nullptr, nullptr, &record)) ||
            !record || record->batch->cls != definingClass)
            record = nullptr;
    }
    return record ? record : ZNMethod_Record(definingClass, selector, depth);
}

// Sends `selector` (-release or -dealloc) to what the script's method of
// `cls` stands in front of; the call's (empty) return buffer.
void *runShadowed(id receiver, Class cls, SEL selector) {
    ZNMethod_SendShadowed(receiver, cls, selector);
    return nullptr;
}

} // namespace

extern "C" ZN_EXPORT void ZNMethod_IgnoredReportBegin(void) { ZNThread_State()->ignoredReports++; }

extern "C" ZN_EXPORT void ZNMethod_IgnoredReportEnd(void) {
    ZNThreadState *thread = ZNThread_State();
    if (thread->ignoredReports > 0)
        thread->ignoredReports--;
}

extern "C" ZN_EXPORT int ZNLang_SetDispatch(ZNLang *lang, const ZNDispatchTable *table) {
    if (!lang || !table || table->magic != ZNDISPATCH_MAGIC || !table->run) {
        ZNAssertFailed(__FILE__, __LINE__);
        return 1;
    }
    // An older bridge of this version gives the steps it knew, with `run`;
    // another version's would be called at the wrong places.
    size_t least = offsetof(ZNDispatchTable, run) + sizeof(table->run);
    if (table->version != ZNDISPATCH_VERSION || table->size < least ||
        table->size > sizeof(ZNDispatchTable)) {
        ZNLang_Warning(lang,
                       "dispatch table of %s refused: the bridge's is version %u of %u bytes, "
                       "the core's version %u of %u bytes",
                       lang->name, (unsigned)table->version, (unsigned)table->size,
                       (unsigned)ZNDISPATCH_VERSION, (unsigned)sizeof(ZNDispatchTable));
        return 1;
    }
    if (table->size < sizeof(ZNDispatchTable)) {
        // The steps it did not know are null in a copy of the core's size.
        auto *whole =
            static_cast<ZNDispatchTable *>(ZNLang_AllocPermanent(sizeof(ZNDispatchTable)));
        memcpy(whole, table, table->size);
        table = whole;
    }
    lang->dispatch = table;
    lang->trampolineCount = ZNDISPATCH_DEPTHS;
    lang->trampolines = coreEntries();
    return 0;
}

extern "C" ZN_EXPORT const ZNDispatchTable *ZNLang_Dispatch(ZNLang *lang) {
    return lang ? lang->dispatch : nullptr;
}

extern "C" ZN_EXPORT void ZNMethod_AppendName(ZNDStr *out, Class cls, SEL selector) {
    ZNDStr_Appendf(out, "%s[%s %s]", cls && class_isMetaClass(cls) ? "+" : "-",
                   cls ? class_getName(cls) : "Nil", selector ? sel_getName(selector) : "");
}

extern "C" ZN_EXPORT int ZNMethod_StackExhausted(ZNThreadState *thread, ZNDStr *err) {
    // Calls that nest through compiled code use the C stack, which scripts
    // may exhaust long before their own recursion limits: refuse while
    // enough is left to report it and unwind.
    if (!ZNThread_StackLow(thread, kStackReserve))
        return 0;
    ZNDStr_Append(err, "too many nested calls: the thread's stack is nearly exhausted", -1);
    return 1;
}

extern "C" ZN_EXPORT void *ZNMethod_Dispatch(ZNLang *lang, id receiver, Class definingClass,
                                             SEL selector, void *frame) {
    return ZNMethod_DispatchEntered(lang, receiver, definingClass, selector, frame, nullptr);
}

void *ZNMethod_DispatchEntered(ZNLang *lang, id receiver, Class definingClass, SEL selector,
                               void *frame, const void *entered) {
    ZNThreadState *thread = ZNThread_State();
    // While the thread writes the warning of a failed -release or -dealloc,
    // those methods are what the script's stand in front of.
    if (thread->ignoredReports && definingClass && ZNMethod_IsQuietSelector(selector)) {
        thread->superDepth = 0;
        return runShadowed(receiver, definingClass, selector);
    }
    ZNDStr *err = &thread->error;
    if (err->length)
        ZNDStr_SetLength(err, 0);
    // The request is for this call alone, whatever becomes of it.
    int depth = thread->superDepth;
    thread->superDepth = 0;
    const ZNDispatchTable *table = lang ? lang->dispatch : nullptr;
    if (!table) {
        ZNDStr_Appendf(err, "no dispatch for the script method %s", sel_getName(selector));
        raiseWith(ZNKelSysException, err);
    }
    Method method = definingClass ? ZNMethodIndex_Find(definingClass, selector, nullptr) : nullptr;
    if (!method) {
        ZNDStr_Appendf(err, "unknown method description for %s", sel_getName(selector));
        raiseWith(ZNKelSysException, err);
    }
    Call run(table);
    ZNIncomingCall &call = run.call;
    call.lang = lang;
    call.thread = thread;
    call.err = err;
    call.receiver = receiver;
    call.definingClass = definingClass;
    call.selector = selector;
    call.method = method;
    call.depth = depth;
    // The bridge's part starts zero; field by field, which is cheaper here
    // than clearing the whole record at once.
    call.body = call.name = call.context = nullptr;
    call.count = 0;
    call.self = call.cmd = call.result = nullptr;
    call.values = nullptr;
    for (void *&word : call.words)
        word = nullptr;
    bool taken = false;
    {
        ZNMethodLockGuard guard;
        ZNMethodRecord *record = recordOf(method, definingClass, selector, depth, entered);
        if (!record) {
            ZNDStr_Append(err, "method ", -1);
            ZNMethod_AppendName(err, definingClass, selector);
            ZNDStr_Append(err, " has been removed from runtime", -1);
        } else if (record->batch->lang != lang || !record->handle) {
            ZNDStr_Appendf(err, "%s method ", lang->name);
            ZNMethod_AppendName(err, definingClass, selector);
            ZNDStr_Append(err, " is not implemented", -1);
        } else {
            call.body = record->handle;
            taken = !table->take || !table->take(&call, record->handle);
        }
    }
    // A -release or -dealloc whose body cannot run (its language ended,
    // say) is what it stands in front of.
    if (!taken) {
        if (ZNMethod_IsQuietSelector(selector))
            return runShadowed(receiver, definingClass, selector);
        raiseWith(ZNKelSysException, err);
    }
    run.taken = true;
    if (table->prepare && table->prepare(&call)) {
        run.release(1);
        if (ZNMethod_IsQuietSelector(selector))
            return runShadowed(receiver, definingClass, selector);
        raiseWith(ZNKelSysException, err);
    }
    // The signature's count unless the bridge knows it.
    const ZNCallPlan *plan = ZNMethod_CallPlan(method);
    if (call.count <= 0)
        call.count = ZNCallPlan_ArgCount(plan);
    run.makeCells();
    id exceptionName = nil;
    void *buffer;
    {
        ZNMethodContext context(thread, receiver, definingClass, depth);
        CurrentWord current(lang, thread, call.context);
        IncomingKeeping keeping;
        buffer = ZNMethod_CallScriptIn(thread, call.name, call.body, err, lang, table->run,
                                       &exceptionName, call.count, run.slots, &call.result,
                                       receiver, method, frame, plan);
        ZNAssert(thread->superDepth == 0);
    }
    if (exceptionName && ZNMethod_IsQuietSelector(selector)) {
        // Nothing that sends these can take an exception: the failure is a
        // warning, and the object stays as the body left it.
        ZNIgnoredReport report;
        run.release(1);
        ZNWarning("%s: a script -%s failed (ignored): %s", lang->name, sel_getName(selector),
                  ZNDStr_String(err) ? ZNDStr_String(err) : "");
        return nullptr;
    }
    if (exceptionName) {
        id exception = table->exception ? table->exception(&call, exceptionName) : nil;
        run.release(1);
        if (exception)
            [(NSException *)exception raise];
        raiseWith(exceptionName, err);
    }
    run.release(0);
    return buffer;
}
