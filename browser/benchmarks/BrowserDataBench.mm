// The browser's diagnostic columns users wait for: "references" of an object
// among 10^5 registered ones, and "symbols" of the GNUstep GUI library.
// Needs a display (DISPLAY): the benchmarks run from the application's loop.
#include <benchmark/benchmark.h>

#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelBrowser/ZNYBSymbols.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNOptions.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

@interface KelBenchHolder : NSObject {
  @public
    id held;
}
@end
@implementation KelBenchHolder
@end

namespace {
const int kObjects = 100000;
int benchArgc = 0;
char **benchArgv = nullptr;
id target = nil;
std::vector<id> holders;

void BM_References(benchmark::State &state) {
    ZNYBCell *cell = ZNYB_GetCellForKelBrowser(target, nil);
    ZNYBCCReferences *category = [[ZNYBCCReferences alloc] init];
    size_t rows = 0;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        NSMutableArray *list = [NSMutableArray array];
        [category populateArray:list withSubcellsForCell:cell];
        rows = [list count];
        [pool release];
    }
    state.counters["rows"] = (double)rows;
    [category release];
}
BENCHMARK(BM_References)->Unit(benchmark::kMillisecond);

void BM_SymbolsOfTheGuiLibrary(benchmark::State &state) {
    NSBundle *gui = [NSBundle bundleForClass:[NSView class]];
    ZNYBCCSymbols *category = [[ZNYBCCSymbols alloc] init];
    [category setBundle:gui];
    ZNYBCell *cell = ZNYB_GetCellForKelBrowser(gui, nil);
    size_t rows = 0;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        NSMutableArray *list = [NSMutableArray array];
        [category populateArray:list withSubcellsForCell:cell];
        rows = [list count];
        [pool release];
    }
    state.counters["rows"] = (double)rows;
    if (rows < 1000)
        state.SkipWithError("the GUI library's symbols were not listed");
    [category release];
}
BENCHMARK(BM_SymbolsOfTheGuiLibrary)->Unit(benchmark::kMillisecond);
} // namespace

@interface KelDataBenchRunner : NSObject
- (void)runBenchmarks;
@end
@implementation KelDataBenchRunner
- (void)runBenchmarks {
    // 10^5 registered objects; every tenth holds the target.
    target = [[NSObject alloc] init];
    ZNId_RegisterRaw(target, nullptr);
    holders.reserve(kObjects);
    for (int i = 0; i < kObjects; i++) {
        KelBenchHolder *holder = [[KelBenchHolder alloc] init];
        if (i % 10 == 0)
            holder->held = target;
        ZNId_RegisterRaw(holder, nullptr);
        holders.push_back(holder);
    }
    benchmark::Initialize(&benchArgc, benchArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    exit(0);
}
@end

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    benchArgc = argc;
    benchArgv = argv;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "%s needs a display (DISPLAY)\n", argv[0]);
        return 2;
    }
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    [[[KelDataBenchRunner alloc] init] performSelector:@selector(runBenchmarks)
                                            withObject:nil
                                            afterDelay:0];
    [NSApp run];
    [pool release];
    return 0;
}
