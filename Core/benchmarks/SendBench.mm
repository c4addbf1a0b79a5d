// Costs of one send: a direct call of the implementation, a raw libffi
// call with a cached cif, the core's send through the test language (a
// description found once, or the cached path every bridge takes: find
// through the per-thread cache, pool rule, call), sends with arguments and
// object results, a compiled call into a script method of the test
// language and the look-up of a script method with its record.
#include <benchmark/benchmark.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "BenchMain.h"
#include "SendFixtures.h"
#include "TestLang.h"
#include "TestLangDispatch.h"

#include <ffi.h>
#include <objc/message.h>
#include <objc/runtime.h>

namespace {

FXSendTarget *target() {
    static FXSendTarget *object = [[FXSendTarget alloc] init];
    return object;
}

void DirectImp(benchmark::State &state) {
    id object = target();
    SEL selector = @selector(trivial);
    auto imp = reinterpret_cast<int (*)(id, SEL)>(reinterpret_cast<void (*)(void)>(
        method_getImplementation(class_getInstanceMethod([FXSendTarget class], selector))));
    for (auto _ : state)
        benchmark::DoNotOptimize(imp(object, selector));
}
BENCHMARK(DirectImp);

// objc_msg_lookup, then ffi_call with a cif prepared once.
void RawFfiCall(benchmark::State &state) {
    id object = target();
    SEL selector = @selector(trivial);
    ffi_type *args[2] = {&ffi_type_pointer, &ffi_type_pointer};
    ffi_cif cif;
    ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 2, &ffi_type_sint32, args);
    void *values[2] = {&object, &selector};
    ffi_arg result;
    for (auto _ : state) {
        IMP imp = objc_msg_lookup(object, selector);
        ffi_call(&cif, FFI_FN(imp), &result, values);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(RawFfiCall);

// A send of -trivial through the engine, with or without the result
// converted to a script value; `cached`: by the path every bridge takes
// (the find through the per-thread cache and the pool rule on each send),
// else with the description found once.
void sendLoop(benchmark::State &state, bool wantResult, bool cached) {
    id object = target();
    ZNLang *lang = TestLang_Table();
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    SEL selector = @selector(trivial);
    ZNMethodDesc *desc = ZNSend_FindMethod(object, &cls, selector, nullptr, &buffer, nullptr, &err);
    void *values[2] = {nullptr, nullptr};
    for (auto _ : state) {
        void *result = nullptr;
        void *out = wantResult ? &result : nullptr;
        id exception = nil;
        if (cached
                ? ZNSend_CallCached(&err, lang, object, selector, 2, values, out, &exception, 0, 0)
                : ZNSend_Call(&err, lang, ZNSEND_PLAIN, object, desc, 2, values, out, &exception, 0,
                              0)) {
            state.SkipWithError(err.c_str());
            break;
        }
        if (result)
            TL::Free(static_cast<TLValue *>(result));
    }
}

// The whole send: frame, call, and the result converted to a script value.
void CoreSend(benchmark::State &state) { sendLoop(state, true, false); }
BENCHMARK(CoreSend);

// The engine alone: the same send with no result value asked for.
void CoreSendNoResult(benchmark::State &state) { sendLoop(state, false, false); }
BENCHMARK(CoreSendNoResult);

// The cached path from C, no script value made of the result (compare
// with RawFfiCall).
void CoreSendCached(benchmark::State &state) { sendLoop(state, false, true); }
BENCHMARK(CoreSendCached);

// The same with the result converted to a script value.
void CoreSendCachedResult(benchmark::State &state) { sendLoop(state, true, true); }
BENCHMARK(CoreSendCachedResult);

// Sends users make most, by the cached path with the result converted:
// an object argument and an object result (-same:), a number argument
// and a number result (-nextInt:), a class as the receiver.
void sendCachedWithResult(benchmark::State &state, id receiver, SEL selector, TLValue *argument) {
    ZNLang *lang = TestLang_Table();
    ZNDStrHolder err;
    void *values[3] = {nullptr, nullptr, argument};
    int count = argument ? 3 : 2;
    for (auto _ : state) {
        void *result = nullptr;
        id exception = nil;
        if (ZNSend_CallCached(&err, lang, receiver, selector, count, values, &result, &exception, 0,
                              0)) {
            state.SkipWithError(err.c_str());
            break;
        }
        TL::Free(static_cast<TLValue *>(result));
    }
    if (argument)
        TL::Free(argument);
}

void CoreSendObjectArgumentAndResult(benchmark::State &state) {
    sendCachedWithResult(state, target(), @selector(same:), TL::Object(target()));
}
BENCHMARK(CoreSendObjectArgumentAndResult);

void CoreSendNumberArgumentAndResult(benchmark::State &state) {
    sendCachedWithResult(state, target(), @selector(nextInt:), TL::Int(41));
}
BENCHMARK(CoreSendNumberArgumentAndResult);

// +alloc's kin: a class method returning an object.
void CoreSendToClass(benchmark::State &state) {
    sendCachedWithResult(state, [FXSendTarget class], @selector(class), nullptr);
}
BENCHMARK(CoreSendToClass);

// A class of its own whose -scriptInt is written in the test language (it
// returns 1) and an instance of it; the batch to remove afterwards, or
// null with the benchmark skipped.
ZNMethodBatch *installScriptInt(benchmark::State &state, const char *className, id *object) {
    TestLang_InitMethodSupport();
    Class cls = objc_lookUpClass(className);
    if (!cls) {
        cls = objc_allocateClassPair([NSObject class], className, 0);
        objc_registerClassPair(cls);
    }
    ZNMethodBatch *batch = ZNMethodBatch_New(cls, TestLang_Table(), nullptr);
    ZNMethodRecord *record = ZNMethod_NewRecord(
        @selector(scriptInt), ZNSig_FromPrototype("i@:", nullptr), nullptr, batch);
    ZNMethod_SetHandle(record,
                       TestLang_NewBody([](TLValue **, int, TLValue **result, std::string *) {
                           *result = TL::Int(1);
                           return 0;
                       }));
    ZNDStrHolder err;
    if (ZNMethodBatch_Install(batch, &err)) {
        state.SkipWithError(err.c_str());
        return nullptr;
    }
    *object = [[(id)cls alloc] init];
    return batch;
}

// Objective-C code calling -scriptInt implemented in the test language.
void CompiledCallIntoScript(benchmark::State &state) {
    id object = nil;
    ZNMethodBatch *batch = installScriptInt(state, "BenchScripted", &object);
    if (!batch)
        return;
    for (auto _ : state)
        benchmark::DoNotOptimize(fx_callInt(object));
    ZNMethodBatch_Remove(batch);
}
BENCHMARK(CompiledCallIntoScript);

// The look-up a bridge makes on each send of a script method: the method
// with its record, owner and list index.
void ScriptMethodLookup(benchmark::State &state) {
    id object = nil;
    ZNMethodBatch *batch = installScriptInt(state, "BenchLookedUp", &object);
    if (!batch)
        return;
    ZNDStrHolder err;
    for (auto _ : state) {
        ZNMethodDesc buffer;
        ZNMethodRecord *found = nullptr;
        Class owner = Nil;
        int index = 0;
        ZNMethodLockGuard guard;
        benchmark::DoNotOptimize(
            ZNSend_FindMethod(object, &owner, @selector(scriptInt), &index, &buffer, &found, &err));
    }
    ZNMethodBatch_Remove(batch);
}
BENCHMARK(ScriptMethodLookup);

} // namespace

int main(int argc, char **argv) { return KelBench_Main(argc, argv); }
