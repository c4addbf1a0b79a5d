// The main of a benchmark program that uses the core: the core started and
// the benchmarks run inside an autorelease pool; `finish` (or null) runs
// after them, before the pool goes.
#pragma once

#include <benchmark/benchmark.h>

#import <Foundation/NSAutoreleasePool.h>

#include <KelCore/KelCore.h>

inline int KelBench_Main(int argc, char **argv, void (*finish)() = nullptr) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (finish)
        finish();
    [pool release];
    return 0;
}
