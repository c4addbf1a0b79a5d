// The main of a benchmark program that uses the core: the core started and
// the benchmarks run inside an autorelease pool; `finish` (or null) runs
// once the pool is gone (a server it stops outlives the proxies there).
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
    [pool release];
    if (finish)
        finish();
    return 0;
}
