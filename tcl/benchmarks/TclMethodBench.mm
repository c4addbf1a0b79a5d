// Objective-C calling a method written in Tcl with a trivial body, against
// Tcl_EvalObjv of an empty proc with as many arguments.
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclBench_NewInterp("proc empty {self _cmd} {}\n"
                                                      "::keltcl::class BenchTarget NSObject {} {\n"
                                                      "  - (void)nothing {}\n"
                                                      "  - (int)value { return 1 }\n"
                                                      "}");
    return shared;
}

id target() {
    static id object = [[objc_getClass("BenchTarget") alloc] init];
    return object;
}

void ObjCCallsTclMethodVoid(benchmark::State &state) {
    interp();
    id object = target();
    SEL sel = sel_registerName("nothing");
    void (*imp)(id, SEL) = (void (*)(id, SEL))(void *)objc_msg_lookup(object, sel);
    for (auto _ : state)
        imp(object, sel);
}
BENCHMARK(ObjCCallsTclMethodVoid);

void ObjCCallsTclMethodInt(benchmark::State &state) {
    interp();
    id object = target();
    SEL sel = sel_registerName("value");
    int (*imp)(id, SEL) = (int (*)(id, SEL))(void *)objc_msg_lookup(object, sel);
    for (auto _ : state)
        benchmark::DoNotOptimize(imp(object, sel));
}
BENCHMARK(ObjCCallsTclMethodInt);

// The same call while a Tcl variable holds the receiver, so that the
// bridge keeps the object's canonical value between calls.
void ObjCCallsTclMethodHeldByTcl(benchmark::State &state) {
    Tcl_Interp *i = interp();
    id object = target();
    Tcl_SetVar2Ex(i, "held", nullptr, KelTcl_NewObjFromId(object, nullptr), TCL_GLOBAL_ONLY);
    SEL sel = sel_registerName("nothing");
    void (*imp)(id, SEL) = (void (*)(id, SEL))(void *)objc_msg_lookup(object, sel);
    for (auto _ : state)
        imp(object, sel);
    Tcl_UnsetVar(i, "held", TCL_GLOBAL_ONLY);
}
BENCHMARK(ObjCCallsTclMethodHeldByTcl);

// The receiver's share of a call: its Tcl value made and freed while
// nothing else in Tcl holds the object.
void ReceiverValueMadeAndFreed(benchmark::State &state) {
    interp();
    id object = target();
    for (auto _ : state) {
        Tcl_Obj *value = KelTcl_NewObjFromId(object, nullptr);
        Tcl_IncrRefCount(value);
        Tcl_DecrRefCount(value);
    }
}
BENCHMARK(ReceiverValueMadeAndFreed);

void TclEvalObjvEmptyProc(benchmark::State &state) {
    Tcl_Interp *i = interp();
    Tcl_Obj *words[3] = {Tcl_NewStringObj("empty", -1), Tcl_NewStringObj("o", -1),
                         Tcl_NewStringObj("nothing", -1)};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    for (auto _ : state)
        if (Tcl_EvalObjv(i, 3, words, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(i));
            break;
        }
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
}
BENCHMARK(TclEvalObjvEmptyProc);

} // namespace

int main(int argc, char **argv) { return KelTclBench_Main(argc, argv); }
