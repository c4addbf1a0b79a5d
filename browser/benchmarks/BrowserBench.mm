// The browser's costs that users wait for: a column of 10^5 live instances,
// that column filtered with a glob and with a regular expression, and a
// path 40 columns deep.  Needs a display (DISPLAY): the benchmarks run from
// the running application's loop.
//
// One instance in ten is of a subclass whose name holds "Kept", a word no
// address can hold: the filters keep the same rows in every run.
#include <benchmark/benchmark.h>

#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelBrowser/KelBrowser.h>
#include <KelCore/KelCore.h>
#include <KelCore/ZNId.h>

#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

@interface KelBenchItem : NSObject
@end
@implementation KelBenchItem
@end
@interface KelBenchKeptItem : KelBenchItem
@end
@implementation KelBenchKeptItem
@end

@interface ZNKelBrowser (BenchAccess)
- (BOOL)_setFilter:(NSString *)text inColumn:(int)column;
@end

namespace {
const int kInstances = 100000;
const int kKeptEvery = 10;
// The label and one row per kept instance.
const int kKeptRows = 1 + kInstances / kKeptEvery;
const int kDepth = 40;
int benchArgc = 0;
char **benchArgv = nullptr;
std::vector<id> items;
ZNKelBrowser *instancesBrowser = nil;
ZNKelBrowser *deepBrowser = nil;
NSString *deepPath = nil;

void makeFixtures() {
    items.reserve(kInstances);
    for (int i = 0; i < kInstances; i++) {
        id item = i % kKeptEvery ? [[KelBenchItem alloc] init] : [[KelBenchKeptItem alloc] init];
        ZNId_RegisterRaw(item, nullptr);
        items.push_back(item);
    }
    instancesBrowser = [[ZNKelBrowser alloc] initForObject:[KelBenchItem class]];
    [instancesBrowser setReleasedWhenClosed:NO];
    [[instancesBrowser window] orderFront:nil];

    // A chain of classes, each the only subclass of the one before.
    Class previous = [NSObject class];
    NSMutableString *path = [NSMutableString string];
    for (int i = 0; i <= kDepth; i++) {
        std::string name = "KelBenchDeep" + std::to_string(i);
        Class cls = objc_allocateClassPair(previous, name.c_str(), 0);
        objc_registerClassPair(cls);
        if (i > 0)
            [path appendFormat:@"%ssubclasses:%s", i > 1 ? "/" : "", name.c_str()];
        previous = cls;
    }
    deepPath = [path retain];
    deepBrowser = [[ZNKelBrowser alloc] initForObject:objc_lookUpClass("KelBenchDeep0")];
    [deepBrowser setReleasedWhenClosed:NO];
    [[deepBrowser window] orderFront:nil];
}

int rowsShown(ZNKelBrowser *browser) {
    return (int)[[[browser _browserView] matrixInColumn:0] numberOfRows];
}

void BM_FillColumnOf1e5Instances(benchmark::State &state) {
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [instancesBrowser _setFilter:@"" inColumn:0];
        benchmark::DoNotOptimize([instancesBrowser setPath:@"all subinstances" fromColumn:0]);
        [pool release];
    }
    state.counters["rows"] = rowsShown(instancesBrowser);
    if (rowsShown(instancesBrowser) != 1 + kInstances)
        state.SkipWithError("the column does not show every instance");
}
BENCHMARK(BM_FillColumnOf1e5Instances)->Unit(benchmark::kMillisecond);

void filterColumn(benchmark::State &state, int regex, NSString *filter) {
    [[ZNPreferences sharedPreferences] setObject:[NSNumber numberWithInt:regex]
                                          forKey:@"BrowserRegexFilter"];
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        // As after typing the filter: the column is filled again, filtered.
        [instancesBrowser setPath:[NSString stringWithFormat:@"all subinstances~%@", filter]
                       fromColumn:0];
        [pool release];
    }
    NSMatrix *matrix = [[instancesBrowser _browserView] matrixInColumn:0];
    state.counters["rows"] = (double)[matrix numberOfRows];
    if ([matrix numberOfRows] != kKeptRows)
        state.SkipWithError("the filter kept other rows than the kept instances");
    if (getenv("KEL_BENCH_SHOW"))
        for (NSInteger row = 0; row < [matrix numberOfRows] && row < 3; row++)
            fprintf(stderr, "row %d: %s\n", (int)row,
                    [[[matrix cellAtRow:row column:0] stringValue] UTF8String]);
    [instancesBrowser _setFilter:@"" inColumn:0];
}

void BM_FilterGlob(benchmark::State &state) { filterColumn(state, 0, @"Kept"); }
BENCHMARK(BM_FilterGlob)->Unit(benchmark::kMillisecond);

void BM_FilterRegex(benchmark::State &state) { filterColumn(state, 1, @"K[aeiou]pt[A-Z]"); }
BENCHMARK(BM_FilterRegex)->Unit(benchmark::kMillisecond);

void BM_SelectPath40Deep(benchmark::State &state) {
    for (auto _ : state) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        if (![deepBrowser setPath:deepPath fromColumn:0])
            state.SkipWithError("the deep path did not select");
        [pool release];
    }
    state.counters["columns"] = [deepBrowser lastColumn] + 1;
}
BENCHMARK(BM_SelectPath40Deep)->Unit(benchmark::kMillisecond);
} // namespace

@interface KelBenchRunner : NSObject
- (void)runBenchmarks;
@end
@implementation KelBenchRunner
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
    [[[KelBenchRunner alloc] init] performSelector:@selector(runBenchmarks)
                                        withObject:nil
                                        afterDelay:0];
    [NSApp run];
    [pool release];
    return 0;
}
