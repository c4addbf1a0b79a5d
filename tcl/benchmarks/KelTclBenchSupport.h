// Benchmark support: an interpreter with the bridge installed, and a main
// that runs the benchmarks inside an autorelease pool.
#ifndef KELTCL_BENCHMARKS_KELTCLBENCHSUPPORT_H
#define KELTCL_BENCHMARKS_KELTCLBENCHSUPPORT_H

#include <benchmark/benchmark.h>

#import <Foundation/NSAutoreleasePool.h>

#include <cstdio>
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

inline int KelTclBench_Main(int argc, char **argv) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    [pool release];
    return 0;
}

#endif
