// Memory per value: 100,000 distinct NSNumbers held in a Tcl list, against
// as many Tcl integers.  Each run keeps its list until the process ends, so
// no run reuses the memory another freed; "bytes_per_value" is the growth
// of the C heap (which also holds Tcl's own pools) divided by the count,
// "resident_bytes_per_value" the growth of the resident memory (also the
// tables the heap maps apart, and the core's registry).
#include "KelTclBenchSupport.h"

#include <KelTcl/KelTclValues.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kCount = 100000;

// The resident memory of the process, in bytes.
double residentBytes() {
    long pages = 0, resident = 0;
    if (FILE *f = fopen("/proc/self/statm", "r")) {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return (double)resident * (double)sysconf(_SC_PAGESIZE);
}

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp(
        "proc fill_ints {name n} { upvar #0 $name l; set l {}\n"
        "  for {set i 0} {$i < $n} {incr i} { lappend l [expr {$i + 1000000}] } }\n"
        "proc fill_numbers {name n} { upvar #0 $name l; set l {}\n"
        "  for {set i 0} {$i < $n} {incr i} { lappend l [NSNumber numberWithInt: [expr {$i + "
        "1000000}]] } }");
    return shared;
}

void fill(benchmark::State &state, const char *proc) {
    static int runs = 0;
    Tcl_Interp *i = interp();
    std::string script =
        std::string(proc) + " ::kept" + std::to_string(runs++) + " " + std::to_string(kCount);
    double bytes = 0, resident = 0;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        size_t before = mallinfo2().uordblks;
        double residentBefore = residentBytes();
        if (Tcl_Eval(i, script.c_str()) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(i));
            [pool release];
            break;
        }
        [pool release];
        KelTcl_RunPendingReleases();
        bytes = (double)(mallinfo2().uordblks - before);
        resident = residentBytes() - residentBefore;
    }
    state.counters["bytes_per_value"] = bytes / kCount;
    state.counters["resident_bytes_per_value"] = resident / kCount;
}

void TclIntegersInList(benchmark::State &state) { fill(state, "fill_ints"); }
BENCHMARK(TclIntegersInList)->Iterations(1)->Unit(benchmark::kMillisecond);

void NSNumbersInList(benchmark::State &state) { fill(state, "fill_numbers"); }
BENCHMARK(NSNumbersInList)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
