// The test language's script-method dispatch and method slots.

#import <Foundation/Foundation.h>

#include "TestLangDispatch.h"

#include <KelCore/KelCore.h>
#include <KelCore/ZNMethodContext.h>

#include <atomic>
#include <utility>
#include <vector>

namespace {

struct Body {
    TLBody run;
    int uses = 0;
};

std::atomic<long> liveBodies{0};

void *retainBody(void *handle) {
    static_cast<Body *>(handle)->uses++;
    return handle;
}

void releaseBody(void *handle) {
    Body *body = static_cast<Body *>(handle);
    if (--body->uses <= 0) {
        delete body;
        liveBodies--;
    }
}

int invokeBody(void *, void *wordB, ZNDStr *err, int count, void **valueSlots, void **resultSlot) {
    Body *body = static_cast<Body *>(wordB);
    std::vector<TLValue *> args(count);
    for (int i = 0; i < count; i++)
        args[i] = *static_cast<TLValue **>(valueSlots[i]);
    TLValue *result = nullptr;
    std::string error;
    if (body->run(args.data(), count, &result, &error)) {
        TL::Free(result);
        ZNDStr_Append(err, error.c_str(), -1);
        return 1;
    }
    *resultSlot = result;
    return 0;
}

// The script values of one call, freed on every way out.
struct Cells {
    std::vector<TLValue *> values;
    std::vector<void *> slots;
    TLValue *result = nullptr;
    explicit Cells(int count) : values(count, nullptr), slots(count) {
        for (int i = 0; i < count; i++)
            slots[i] = &values[i];
    }
    ~Cells() {
        for (TLValue *v : values)
            TL::Free(v);
        TL::Free(result);
    }
};

std::string described(Class cls, SEL selector) {
    const char *name = cls ? class_getName(cls) : "Nil";
    return std::string(cls && class_isMetaClass(cls) ? "+" : "-") + "[" + name + " " +
           sel_getName(selector) + "]";
}

// The error text stays in the thread's record for the caller to read.
[[noreturn]] void raise(id name, ZNDStr *err) {
    [NSException raise:(NSString *)name format:@"%s", ZNDStr_String(err)];
    __builtin_unreachable();
}

template <size_t K> void *entry(id receiver, Class cls, SEL selector, void *frame) {
    return TestLang_DispatchMethod(receiver, cls, selector, frame);
}

template <size_t... K> void fillEntries(ZNTrampoline *entries, std::index_sequence<K...>) {
    ((entries[K] = reinterpret_cast<ZNTrampoline>(&entry<K>)), ...);
}

} // namespace

void TestLang_InitMethodSupport(void) {
    static ZNTrampoline entries[32];
    ZNLang *lang = TestLang_Table();
    if (lang->trampolines == entries)
        return;
    fillEntries(entries, std::make_index_sequence<32>());
    lang->trampolineCount = 32;
    lang->trampolines = entries;
    lang->retainMethod = retainBody;
    lang->releaseMethod = releaseBody;
}

void *TestLang_NewBody(TLBody body) {
    liveBodies++;
    return new Body{std::move(body)};
}

long TestLang_LiveBodies(void) { return liveBodies.load(); }

void *TestLang_DispatchMethod(id receiver, Class definingClass, SEL selector, void *frame) {
    ZNThreadState *thread = ZNThread_State();
    ZNDStr *err = &thread->error;
    ZNDStr_SetLength(err, 0);
    Method method = definingClass ? class_getInstanceMethod(definingClass, selector) : nullptr;
    if (!method) {
        ZNDStr_Appendf(err, "unknown method description for %s", sel_getName(selector));
        raise(ZNKelSysException, err);
    }
    int depth = thread->superDepth;
    ZNMethodRecord *record = ZNMethod_Record(definingClass, selector, depth);
    thread->superDepth = 0;
    if (!record) {
        ZNDStr_Appendf(err, "method %s has been removed from runtime",
                       described(definingClass, selector).c_str());
        raise(ZNKelSysException, err);
    }
    ZNLang *lang = TestLang_Table();
    if (record->batch->lang != lang || !record->handle) {
        ZNDStr_Appendf(err, "%s method %s is not implemented", lang->name,
                       described(definingClass, selector).c_str());
        raise(ZNKelSysException, err);
    }
    Cells cells(ZNSig_ArgCount(method));
    id exceptionName = nil;
    void *buffer;
    {
        ZNMethodContext context(thread, receiver, definingClass, depth);
        buffer = ZNMethod_CallScript(nullptr, record->handle, err, lang, invokeBody, &exceptionName,
                                     (int)cells.values.size(), cells.slots.data(),
                                     reinterpret_cast<void **>(&cells.result), receiver, method,
                                     frame);
        ZNAssert(thread->superDepth == 0);
    }
    if (exceptionName)
        raise(exceptionName, err);
    return buffer;
}
