// What a message from Python costs where users meet it, against a method
// of a class defined in Python called in the same loop: s.length() on an
// NSString wrapper, o.hash() on an NSObject, a send with two arguments and
// an object result, a method object kept and called again, and making
// objects by calling a class.
#include "KelPyPrivate.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

@interface KPSendBenchTarget : NSObject
@end
@implementation KPSendBenchTarget
- (NSString *)join:(NSString *)a with:(NSString *)b {
    return b ? a : nil;
}
- (id)initWithValue:(int)value {
    return value ? [self init] : self;
}
@end

namespace {

constexpr int kCallsPerLoop = 1000;

PyObject *names() {
    static PyObject *dict = [] {
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0 || !PyImport_ImportModule("KelPy")) {
            fprintf(stderr, "Python did not start: %s\n", err ? err : "?");
            exit(1);
        }
        [NSAutoreleasePool new]; // lasting, for the whole run
        PyObject *d = PyDict_New();
        PyDict_SetItemString(d, "__builtins__", PyEval_GetBuiltins());
        PyObject *done =
            PyRun_String("import KelPy\n"
                         "class Plain:\n"
                         "    def length(self): return 5\n"
                         "    def join_with_(self, a, b): return a\n"
                         "p = Plain()\n"
                         "s = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('hello')\n"
                         "o = KelPy.lookup('NSObject').new()\n"
                         "t = KelPy.lookup('KPSendBenchTarget').new()\n"
                         "a = KelPy.lookup('NSString').stringWithUTF8String_.__RAW__('a')\n"
                         "kept = s.length\n"
                         "class Made:\n"
                         "    def __init__(self, value): self.value = value\n"
                         "C = KelPy.Class.KPSendBenchTarget\n"
                         "C.constructors('-initWithValue:')\n",
                         Py_file_input, d, d);
        if (!done) {
            PyErr_Print();
            exit(1);
        }
        Py_DECREF(done);
        return d;
    }();
    return dict;
}

// A compiled loop of kCallsPerLoop evaluations of `call`.
PyObject *loop(const char *call) {
    char text[256];
    snprintf(text, sizeof text, "for _ in range(%d): %s\n", kCallsPerLoop, call);
    PyObject *code = Py_CompileString(text, "<bench>", Py_file_input);
    if (!code) {
        PyErr_Print();
        exit(1);
    }
    return code;
}

void run(benchmark::State &state, const char *call) {
    PyObject *dict = names();
    PyObject *code = loop(call);
    for (auto _ : state) {
        PyObject *result = PyEval_EvalCode(code, dict, dict);
        if (!result) {
            PyErr_Print();
            exit(1);
        }
        Py_DECREF(result);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerLoop);
    Py_DECREF(code);
}

void BM_PythonMethod(benchmark::State &state) { run(state, "p.length()"); }
BENCHMARK(BM_PythonMethod);

void BM_Send_StringLength(benchmark::State &state) { run(state, "s.length()"); }
BENCHMARK(BM_Send_StringLength);

void BM_Send_ObjectHash(benchmark::State &state) { run(state, "o.hash()"); }
BENCHMARK(BM_Send_ObjectHash);

void BM_Send_KeptMethodObject(benchmark::State &state) { run(state, "kept()"); }
BENCHMARK(BM_Send_KeptMethodObject);

void BM_PythonMethod_TwoArguments(benchmark::State &state) { run(state, "p.join_with_(a, a)"); }
BENCHMARK(BM_PythonMethod_TwoArguments);

void BM_Send_TwoArgumentsObjectResult(benchmark::State &state) { run(state, "t.join_with_(a, a)"); }
BENCHMARK(BM_Send_TwoArgumentsObjectResult);

// Making an object: a Python class, the class object called with the
// constructor of one argument, and the same two sends written out.
void BM_PythonConstruct(benchmark::State &state) { run(state, "Made(5)"); }
BENCHMARK(BM_PythonConstruct);

void BM_ClassCall_Constructor(benchmark::State &state) { run(state, "C(5)"); }
BENCHMARK(BM_ClassCall_Constructor);

void BM_Send_AllocInit(benchmark::State &state) { run(state, "C.alloc().initWithValue_(5)"); }
BENCHMARK(BM_Send_AllocInit);

void BM_ClassHelper_Lookup(benchmark::State &state) { run(state, "KelPy.Class.NSObject"); }
BENCHMARK(BM_ClassHelper_Lookup);

} // namespace

BENCHMARK_MAIN();
