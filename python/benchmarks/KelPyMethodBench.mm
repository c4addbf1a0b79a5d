// Objective-C calling Python-defined methods of a bound class, against C
// that takes the GIL and calls the same Python function itself: an int
// argument and result (-(int)add:(int)), and an object argument with an
// object result (-(id)echo:(id)).
#include "define/KelPyBind.h"
#include "convert/KelPyConvertPrivate.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>

#include <KelCore/ZNClass.h>

@interface NSObject (KelPyMethodBench)
- (int)add:(int)a;
- (id)echo:(id)a;
@end

namespace {

struct Fixture {
    id object = nil; // an instance of the bound class
    PyObject *self = nullptr;
    PyObject *add = nullptr; // the Python functions the methods run
    PyObject *echo = nullptr;
    PyThreadState *saved = nullptr;
};

Fixture &fixture() {
    static Fixture f = [] {
        Fixture made;
        [NSAutoreleasePool new]; // lasting, for the whole run
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0 || !PyImport_ImportModule("KelPy")) {
            fprintf(stderr, "Python did not start: %s\n", err ? err : "?");
            exit(1);
        }
        PyObject *d = PyDict_New();
        PyDict_SetItemString(d, "__builtins__", PyEval_GetBuiltins());
        PyObject *done = PyRun_String("class Adder:\n"
                                      "    def add_(self, a):\n"
                                      "        '-(int)add:(int)a;'\n"
                                      "        return a + 1\n"
                                      "    def echo_(self, a):\n"
                                      "        return a\n",
                                      Py_file_input, d, d);
        if (!done) {
            PyErr_Print();
            exit(1);
        }
        Py_DECREF(done);
        PyObject *pythonClass = PyDict_GetItemString(d, "Adder");
        ZNDStrHolder message;
        Class cls = ZNClass_Create([NSObject class], "KPMethodBenchAdder", 0, message.get());
        if (!cls || !(ZNClass_Register(cls), true) ||
            !KelPy_BindClass(cls, pythonClass, nullptr, nullptr, message.get())) {
            fprintf(stderr, "cannot bind: %s\n", message.c_str());
            exit(1);
        }
        made.object = [cls new];
        made.self = KelPy_ValueFromIdOrError(made.object);
        made.add = PyObject_GetAttrString(pythonClass, "add_");
        made.echo = PyObject_GetAttrString(pythonClass, "echo_");
        if (!made.self || !made.add || !made.echo) {
            PyErr_Print();
            exit(1);
        }
        // Objective-C callers hold no GIL.
        made.saved = PyEval_SaveThread();
        return made;
    }();
    return f;
}

void ObjCCallsAdd(benchmark::State &state) {
    id object = fixture().object;
    int sum = 0;
    for (auto _ : state)
        sum += [object add:sum & 0xff];
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(ObjCCallsAdd);

void CCallsAdd(benchmark::State &state) {
    Fixture &f = fixture();
    int sum = 0;
    for (auto _ : state) {
        PyGILState_STATE gil = PyGILState_Ensure();
        PyObject *args = Py_BuildValue("(Oi)", f.self, sum & 0xff);
        PyObject *result = PyObject_Call(f.add, args, nullptr);
        sum += (int)PyLong_AsLong(result);
        Py_XDECREF(result);
        Py_DECREF(args);
        PyGILState_Release(gil);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(CCallsAdd);

void ObjCCallsEcho(benchmark::State &state) {
    id object = fixture().object;
    NSString *text = @"hello";
    id result = nil;
    for (auto _ : state) {
        id pool = [NSAutoreleasePool new];
        result = [object echo:text];
        [pool release];
    }
    benchmark::DoNotOptimize(result);
}
BENCHMARK(ObjCCallsEcho);

void CCallsEcho(benchmark::State &state) {
    Fixture &f = fixture();
    NSString *text = @"hello";
    id result = nil;
    for (auto _ : state) {
        id pool = [NSAutoreleasePool new];
        PyGILState_STATE gil = PyGILState_Ensure();
        PyObject *value = KelPy_ValueFromIdOrError(text);
        PyObject *args = PyTuple_Pack(2, f.self, value);
        PyObject *answer = PyObject_Call(f.echo, args, nullptr);
        result = answer ? KelPy_IdFromValueOrError(answer) : nil;
        Py_XDECREF(answer);
        Py_DECREF(args);
        Py_XDECREF(value);
        PyGILState_Release(gil);
        [pool release];
    }
    benchmark::DoNotOptimize(result);
}
BENCHMARK(CCallsEcho);

} // namespace

BENCHMARK_MAIN();
