// The cases a Tcl user hits, each timed side by side with its baseline in
// the same run: sends with arguments and object results inside a proc and
// at global level, three arguments, Tcl calling a method written in Tcl,
// Objective-C sorting Tcl objects through a Tcl compare method, and many
// distinct selectors in one loop.  Each benchmark reports `case_ns` and
// `base_ns` (one pass, the empty loop subtracted) and their `ratio`; the
// sends of Foundation methods also what the same send from compiled code
// takes (`floor_ns`, `floor_ratio`).
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

#include <chrono>
#include <string>

namespace {

constexpr int kLoop = 1000;
constexpr int kSelectors = 1000;
constexpr int kSortItems = 10000;

int manyImp(id, SEL) { return 1; }

// A class with kSelectors methods m0 ... m999, all answering 1.
void defineManySelectors() {
    Class cls = objc_allocateClassPair([NSObject class], "BenchManySelectors", 0);
    for (int k = 0; k < kSelectors; k++) {
        std::string name = "m" + std::to_string(k);
        class_addMethod(cls, sel_registerName(name.c_str()), (IMP)(void *)manyImp, "i@:");
    }
    objc_registerClassPair(cls);
}

Tcl_Interp *interp() {
    static Tcl_Interp *shared = [] {
        defineManySelectors();
        return KelTclBench_NewInterp(
            "proc empty {} {}\n"
            "proc empty3 {a b c} {}\n"
            "proc cmp {a b} {string compare $a $b}\n"
            "proc count_cmp {a b} {incr ::ncmp; string compare $a $b}\n"
            "::keltcl::class BenchTableK NSObject {} {\n"
            "  - (int)k { return 1 }\n"
            "}\n"
            "::keltcl::class BenchSortItem NSObject {} {\n"
            "  - (long)compare:(id)o { string compare $self $o }\n"
            "}\n"
            "set ::s [NSString stringWithCString: abc]\n"
            "set ::t [NSString stringWithCString: abd]\n"
            "set ::d [NSMutableDictionary new]; $::d setObject: v forKey: k\n"
            "set ::a [NSMutableArray new]; $::a addObject: $::s\n"
            "set ::x [BenchTableK new]\n"
            "set ::many [BenchManySelectors new]\n"
            "set ::sels {}; for {set k 0} {$k < 1000} {incr k} { lappend ::sels m$k }\n"
            "set ::items {}\n"
            "for {set k 0} {$k < 10000} {incr k} { lappend ::items [BenchSortItem new] }\n"
            "set ::shuffled [NSMutableArray new]\n"
            "expr {srand(16)}; set keyed {}\n"
            "foreach k $::items { lappend keyed [list [expr {rand()}] $k] }\n"
            "foreach k [lsort -real -index 0 $keyed] { $::shuffled addObject: [lindex $k 1] }\n");
    }();
    return shared;
}

// A script looping kLoop times over `body`, inside a proc or at global level.
std::string loop(const std::string &body, bool inProc) {
    std::string script = "for {set k 0} {$k < 1000} {incr k} { " + body + " }";
    return inProc ? "apply {{} { global s t d a x; " + script + " }}" : script;
}

// `body` against `baseline`, each in the same loop, with the empty loop
// timed as well.
void pair(benchmark::State &state, const std::string &body, const std::string &baseline,
          bool inProc = true) {
    KelTclBench_Pair(state, interp(), loop(body, inProc), loop(baseline, inProc), loop("", inProc),
                     kLoop);
}

id global(const char *name) {
    return KelTcl_UnwrapId(Tcl_GetVar2Ex(interp(), name, nullptr, TCL_GLOBAL_ONLY), nullptr);
}

// The same message sent by compiled code, kLoop times: what the platform
// itself takes of a row, `floor_ns` a pass (with its `floor_ratio` to the
// baseline).  `pooled`: each send inside an autorelease pool of its own,
// as the bridge sends methods that autorelease.
template <class Send> void platformFloor(benchmark::State &state, bool pooled, Send send) {
    static Class poolClass = [NSAutoreleasePool class];
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kLoop; k++) {
        id pool = pooled ? [poolClass new] : nil;
        send(k);
        [pool release];
    }
    double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                kLoop * 1e9;
    double base = state.counters["base_ns"];
    state.counters["floor_ns"] = ns;
    state.counters["floor_ratio"] = base > 0 ? ns / base : 0;
}

void LengthInProc(benchmark::State &s) {
    pair(s, "$s length", "empty");
    NSString *str = global("s");
    platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([str length]); });
}
BENCHMARK(LengthInProc)->UseManualTime();

void LengthAtGlobalLevel(benchmark::State &s) { pair(s, "$s length", "empty", false); }
BENCHMARK(LengthAtGlobalLevel)->UseManualTime();

void ObjectForKey(benchmark::State &s) {
    pair(s, "$d objectForKey: k", "empty");
    NSDictionary *dict = global("d");
    platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([dict objectForKey:@"k"]); });
}
BENCHMARK(ObjectForKey)->UseManualTime();

void ObjectAtIndex(benchmark::State &s) {
    pair(s, "$a objectAtIndex: 0", "empty");
    NSArray *array = global("a");
    platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([array objectAtIndex:0]); });
}
BENCHMARK(ObjectAtIndex)->UseManualTime();

void UppercaseString(benchmark::State &s) {
    pair(s, "$s uppercaseString", "empty");
    NSString *str = global("s");
    platformFloor(s, true, [&](int) { benchmark::DoNotOptimize([str uppercaseString]); });
}
BENCHMARK(UppercaseString)->UseManualTime();

void NumberWithInt(benchmark::State &s) {
    pair(s, "NSNumber numberWithInt: $k", "empty");
    Class number = [NSNumber class];
    platformFloor(s, true, [&](int k) { benchmark::DoNotOptimize([number numberWithInt:k]); });
}
BENCHMARK(NumberWithInt)->UseManualTime();

void ThreeArguments(benchmark::State &s) {
    pair(s, "$s compare: $t options: 0 range: {0 3}", "empty3 a b c");
    NSString *str = global("s"), *other = global("t");
    platformFloor(s, false, [&](int) {
        benchmark::DoNotOptimize([str compare:other options:0 range:NSMakeRange(0, 3)]);
    });
}
BENCHMARK(ThreeArguments)->UseManualTime();

void TclCallsTclMethod(benchmark::State &s) { pair(s, "$x k", "empty"); }
BENCHMARK(TclCallsTclMethod)->UseManualTime();

// Passes over kSelectors distinct selectors against the same passes over one.
void DistinctSelectors(benchmark::State &state) {
    KelTclBench_Pair(state, interp(),
                     "apply {{} { global many sels; foreach sel $sels { $many $sel } }}",
                     "apply {{} { global many sels; foreach sel $sels { $many m0 } }}",
                     "apply {{} { global many sels; foreach sel $sels { } }}", kSelectors);
}
BENCHMARK(DistinctSelectors)->UseManualTime();

long countComparisons(Tcl_Interp *i, const char *script) {
    Tcl_SetVar2Ex(i, "ncmp", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    Tcl_Eval(i, script);
    long n = 0;
    Tcl_GetLongFromObj(nullptr, Tcl_GetVar2Ex(i, "ncmp", nullptr, TCL_GLOBAL_ONLY), &n);
    return n;
}

NSInteger countingCompare(id a, id b, void *count) {
    ++*static_cast<long *>(count);
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

// Objective-C sorting kSortItems Tcl objects by their Tcl compare method,
// against `lsort -command` of a proc with the same body; per comparison.
void SortThroughTclCompare(benchmark::State &state) {
    Tcl_Interp *i = interp();
    NSArray *shuffled =
        KelTcl_GetIdFromObj(Tcl_GetVar2Ex(i, "shuffled", nullptr, TCL_GLOBAL_ONLY), nullptr);
    if (!shuffled || shuffled == ZNID_FAILED || [shuffled count] != kSortItems) {
        state.SkipWithError("no array to sort");
        return;
    }
    long objcCount = 0;
    NSMutableArray *copy = [shuffled mutableCopy];
    [copy sortUsingFunction:countingCompare context:&objcCount];
    [copy release];
    long tclCount = countComparisons(i, "lsort -command count_cmp $::items");
    double caseTime = 0, baseTime = 0;
    KelTclBench_Script baseScript(i, "lsort -command cmp $::items");
    for (auto _ : state) {
        NSMutableArray *work = [shuffled mutableCopy];
        auto start = std::chrono::steady_clock::now();
        [work sortUsingSelector:@selector(compare:)];
        double c = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        [work release];
        double b = baseScript.run(state);
        if (b < 0)
            return;
        caseTime += c, baseTime += b;
        state.SetIterationTime(c + b);
    }
    double n = (double)state.iterations();
    KelTclBench_Report(state, caseTime / n / (double)objcCount * 1e9,
                       baseTime / n / (double)tclCount * 1e9);
}
BENCHMARK(SortThroughTclCompare)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
