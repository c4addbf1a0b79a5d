// Benchmark support: an interpreter with the bridge installed, a script
// timed beside its baseline, and a main that runs the benchmarks inside an
// autorelease pool.
#ifndef KELTCL_BENCHMARKS_KELTCLBENCHSUPPORT_H
#define KELTCL_BENCHMARKS_KELTCLBENCHSUPPORT_H

#include "BenchRows.h"

#include <benchmark/benchmark.h>

#import <Foundation/NSAutoreleasePool.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <tcl.h>

#include <KelTcl/KelTcl.h>

// A new interpreter with Tcl's library, the bridge and `setup` (or null)
// evaluated; failures are printed, the figures would be meaningless.
inline Tcl_Interp *KelTclBench_NewInterp(const char *setup) {
    Tcl_FindExecutable(nullptr);
    Tcl_Interp *interp = Tcl_CreateInterp();
    Tcl_Init(interp);
    if (KelTcl_Init(interp) != TCL_OK)
        fprintf(stderr, "KelTcl_Init: %s\n", Tcl_GetStringResult(interp));
    if (setup && Tcl_Eval(interp, setup) != TCL_OK)
        fprintf(stderr, "setup: %s\n", Tcl_GetStringResult(interp));
    return interp;
}

// A script kept as one Tcl value, so that its byte code is reused.
struct KelTclBench_Script {
    Tcl_Interp *interp;
    Tcl_Obj *code;
    KelTclBench_Script(Tcl_Interp *in, const std::string &text)
        : interp(in), code(Tcl_NewStringObj(text.c_str(), -1)) {
        Tcl_IncrRefCount(code);
    }
    ~KelTclBench_Script() { Tcl_DecrRefCount(code); }
    KelTclBench_Script(const KelTclBench_Script &) = delete;
    KelTclBench_Script &operator=(const KelTclBench_Script &) = delete;
    // Seconds taken by one evaluation, or a negative figure on an error.
    double run(benchmark::State &state) const {
        auto start = std::chrono::steady_clock::now();
        if (Tcl_EvalObjEx(interp, code, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            return -1;
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

// A row's part: one evaluation of `text`, kept as one Tcl value.
inline KelBenchPart KelTclBench_Part(Tcl_Interp *interp, const std::string &text) {
    auto script = std::make_shared<KelTclBench_Script>(interp, text);
    return [script](std::string *error) {
        if (Tcl_EvalObjEx(script->interp, script->code, 0) == TCL_OK)
            return true;
        *error = Tcl_GetStringResult(script->interp);
        return false;
    };
}

// The counters of a case timed beside its baseline, in ns a pass.
inline void KelTclBench_Report(benchmark::State &state, double caseNs, double baseNs) {
    state.counters["case_ns"] = caseNs;
    state.counters["base_ns"] = baseNs;
    state.counters["ratio"] = baseNs > 0 ? caseNs / baseNs : 0;
}

// `caseText` against `baseText`, with `emptyText` (the same loop with an
// empty body) timed as well; each makes `passes` passes of its loop.
// Reports `case_ns` and `base_ns` (one pass, the empty loop subtracted) and
// their `ratio`.
inline void KelTclBench_Pair(benchmark::State &state, Tcl_Interp *interp,
                             const std::string &caseText, const std::string &baseText,
                             const std::string &emptyText, int passes) {
    KelTclBench_Script caseScript(interp, caseText), baseScript(interp, baseText),
        emptyScript(interp, emptyText);
    double caseTime = 0, baseTime = 0, emptyTime = 0;
    for (auto _ : state) {
        double c = caseScript.run(state), b = baseScript.run(state), e = emptyScript.run(state);
        if (c < 0 || b < 0 || e < 0)
            return;
        caseTime += c, baseTime += b, emptyTime += e;
        state.SetIterationTime(c + b + e);
    }
    double total = (double)state.iterations() * passes;
    KelTclBench_Report(state, (caseTime - emptyTime) / total * 1e9,
                       (baseTime - emptyTime) / total * 1e9);
}

inline int KelTclBench_Main(int argc, char **argv) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    [pool release];
    return 0;
}

// The main of a program of rows (BenchRows.h): `addRows` adds them, and
// they run, inside an autorelease pool.
inline int KelTclBench_TableMain(int argc, char **argv, void (*addRows)()) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    addRows();
    int rc = KelBench_TableMain(argc, argv);
    [pool release];
    return rc;
}

#endif
