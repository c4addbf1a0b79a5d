// Messages sent from a Tcl loop: a trivial one ($o hash), one with an
// argument and an object result ($d objectForKey: k), one with an object
// result ($s uppercaseString); against the same loop calling an empty Tcl
// proc, and against the core's send alone.  Each benchmark iteration runs
// the Tcl loop 1000 times; the "per_op" counter is the time of one pass.
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

namespace {

constexpr int kLoop = 1000;

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp(
        "proc empty {} {}\n"
        "proc loop_send {o n} { for {set k 0} {$k < $n} {incr k} { $o hash } }\n"
        "proc loop_arg {d n} { for {set k 0} {$k < $n} {incr k} { $d objectForKey: k } }\n"
        "proc loop_obj {s n} { for {set k 0} {$k < $n} {incr k} { $s uppercaseString } }\n"
        "proc loop_proc {o n} { for {set k 0} {$k < $n} {incr k} { empty } }\n"
        "set ::o [NSObject new]\n"
        "set ::d [NSMutableDictionary new]; $::d setObject: v forKey: k\n"
        "set ::s [NSString stringWithCString: abc]");
    return shared;
}

void runLoop(benchmark::State &state, const char *script) {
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
        benchmark::Counter((double)state.iterations() * kLoop,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TclSendLoop(benchmark::State &state) { runLoop(state, "loop_send $::o 1000"); }
BENCHMARK(TclSendLoop);

void TclSendArgLoop(benchmark::State &state) { runLoop(state, "loop_arg $::d 1000"); }
BENCHMARK(TclSendArgLoop);

void TclSendObjectLoop(benchmark::State &state) { runLoop(state, "loop_obj $::s 1000"); }
BENCHMARK(TclSendObjectLoop);

void TclEmptyProcLoop(benchmark::State &state) { runLoop(state, "loop_proc $::o 1000"); }
BENCHMARK(TclEmptyProcLoop);

// The core's part of the same send, by the path the bridge takes: find
// through the per-thread cache, the pool rule, frame, call, result to a
// Tcl value.
void CoreSendHash(benchmark::State &state) {
    interp();
    NSObject *object = [[NSObject alloc] init];
    ZNDStrHolder err;
    SEL sel = @selector(hash);
    Tcl_Obj *self = KelTclObject_New(object, nullptr);
    Tcl_Obj *selector = KelTcl_NewSelectorObjForSel(sel);
    Tcl_IncrRefCount(self);
    Tcl_IncrRefCount(selector);
    void *values[2] = {self, selector};
    for (auto _ : state) {
        for (int k = 0; k < kLoop; k++) {
            Tcl_Obj *result = nullptr;
            id exception = nil;
            ZNSend_CallCached(&err, KelTcl_Lang, object, sel, 2, values, &result, &exception, 0, 0);
            Tcl_IncrRefCount(result);
            Tcl_DecrRefCount(result);
        }
    }
    Tcl_DecrRefCount(self);
    Tcl_DecrRefCount(selector);
    state.counters["per_op"] =
        benchmark::Counter((double)state.iterations() * kLoop,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(CoreSendHash);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
