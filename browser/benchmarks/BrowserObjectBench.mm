// The object-browser columns that walk the whole process: "selectors" of
// every class and protocol, and "instances" of NSObject among 10^5 live
// objects.  Needs a display (DISPLAY): the benchmarks run from the running
// application's loop.
#include <benchmark/benchmark.h>

#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

@interface ZNKelBrowser (ObjectBenchAccess)
- (BOOL)_setFilter:(NSString *)text inColumn:(int)column;
@end

namespace {
const int kInstances = 100000;
int benchArgc = 0;
char **benchArgv = nullptr;
std::vector<id> objects;
ZNKelBrowser *rootBrowser = nil;
ZNKelBrowser *classBrowser = nil;

void makeFixtures() {
    objects.reserve(kInstances);
    for (int i = 0; i < kInstances; i++) {
        id object = [[NSObject alloc] init];
        ZNId_RegisterRaw(object, nullptr);
        objects.push_back(object);
    }
    rootBrowser = [[ZNKelBrowser alloc] initForObject:nil];
    [rootBrowser setReleasedWhenClosed:NO];
    [[rootBrowser window] orderFront:nil];
    classBrowser = [[ZNKelBrowser alloc] initForObject:[NSObject class]];
    [classBrowser setReleasedWhenClosed:NO];
    [[classBrowser window] orderFront:nil];
}

void fill(benchmark::State &state, ZNKelBrowser *browser, NSString *path) {
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        if (![browser setPath:path fromColumn:0])
            state.SkipWithError("the column did not fill");
        [pool release];
    }
    state.counters["rows"] = (double)[[[browser _browserView] matrixInColumn:0] numberOfRows];
}

void BM_SelectorsOfTheProcess(benchmark::State &state) { fill(state, rootBrowser, @"selectors"); }
BENCHMARK(BM_SelectorsOfTheProcess)->Unit(benchmark::kMillisecond);

void BM_InstancesOfNSObjectAmong1e5(benchmark::State &state) {
    fill(state, classBrowser, @"instances");
}
BENCHMARK(BM_InstancesOfNSObjectAmong1e5)->Unit(benchmark::kMillisecond);
} // namespace

@interface KelObjectBenchRunner : NSObject
- (void)runBenchmarks;
@end
@implementation KelObjectBenchRunner
- (void)runBenchmarks {
    makeFixtures();
    benchmark::Initialize(&benchArgc, benchArgv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    exit(0);
}
@end

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    // Benchmark flags only: GNUstep takes other words for files to open.
    benchArgc = argc;
    benchArgv = argv;
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "%s needs a display (DISPLAY)\n", argv[0]);
        return 2;
    }
    KelAppKit_Init();
    [ZNApplication sharedApplication];
    [[[KelObjectBenchRunner alloc] init] performSelector:@selector(runBenchmarks)
                                              withObject:nil
                                              afterDelay:0];
    [NSApp run];
    [pool release];
    return 0;
}
