// Results printed into an interactor window: 10,000 Tcl commands typed in
// one after the other, each printing its result line, then the window
// drawn.  Needs a display (DISPLAY).
#include <benchmark/benchmark.h>

#include <KelAppKit/KelAppKit.h>
#include <KelAppKit/ZNWInteractor.h>
#import <KelCore/ZNInterp.h>

namespace {
void BM_Interactor10000ResultLines(benchmark::State &state) {
    id tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    if (!tcl) {
        state.SkipWithError("no Tcl interpreter");
        return;
    }
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        ZNWInteractor *w = [[ZNWInteractor alloc] init];
        [w setInterp:tcl];
        [w runModal:NO];
        for (int i = 0; i < 10000; i++)
            [w inputComplete:@"incr ::kelBenchCount\n"];
        [[w window] display];
        [w release];
        [pool release];
    }
}
BENCHMARK(BM_Interactor10000ResultLines)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [NSApp finishLaunching];
    KelAppKit_Init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    [pool release];
    return 0;
}
