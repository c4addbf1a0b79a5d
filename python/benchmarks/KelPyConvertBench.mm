// What conversions cost where Python users meet them: arguments stored into
// a method's frame (an int, a str as an object), results fetched from it
// (an NSString, an object that has its wrapper), and an instance variable
// read from Python code.  The plain C copy of a word is the baseline.
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <KelCore/Bridge/ZNCValue.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

@interface KPBenchHolder : NSObject {
  @public
    int count;
    NSString *title;
}
@end
@implementation KPBenchHolder
@end

namespace {

PyObject *globals() {
    static PyObject *names = [] {
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0 || !PyImport_ImportModule("KelPy")) {
            fprintf(stderr, "Python did not start: %s\n", err ? err : "?");
            exit(1);
        }
        [NSAutoreleasePool new]; // lasting, for the whole run
        PyObject *dict = PyDict_New();
        PyDict_SetItemString(dict, "__builtins__", PyEval_GetBuiltins());
        return dict;
    }();
    return names;
}

PyObject *eval(const char *text) {
    PyObject *value = PyRun_String(text, Py_eval_input, globals(), globals());
    if (!value) {
        PyErr_Print();
        exit(1);
    }
    return value;
}

void storeOrDie(PyObject *value, void *address, const char *type) {
    ZNDStrHolder err;
    if (ZNCValue_Store(err.get(), KelPy_Lang, value, address, type, 0)) {
        fprintf(stderr, "store %s: %s\n", type, err.c_str());
        exit(1);
    }
}

void BM_Baseline_CopyWord(benchmark::State &state) {
    long from = 42, to = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&from);
        to = from;
        benchmark::DoNotOptimize(to);
    }
}
BENCHMARK(BM_Baseline_CopyWord);

void BM_Argument_Int(benchmark::State &state) {
    PyObject *value = eval("123456");
    long slot = 0;
    for (auto _ : state) {
        storeOrDie(value, &slot, "q");
        benchmark::DoNotOptimize(slot);
    }
    Py_DECREF(value);
}
BENCHMARK(BM_Argument_Int);

void BM_Argument_StrAsObject(benchmark::State &state) {
    PyObject *value = eval("'a title'");
    id slot = nil;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        storeOrDie(value, &slot, "@");
        benchmark::DoNotOptimize(slot);
        [pool release];
    }
    Py_DECREF(value);
}
BENCHMARK(BM_Argument_StrAsObject);

void BM_Result_NSString(benchmark::State &state) {
    KelPyOpt_RawReturn = 0;
    id string = @"a result string";
    for (auto _ : state) {
        PyObject *out = nullptr;
        ZNDStrHolder err;
        ZNCValue_Fetch(err.get(), KelPy_Lang, &out, &string, "@", 0);
        benchmark::DoNotOptimize(out);
        Py_XDECREF(out);
    }
    KelPyOpt_RawReturn = 1;
}
BENCHMARK(BM_Result_NSString);

void BM_Result_WrappedObject(benchmark::State &state) {
    id object = [[KPBenchHolder new] autorelease];
    ZNDStrHolder keep;
    PyObject *wrapper = KelPy_WrapperForId(object, keep.get());
    for (auto _ : state) {
        PyObject *out = nullptr;
        ZNDStrHolder err;
        ZNCValue_Fetch(err.get(), KelPy_Lang, &out, &object, "@", 0);
        benchmark::DoNotOptimize(out);
        Py_XDECREF(out);
    }
    Py_XDECREF(wrapper);
}
BENCHMARK(BM_Result_WrappedObject);

// Runs `loop` (100 passes) over and over; items are the passes.
void runLoop(benchmark::State &state, const char *loop) {
    PyObject *code = Py_CompileString(loop, "bench", Py_file_input);
    for (auto _ : state) {
        PyObject *done = PyEval_EvalCode(code, globals(), globals());
        if (!done) {
            PyErr_Print();
            exit(1);
        }
        Py_DECREF(done);
    }
    state.SetItemsProcessed(state.iterations() * 100);
    Py_DECREF(code);
}

// The same loop reading a Python dictionary: the baseline of the next.
void BM_Baseline_ScriptDictRead(benchmark::State &state) {
    PyDict_SetItemString(globals(), "o", eval("{'count': 7}"));
    runLoop(state, "for _ in range(100): o['count']");
    PyDict_DelItemString(globals(), "o");
}
BENCHMARK(BM_Baseline_ScriptDictRead);

// o['count'] from Python code, the loop's own cost included.
void BM_Script_IvarRead(benchmark::State &state) {
    KPBenchHolder *holder = [[KPBenchHolder new] autorelease];
    holder->count = 7;
    ZNDStrHolder err;
    PyObject *wrapper = KelPy_WrapperForId(holder, err.get());
    PyDict_SetItemString(globals(), "o", wrapper);
    runLoop(state, "for _ in range(100): o['count']");
    PyDict_DelItemString(globals(), "o");
    Py_XDECREF(wrapper);
}
BENCHMARK(BM_Script_IvarRead);

} // namespace

int main(int argc, char **argv) {
    globals();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
