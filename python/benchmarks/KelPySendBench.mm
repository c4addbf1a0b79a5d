// What a message from Python costs where users meet it, against a method
// of a class defined in Python called in the same loop: s.length() on an
// NSString wrapper, o.hash() on an NSObject, a send with two arguments and
// an object result, a method object kept and called again, and making
// objects by calling a class; a method a Python class defined for its bound
// Objective-C class, reached through a send.
#include "define/KelPyBind.h"
#include "interp/KelPyPrivate.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <KelCore/ZNClass.h>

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

// `bound`: an Objective-C object whose methods a Python class defines for
// its class, reached through the object's wrapper, so that each call is a send.
void bindAdder(PyObject *d) {
    PyObject *done = PyRun_String("class Adder:\n"
                                  "    def add_(self, a):\n"
                                  "        '-(int)add:(int)a;'\n"
                                  "        return a + 1\n"
                                  "    def echo_(self, a):\n"
                                  "        return a\n",
                                  Py_file_input, d, d);
    ZNDStrHolder message;
    Class cls = done ? ZNClass_Create([NSObject class], "KPSendBenchAdder", 0, message.get()) : Nil;
    if (!cls || !(ZNClass_Register(cls), true) ||
        !KelPy_BindClass(cls, PyDict_GetItemString(d, "Adder"), nullptr, nullptr, message.get())) {
        PyErr_Print();
        fprintf(stderr, "cannot bind: %s\n", message.c_str());
        exit(1);
    }
    Py_DECREF(done);
    PyObject *wrapper = KelPyObject_New([cls new], nullptr);
    PyDict_SetItemString(d, "bound", wrapper);
    Py_DECREF(wrapper);
}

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
                         "    def add_(self, a): return a + 1\n"
                         "    def echo_(self, a): return a\n"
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
        bindAdder(d);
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

void run(benchmark::State &state, const char *call);

// The same loop with direct invocation off: every send goes through the runtime.
void runThroughRuntime(benchmark::State &state, const char *call) {
    names();
    unsigned char saved = KelPyOpt_DirectInvoke;
    KelPyOpt_DirectInvoke = 0;
    run(state, call);
    KelPyOpt_DirectInvoke = saved;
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

// A Python-defined method of a bound class through a send, against the
// plain Python method: an int argument and result, an object in and out.
void BM_PythonMethod_IntArgument(benchmark::State &state) { run(state, "p.add_(1)"); }
BENCHMARK(BM_PythonMethod_IntArgument);

void BM_Send_PythonDefinedInt(benchmark::State &state) { run(state, "bound.add_(1)"); }
BENCHMARK(BM_Send_PythonDefinedInt);

void BM_Send_PythonDefinedInt_ThroughRuntime(benchmark::State &state) {
    runThroughRuntime(state, "bound.add_(1)");
}
BENCHMARK(BM_Send_PythonDefinedInt_ThroughRuntime);

void BM_PythonMethod_ObjectArgument(benchmark::State &state) { run(state, "p.echo_(a)"); }
BENCHMARK(BM_PythonMethod_ObjectArgument);

void BM_Send_PythonDefinedObject(benchmark::State &state) { run(state, "bound.echo_(a)"); }
BENCHMARK(BM_Send_PythonDefinedObject);

void BM_Send_PythonDefinedObject_ThroughRuntime(benchmark::State &state) {
    runThroughRuntime(state, "bound.echo_(a)");
}
BENCHMARK(BM_Send_PythonDefinedObject_ThroughRuntime);

void BM_Send_StringLength_ThroughRuntime(benchmark::State &state) {
    runThroughRuntime(state, "s.length()");
}
BENCHMARK(BM_Send_StringLength_ThroughRuntime);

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
