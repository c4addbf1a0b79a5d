// The cost of the head that makes instance variables locals of a method
// body: procs called with self bound to an object, with and without the
// head, tracing none, one or two instance variables.
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

#include "vars/KelTclVars.h"

@interface KTBenchHolder : NSObject {
  @public
    int a;
    int b;
}
@end
@implementation KTBenchHolder
@end

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp(nullptr);
    return shared;
}

// Defines `name` with the formals {self _cmd} and `body`, headed or not.
void define(const char *name, const char *body, bool headed) {
    Tcl_Interp *i = interp();
    Tcl_Obj *formals = Tcl_NewStringObj("self _cmd", -1);
    Tcl_Obj *text = Tcl_NewStringObj(body, -1);
    Tcl_IncrRefCount(text);
    Tcl_Obj *words[4] = {Tcl_NewStringObj("proc", -1), Tcl_NewStringObj(name, -1), formals,
                         headed ? KelTclVars_PrepareBody(i, text, formals) : text};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    if (Tcl_EvalObjv(i, 4, words, 0) != TCL_OK)
        fprintf(stderr, "%s\n", Tcl_GetStringResult(i));
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    Tcl_DecrRefCount(text);
}

void call(benchmark::State &state, const char *name, const char *body, bool headed) {
    define(name, body, headed);
    Tcl_Interp *i = interp();
    KTBenchHolder *holder = [[KTBenchHolder alloc] init];
    Tcl_Obj *objv[3] = {Tcl_NewStringObj(name, -1), KelTcl_NewObjFromId(holder, nullptr),
                        Tcl_NewStringObj("run", -1)};
    for (Tcl_Obj *w : objv)
        Tcl_IncrRefCount(w);
    for (auto _ : state)
        if (Tcl_EvalObjv(i, 3, objv, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(i));
            break;
        }
    for (Tcl_Obj *w : objv)
        Tcl_DecrRefCount(w);
    [holder release];
}

// Baselines: an empty proc, and a body using two ordinary locals.
void PlainEmpty(benchmark::State &s) { call(s, "plain_empty", "return", false); }
void PlainTwoLocals(benchmark::State &s) {
    call(s, "plain_two", "set a 1; set b 2; expr {$a + $b}", false);
}
// The head alone: the body names no instance variable of self's class.
void HeadNoIvar(benchmark::State &s) { call(s, "head_none", "return", true); }
// Two traced instance variables the call does not touch.
void HeadTwoUnused(benchmark::State &s) { call(s, "head_unused", "if 0 {set a; set b}", true); }
// One and two instance variables read.
void HeadReadOne(benchmark::State &s) { call(s, "head_one", "set a", true); }
void HeadReadTwo(benchmark::State &s) { call(s, "head_two", "expr {$a + $b}", true); }
// Written and read back.
void HeadIncrOne(benchmark::State &s) { call(s, "head_incr", "incr a", true); }

BENCHMARK(PlainEmpty);
BENCHMARK(PlainTwoLocals);
BENCHMARK(HeadNoIvar);
BENCHMARK(HeadTwoUnused);
BENCHMARK(HeadReadOne);
BENCHMARK(HeadReadTwo);
BENCHMARK(HeadIncrOne);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
