// The host program's own cost of making and freeing objects: alloc, init
// and release of an NSObject, one at a time and a thousand at once, before
// the core starts (the baseline) and while it runs.  The baselines are registered
// first and run first; they refuse to run once the core has started.
#include <benchmark/benchmark.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

namespace {

template <typename Make> void allocLoop(benchmark::State &state, bool withCore, Make make) {
    if (withCore) {
        KelCore_Init();
    } else if (KelCore_IsStarted()) {
        state.SkipWithError("the core runs already: run the baselines first");
        return;
    }
    for (auto _ : state) {
        id object = make();
        benchmark::DoNotOptimize(object);
        [object release];
    }
}

id newObject() { return [[NSObject alloc] init]; }

void ObjectBeforeCore(benchmark::State &state) { allocLoop(state, false, newObject); }
void ObjectWithCore(benchmark::State &state) { allocLoop(state, true, newObject); }

// Objects the host keeps for a while: a thousand made, then freed.
void batchLoop(benchmark::State &state, bool withCore) {
    if (withCore) {
        KelCore_Init();
    } else if (KelCore_IsStarted()) {
        state.SkipWithError("the core runs already: run the baselines first");
        return;
    }
    id objects[1000];
    for (auto _ : state) {
        for (id &o : objects)
            o = [[NSObject alloc] init];
        for (id o : objects)
            [o release];
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
void BatchBeforeCore(benchmark::State &state) { batchLoop(state, false); }
void BatchWithCore(benchmark::State &state) { batchLoop(state, true); }

BENCHMARK(ObjectBeforeCore);
BENCHMARK(BatchBeforeCore);
BENCHMARK(ObjectWithCore);
BENCHMARK(BatchWithCore);

} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    [pool release];
    return 0;
}
