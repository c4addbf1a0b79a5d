// The sends a Python user makes most, each a row (BenchRows.h) against the
// plain Python method call with the same arguments, every loop inside a
// function with its objects as locals and the empty loop subtracted:
// s.length(), a.objectAtIndex_(0) (an object result),
// NSNumber.numberWithInt_(i), d.objectForKey_("k") (a string argument and
// result); Objective-C sorting objects of a Python class through their
// compare_ method against sorted() with cmp_to_key of the same body (per
// comparison); and four threads sending at once against one (sends a
// second).  Then the memory of 100,000 live NSNumber values held in a
// Python list against as many Python ints.
#include "BenchRows.h"

#import <Foundation/Foundation.h>
#import <PyNest/ZNPyRuntime.h>

#include <Python.h>

#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

constexpr int kLoop = 1000;
constexpr int kThreadSends = 20000;

const char kSetUp[] = R"(
import functools, random, threading
import KelPy

NSString = KelPy.lookup('NSString')
NSNumber = KelPy.lookup('NSNumber')
NSMutableArray = KelPy.lookup('NSMutableArray')
NSMutableDictionary = KelPy.lookup('NSMutableDictionary')
NSObject = KelPy.lookup('NSObject')
s = NSString.stringWithUTF8String_.__RAW__('hello')
a = NSMutableArray.new()
a.addObject_(NSObject.new())
d = NSMutableDictionary.new()
d.setObject_forKey_('v', 'k')

class Plain:
    def length(self): return 5
    def objectAtIndex_(self, i): return self
    def objectForKey_(self, k): return k
    @classmethod
    def numberWithInt_(cls, i): return i

p = Plain()

def case_length(n, s=s):
    for _ in range(n): s.length()
def base_length(n, p=p):
    for _ in range(n): p.length()
def case_index(n, a=a):
    for _ in range(n): a.objectAtIndex_(0)
def base_index(n, p=p):
    for _ in range(n): p.objectAtIndex_(0)
def case_number(n, C=NSNumber):
    for i in range(n): C.numberWithInt_(i)
def base_number(n, C=Plain):
    for i in range(n): C.numberWithInt_(i)
def case_key(n, d=d):
    for _ in range(n): d.objectForKey_('k')
def base_key(n, p=p):
    for _ in range(n): p.objectForKey_('k')
def empty(n):
    for _ in range(n): pass

counted = [0]
class SortItem(metaclass=KelPy.BoundType):
    def __init__(self):
        self.rank = 0
    def compare_(self, other):
        "-(long)compare:(id)other;"
        # other arrives as its paired instance, as self does.
        a, b = self.rank, other.rank
        return (a > b) - (a < b)
    def countedCompare_(self, other):
        "-(long)countedCompare:(id)other;"
        counted[0] += 1
        a, b = self.rank, other.rank
        return (a > b) - (a < b)
KelPy.Class.NSObject.subclass(SortItem)

class PlainItem:
    def __init__(self, rank):
        self.rank = rank
def cmp(x, y):
    a, b = x.rank, y.rank
    return (a > b) - (a < b)
def counted_cmp(x, y):
    counted[0] += 1
    a, b = x.rank, y.rank
    return (a > b) - (a < b)

random.seed(16)
ranks = [random.randrange(1000000) for _ in range(10000)]
items = NSMutableArray.new()
for r in ranks:
    item = SortItem()
    item.rank = r
    items.addObject_(item)
plain_items = [PlainItem(r) for r in ranks]

def case_sort(n, items=items):
    items.sortedArrayUsingSelector_('compare:')
def base_sort(n, plain=plain_items, key=functools.cmp_to_key(cmp)):
    sorted(plain, key=key)
def case_sort_count():
    counted[0] = 0
    items.sortedArrayUsingSelector_('countedCompare:')
    return counted[0]
def base_sort_count():
    counted[0] = 0
    sorted(plain_items, key=functools.cmp_to_key(counted_cmp))
    return counted[0]

def threads(n, k):
    ts = [threading.Thread(target=case_length, args=(n,)) for _ in range(k)]
    for t in ts: t.start()
    for t in ts: t.join()
)";

PyObject *names() {
    static PyObject *dict = [] {
        const char *err = nullptr;
        if (ZNPyRuntime_Start(&err) != 0) {
            fprintf(stderr, "Python did not start: %s\n", err ? err : "?");
            exit(1);
        }
        PyObject *d = PyDict_New();
        PyDict_SetItemString(d, "__builtins__", PyEval_GetBuiltins());
        PyObject *done = PyRun_String(kSetUp, Py_file_input, d, d);
        if (!done) {
            PyErr_Print();
            exit(1);
        }
        Py_DECREF(done);
        return d;
    }();
    return dict;
}

bool failed(std::string *error) {
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyObject *text = value ? PyObject_Str(value) : nullptr;
    *error = text && PyUnicode_Check(text) ? PyUnicode_AsUTF8(text) : "Python error";
    Py_XDECREF(text);
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(trace);
    return false;
}

// A call of the Python function `name` with `args` (a format of
// Py_BuildValue), its result dropped.
KelBenchPart call(const char *name, const char *format, long a = 0, long b = 0) {
    std::string function(name), args(format);
    return [=](std::string *error) {
        PyObject *f = PyDict_GetItemString(names(), function.c_str());
        PyObject *result = f ? PyObject_CallFunction(f, args.c_str(), a, b) : nullptr;
        if (!result)
            return failed(error);
        Py_DECREF(result);
        return true;
    };
}

double callCount(const char *name) {
    PyObject *result = PyObject_CallNoArgs(PyDict_GetItemString(names(), name));
    double n = result ? PyLong_AsDouble(result) : 0;
    Py_XDECREF(result);
    return n;
}

void sendRow(const char *name, const char *caseFunction, const char *baseFunction,
             const char *emptyFunction = "empty") {
    KelBench_AddRow(name, call(caseFunction, "(l)", kLoop), call(baseFunction, "(l)", kLoop),
                    call(emptyFunction, "(l)", kLoop), kLoop);
}

void addRows() {
    sendRow("PyLength", "case_length", "base_length");
    sendRow("PyObjectAtIndex", "case_index", "base_index");
    sendRow("PyNumberWithInt", "case_number", "base_number", "empty");
    sendRow("PyObjectForKey", "case_key", "base_key");

    KelBenchRow sort;
    sort.name = "PySortThroughPythonCompare";
    sort.caseRun = call("case_sort", "(l)", 1);
    sort.baseRun = call("base_sort", "(l)", 1);
    sort.caseOps = [] { return callCount("case_sort_count"); };
    sort.baseOps = [] { return callCount("base_sort_count"); };
    KelBench_AddRow(std::move(sort));

    KelBenchRow threads;
    threads.name = "PyFourThreadsSending";
    threads.caseRun = call("threads", "(ll)", kThreadSends, 4);
    threads.baseRun = call("threads", "(ll)", kThreadSends, 1);
    threads.caseOps = [] { return 4.0 * kThreadSends; };
    threads.baseOps = [] { return (double)kThreadSends; };
    threads.throughput = true;
    KelBench_AddRow(std::move(threads));
}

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

// 100,000 values made by `expression` (of i) kept in a list until the
// process ends, so that no run reuses memory another freed:
// "bytes_per_value" is the growth of the C heap, which holds the
// Objective-C objects; "resident_bytes_per_value" the growth of the
// resident memory, which also holds Python's own object arenas.
void keep(benchmark::State &state, const char *expression) {
    constexpr int kCount = 100000;
    static int runs = 0;
    names();
    std::string text = "kept" + std::to_string(runs++) + " = [" + expression + " for i in range(" +
                       std::to_string(kCount) + ")]\n";
    double bytes = 0, resident = 0;
    for (auto _ : state) {
        NSAutoreleasePool *pool = [NSAutoreleasePool new];
        size_t before = mallinfo2().uordblks;
        double residentBefore = residentBytes();
        PyObject *done = PyRun_String(text.c_str(), Py_file_input, names(), names());
        [pool release];
        if (!done) {
            std::string error;
            failed(&error);
            state.SkipWithError(error.c_str());
            break;
        }
        Py_DECREF(done);
        bytes = (double)(mallinfo2().uordblks - before);
        resident = residentBytes() - residentBefore;
    }
    state.counters["bytes_per_value"] = bytes / kCount;
    state.counters["resident_bytes_per_value"] = resident / kCount;
}

void PyIntegersInList(benchmark::State &state) { keep(state, "i + 1000000"); }
BENCHMARK(PyIntegersInList)->Iterations(1)->Unit(benchmark::kMillisecond);

void PyNSNumbersInList(benchmark::State &state) {
    keep(state, "NSNumber.numberWithInt_.__RAW__(i + 1000000)");
}
BENCHMARK(PyNSNumbersInList)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    [NSAutoreleasePool new]; // lasting, for the whole run
    addRows();
    return KelBench_TableMain(argc, argv);
}
