// Tcl calling methods written in Tcl, from a loop inside a proc: no
// arguments with an int result ($x k, body `return 1`), integer arguments
// ($x add: $k to: 2), an object argument and result ($x echo: $x); each
// against the same loop calling a proc with as many arguments.  Then
// Objective-C calling a Tcl compare method while it sorts Tcl-defined
// objects, against `lsort -command` of a proc on as many integers.  The
// "per_op" counter is the time of one call (of one comparison when sorting).
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kLoop = 1000;

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp(
        "::keltcl::class BenchScript NSObject {int rank} {\n"
        "  - (int)k { return 1 }\n"
        "  - (int)add:(int)a to:(int)b { return $a }\n"
        "  - (id)echo:(id)o { return $o }\n"
        "  - (void)setRank:(int)r { set rank $r }\n"
        "  - (int)compareRank:(id)other {\n"
        "      set theirs [$other rankValue]\n"
        "      expr {$rank < $theirs ? -1 : $rank > $theirs}\n"
        "  }\n"
        "  - (int)rankValue { return $rank }\n"
        "  - (int)countedCompare:(id)other { incr ::count; $self compareRank: $other }\n"
        "}\n"
        "proc none {} { return 1 }\n"
        "proc two {a b} { return $a }\n"
        "proc one {o} { return $o }\n"
        "proc loop_k {x n} { for {set k 0} {$k < $n} {incr k} { $x k } }\n"
        "proc loop_add {x n} { for {set k 0} {$k < $n} {incr k} { $x add: $k to: 2 } }\n"
        "proc loop_echo {x n} { for {set k 0} {$k < $n} {incr k} { $x echo: $x } }\n"
        "proc loop_none {x n} { for {set k 0} {$k < $n} {incr k} { none } }\n"
        "proc loop_two {x n} { for {set k 0} {$k < $n} {incr k} { two $k 2 } }\n"
        "proc loop_one {x n} { for {set k 0} {$k < $n} {incr k} { one $x } }\n"
        "proc cmp {a b} { expr {$a < $b ? -1 : $a > $b} }\n"
        "set ::x [BenchScript new]\n"
        "set ::items [NSMutableArray new]\n"
        "set ::ints {}\n"
        "expr {srand(7)}\n"
        "for {set k 0} {$k < 10000} {incr k} {\n"
        "  set r [expr {int(rand() * 1000000)}]\n"
        "  set o [BenchScript new]; $o setRank: $r; $::items addObject: $o; $o release\n"
        "  lappend ::ints $r\n"
        "}\n");
    return shared;
}

void runScript(benchmark::State &state, const char *script, int perIteration) {
    Tcl_Interp *i = interp();
    Tcl_Obj *code = Tcl_NewStringObj(script, -1);
    Tcl_IncrRefCount(code);
    for (auto _ : state)
        if (Tcl_EvalObjEx(i, code, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(i));
            break;
        }
    Tcl_DecrRefCount(code);
    state.counters["per_op"] =
        benchmark::Counter((double)state.iterations() * perIteration,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TclCallsTclMethod(benchmark::State &state) { runScript(state, "loop_k $::x 1000", kLoop); }
BENCHMARK(TclCallsTclMethod);
void BaselineProcCall(benchmark::State &state) { runScript(state, "loop_none $::x 1000", kLoop); }
BENCHMARK(BaselineProcCall);

void TclCallsTclMethodIntArgs(benchmark::State &state) {
    runScript(state, "loop_add $::x 1000", kLoop);
}
BENCHMARK(TclCallsTclMethodIntArgs);
void BaselineTwoArgProcCall(benchmark::State &state) {
    runScript(state, "loop_two $::x 1000", kLoop);
}
BENCHMARK(BaselineTwoArgProcCall);

void TclCallsTclMethodObjectArg(benchmark::State &state) {
    runScript(state, "loop_echo $::x 1000", kLoop);
}
BENCHMARK(TclCallsTclMethodObjectArg);
void BaselineOneArgProcCall(benchmark::State &state) {
    runScript(state, "loop_one $::x 1000", kLoop);
}
BENCHMARK(BaselineOneArgProcCall);

// The comparisons of one sort, counted once so that per_op is per comparison.
int comparisonsOf(const char *sort) {
    Tcl_Interp *i = interp();
    std::string script = std::string("set ::count 0\n") + sort + "\nset ::count";
    Tcl_Eval(i, script.c_str());
    int counted = atoi(Tcl_GetStringResult(i));
    return counted > 0 ? counted : 1;
}

void ObjCCallsTclCompareMethod(benchmark::State &state) {
    static int perSort = comparisonsOf("$::items sortedArrayUsingSelector: countedCompare:");
    runScript(state,
              "set sorted [$::items sortedArrayUsingSelector: compareRank:]\n"
              "$sorted count",
              perSort);
}
BENCHMARK(ObjCCallsTclCompareMethod)->Unit(benchmark::kMillisecond);
void BaselineLsortCommand(benchmark::State &state) {
    static int perSort =
        comparisonsOf("lsort -command {apply {{a b} {incr ::count; cmp $a $b}}} $::ints");
    runScript(state, "llength [lsort -command cmp $::ints]", perSort);
}
BENCHMARK(BaselineLsortCommand)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
