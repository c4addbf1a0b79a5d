// C data from Tcl: a loop of `call labs -5`, of a registry name as a
// command word, and of `fetch` and `store` on an int datum, each timed
// beside the same loop calling an empty proc, and `call` beside the core's
// own C call of the same function with the same Tcl argument.  Each
// benchmark reports `case_ns` and `base_ns` (one pass, the empty loop
// subtracted) and their `ratio`.
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNDStr.h>
#include <KelCore/Bridge/ZNSend.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

#include <chrono>
#include <string>

namespace {

constexpr int kLoop = 1000;

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp("namespace import ::keltcl::*\n"
                                                      "proc empty {} {}\n"
                                                      "proc empty1 {a} {}\n"
                                                      "proc empty2 {a b} {}\n"
                                                      "defun labs [fun {long (*)(long)} labs]\n"
                                                      "set ::p [malloc i]\n");
    return shared;
}

std::string loop(const std::string &body) {
    return "apply {{} { global p; for {set k 0} {$k < 1000} {incr k} { " + body + " } }}";
}

// `body` against `baseline`, each in the same loop, the empty loop timed too.
void pair(benchmark::State &state, const std::string &body, const std::string &baseline) {
    KelTclBench_Pair(state, interp(), loop(body), loop(baseline), loop(""), kLoop);
}

void CallLabs(benchmark::State &s) { pair(s, "call labs -5", "empty2 labs -5"); }
BENCHMARK(CallLabs)->UseManualTime();

void RegistryWordLabs(benchmark::State &s) { pair(s, "c::labs -5", "empty1 -5"); }
BENCHMARK(RegistryWordLabs)->UseManualTime();

void FetchInt(benchmark::State &s) { pair(s, "fetch $p", "empty1 $p"); }
BENCHMARK(FetchInt)->UseManualTime();

void StoreInt(benchmark::State &s) { pair(s, "store $p $k", "empty2 $p $k"); }
BENCHMARK(StoreInt)->UseManualTime();

// `call labs -5` from Tcl against the core's C call of labs with the same
// Tcl argument, converted by the same language table.
void CallAgainstCoreCall(benchmark::State &state) {
    interp();
    ZNCFunEntry *entry = ZNCFun_Lookup("labs", 1, nullptr);
    if (!entry) {
        state.SkipWithError("labs is not registered");
        return;
    }
    ZNMethodDesc desc = {(SEL)(void *)entry->name, entry->parsedType, (IMP)entry->address, 0};
    Tcl_Obj *argument = Tcl_NewIntObj(-5);
    Tcl_IncrRefCount(argument);
    void *values[1] = {argument};
    ZNDStrHolder err;
    KelTclBench_Script caseScript(interp(), loop("call labs -5")), emptyScript(interp(), loop(""));
    double caseTime = 0, baseTime = 0, emptyTime = 0;
    for (auto _ : state) {
        double c = caseScript.run(state), e = emptyScript.run(state);
        if (c < 0 || e < 0)
            break;
        auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < kLoop; k++) {
            Tcl_Obj *result = nullptr;
            id exception = nil;
            if (ZNSend_Call(err.get(), KelTcl_Lang, ZNSEND_FUNCTION, nullptr, &desc, 1, values,
                            &result, &exception, 0, 0)) {
                state.SkipWithError("the core's call failed");
                break;
            }
            Tcl_IncrRefCount(result);
            Tcl_DecrRefCount(result);
        }
        double b = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        caseTime += c, baseTime += b, emptyTime += e;
        state.SetIterationTime(c + b + e);
    }
    Tcl_DecrRefCount(argument);
    double passes = (double)state.iterations() * kLoop;
    KelTclBench_Report(state, (caseTime - emptyTime) / passes * 1e9, baseTime / passes * 1e9);
}
BENCHMARK(CallAgainstCoreCall)->UseManualTime();

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
