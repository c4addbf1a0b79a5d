// The cases a Tcl user hits, each a row (BenchRows.h) timed side by side
// with its baseline in the same run: sends with arguments and object
// results inside a proc and at global level, three arguments, Tcl calling a
// method written in Tcl, Objective-C calling one (its argument held by a
// Tcl value or not) against Tcl_EvalObjv of the same proc, Objective-C
// sorting Tcl objects through a Tcl compare method, and many distinct
// selectors in one loop.  Each row reports `case_ns` and `base_ns` (one
// pass, the empty loop subtracted) and their `ratio`; the sends of
// Foundation methods also what the same send from compiled code takes
// (`floor_ns`, `floor_ratio`).
#include "KelTclBenchSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

#include <chrono>
#include <string>

namespace {

constexpr int kLoop = 1000;
constexpr int kSelectors = 1000;
constexpr int kSortItems = 10000;

int manyImp(id, SEL) { return 1; }

// A class with kSelectors methods m0 ... m999, all answering 1.
void defineManySelectors() {
    Class cls = objc_allocateClassPair([NSObject class], "BenchManySelectors", 0);
    for (int k = 0; k < kSelectors; k++) {
        std::string name = "m" + std::to_string(k);
        class_addMethod(cls, sel_registerName(name.c_str()), (IMP)(void *)manyImp, "i@:");
    }
    objc_registerClassPair(cls);
}

Tcl_Interp *interp() {
    static Tcl_Interp *shared = [] {
        defineManySelectors();
        return KelTclBench_NewInterp(
            "proc empty {} {}\n"
            "proc empty3 {a b c} {}\n"
            "proc cmp {a b} {string compare $a $b}\n"
            "proc count_cmp {a b} {incr ::ncmp; string compare $a $b}\n"
            "proc take_proc {self _cmd o} { return 1 }\n"
            "::keltcl::class BenchTableK NSObject {} {\n"
            "  - (int)k { return 1 }\n"
            "  - (int)take:(id)o { return 1 }\n"
            "}\n"
            "::keltcl::class BenchSortItem NSObject {} {\n"
            "  - (long)compare:(id)o { string compare $self $o }\n"
            "}\n"
            "set ::s [NSString stringWithCString: abc]\n"
            "set ::t [NSString stringWithCString: abd]\n"
            "set ::d [NSMutableDictionary new]; $::d setObject: v forKey: k\n"
            "set ::a [NSMutableArray new]; $::a addObject: $::s\n"
            "set ::sc [NSScanner scannerWithString: {word word}]; set ::word [malloc id]\n"
            "set ::x [BenchTableK new]\n"
            "set ::many [BenchManySelectors new]\n"
            "set ::sels {}; for {set k 0} {$k < 1000} {incr k} { lappend ::sels m$k }\n"
            "set ::compiled [BenchCompiledSelectors new]\n"
            "set ::csels {}\n"
            "for {set k 0} {$k < 1000} {incr k} { lappend ::csels [format m%03d $k] }\n"
            "set ::subs {}\n"
            "foreach k {1 2 3 4} { lappend ::subs [BenchCompiledSelectors$k new] }\n"
            "set ::items {}\n"
            "for {set k 0} {$k < 10000} {incr k} { lappend ::items [BenchSortItem new] }\n"
            "set ::shuffled [NSMutableArray new]\n"
            "expr {srand(16)}; set keyed {}\n"
            "foreach k $::items { lappend keyed [list [expr {rand()}] $k] }\n"
            "foreach k [lsort -real -index 0 $keyed] { $::shuffled addObject: [lindex $k 1] }\n");
    }();
    return shared;
}

// A script looping kLoop times over `body`, inside a proc or at global level.
std::string loop(const std::string &body, bool inProc) {
    std::string script = "for {set k 0} {$k < 1000} {incr k} { " + body + " }";
    return inProc ? "apply {{} { global s t d a x; " + script + " }}" : script;
}

KelBenchPart part(const std::string &text) { return KelTclBench_Part(interp(), text); }

// `body` against `baseline`, each in the same loop, with the empty loop
// timed as well; `extra` adds counters.
void pair(const char *name, const std::string &body, const std::string &baseline,
          bool inProc = true, std::function<void(benchmark::State &)> extra = nullptr) {
    KelBench_AddRow(name, part(loop(body, inProc)), part(loop(baseline, inProc)),
                    part(loop("", inProc)), kLoop);
    KelBench_Rows().back().extra = std::move(extra);
}

id global(const char *name) {
    return KelTcl_UnwrapId(Tcl_GetVar2Ex(interp(), name, nullptr, TCL_GLOBAL_ONLY), nullptr);
}

// The same message sent by compiled code, kLoop times: what the platform
// itself takes of a row, `floor_ns` a pass (with its `floor_ratio` to the
// baseline).  `pooled`: each send inside an autorelease pool of its own,
// as the bridge sends methods that autorelease.
template <class Send> void platformFloor(benchmark::State &state, bool pooled, Send send) {
    static Class poolClass = [NSAutoreleasePool class];
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < kLoop; k++) {
        id pool = pooled ? [poolClass new] : nil;
        send(k);
        [pool release];
    }
    double ns = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                kLoop * 1e9;
    double base = state.counters["base_ns"];
    state.counters["floor_ns"] = ns;
    state.counters["floor_ratio"] = base > 0 ? ns / base : 0;
}

void sendRows() {
    pair("LengthInProc", "$s length", "empty", true, [](benchmark::State &s) {
        NSString *str = global("s");
        platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([str length]); });
    });
    pair("LengthAtGlobalLevel", "$s length", "empty", false);
    pair("ObjectForKey", "$d objectForKey: k", "empty", true, [](benchmark::State &s) {
        NSDictionary *dict = global("d");
        platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([dict objectForKey:@"k"]); });
    });
    pair("ObjectAtIndex", "$a objectAtIndex: 0", "empty", true, [](benchmark::State &s) {
        NSArray *array = global("a");
        platformFloor(s, false, [&](int) { benchmark::DoNotOptimize([array objectAtIndex:0]); });
    });
    pair("UppercaseString", "$s uppercaseString", "empty", true, [](benchmark::State &s) {
        NSString *str = global("s");
        platformFloor(s, true, [&](int) { benchmark::DoNotOptimize([str uppercaseString]); });
    });
    pair("NumberWithInt", "NSNumber numberWithInt: $k", "empty", true, [](benchmark::State &s) {
        Class number = [NSNumber class];
        platformFloor(s, true, [&](int k) { benchmark::DoNotOptimize([number numberWithInt:k]); });
    });
    pair("CompareOptionsRange", "$s compare: $t options: 0 range: {0 3}", "empty3 a b c", true,
         [](benchmark::State &s) {
             NSString *str = global("s"), *other = global("t");
             platformFloor(s, false, [&](int) {
                 benchmark::DoNotOptimize([str compare:other options:0 range:NSMakeRange(0, 3)]);
             });
         });
    // An object handed back through a pointer argument, a new one each time.
    pair("ScanIntoString",
         "$::sc setScanLocation: 0; $::sc scanUpToString: { } intoString: $::word",
         "$::sc setScanLocation: 0", true, [](benchmark::State &s) {
             NSScanner *scanner = global("sc");
             platformFloor(s, true, [&](int) {
                 NSString *word = nil;
                 [scanner setScanLocation:0];
                 [scanner scanUpToString:@" " intoString:&word];
                 benchmark::DoNotOptimize(word);
             });
         });
    pair("TclCallsTclMethod", "$x k", "empty");
}

// Objective-C calling -take: written in Tcl (body `return 1`), the receiver
// held by a Tcl variable and the argument held or not, against
// Tcl_EvalObjv of a proc with the same arguments and body.
void incomingRows() {
    for (bool held : {true, false}) {
        KelBenchRow row;
        row.name = held ? "ObjCCallsTclMethodArgumentHeld" : "ObjCCallsTclMethodArgumentNotHeld";
        row.caseRun = [held](std::string *) {
            id receiver = global("x");
            static id loose = [NSObject new]; // no Tcl value holds it
            id argument = held ? global("s") : loose;
            SEL sel = sel_registerName("take:");
            auto imp = (int (*)(id, SEL, id))(void *)objc_msg_lookup(receiver, sel);
            for (int k = 0; k < kLoop; k++)
                benchmark::DoNotOptimize(imp(receiver, sel, argument));
            return true;
        };
        row.baseRun = [](std::string *error) {
            static Tcl_Obj *words[4] = {};
            Tcl_Interp *i = interp();
            if (!words[0]) {
                const char *texts[4] = {"take_proc", "", "take:", ""};
                for (int w = 0; w < 4; w++)
                    Tcl_IncrRefCount(words[w] = Tcl_NewStringObj(texts[w], -1));
                Tcl_DecrRefCount(words[1]);
                Tcl_IncrRefCount(words[1] = Tcl_GetVar2Ex(i, "x", nullptr, TCL_GLOBAL_ONLY));
                Tcl_DecrRefCount(words[3]);
                Tcl_IncrRefCount(words[3] = Tcl_GetVar2Ex(i, "s", nullptr, TCL_GLOBAL_ONLY));
            }
            for (int k = 0; k < kLoop; k++)
                if (Tcl_EvalObjv(i, 4, words, 0) != TCL_OK) {
                    *error = Tcl_GetStringResult(i);
                    return false;
                }
            return true;
        };
        row.caseOps = row.baseOps = [] { return (double)kLoop; };
        KelBench_AddRow(std::move(row));
    }
}

// Passes over kSelectors distinct selectors against the same passes over
// one: methods a script class was given at run time, methods compiled into
// a class, and those of four subclasses of it.
void selectorRows() {
    KelBench_AddRow("DistinctSelectors",
                    part("apply {{} { global many sels; foreach sel $sels { $many $sel } }}"),
                    part("apply {{} { global many sels; foreach sel $sels { $many m0 } }}"),
                    part("apply {{} { global many sels; foreach sel $sels { } }}"), kSelectors);
    KelBench_AddRow(
        "DistinctSelectorsCompiled",
        part("apply {{} { global compiled csels; foreach sel $csels { $compiled $sel } }}"),
        part("apply {{} { global compiled csels; foreach sel $csels { $compiled m000 } }}"),
        part("apply {{} { global compiled csels; foreach sel $csels { } }}"), kSelectors);
    // Four classes with those 1,000 selectors each: more pairs than a
    // thread's method cache holds, so that most sends miss it.
    KelBench_AddRow(
        "DistinctSelectorsPastTheCache",
        part(
            "apply {{} { global subs csels; foreach o $subs { foreach sel $csels { $o $sel } } }}"),
        part(
            "apply {{} { global subs csels; foreach o $subs { foreach sel $csels { $o m000 } } }}"),
        part("apply {{} { global subs csels; foreach o $subs { foreach sel $csels { } } }}"),
        4 * kSelectors);
}

long countComparisons(Tcl_Interp *i, const char *script) {
    Tcl_SetVar2Ex(i, "ncmp", nullptr, Tcl_NewIntObj(0), TCL_GLOBAL_ONLY);
    Tcl_Eval(i, script);
    long n = 0;
    Tcl_GetLongFromObj(nullptr, Tcl_GetVar2Ex(i, "ncmp", nullptr, TCL_GLOBAL_ONLY), &n);
    return n;
}

NSInteger countingCompare(id a, id b, void *count) {
    ++*static_cast<long *>(count);
    return a < b ? NSOrderedAscending : a > b ? NSOrderedDescending : NSOrderedSame;
}

NSArray *shuffled() {
    return KelTcl_GetIdFromObj(Tcl_GetVar2Ex(interp(), "shuffled", nullptr, TCL_GLOBAL_ONLY),
                               nullptr);
}

// Objective-C sorting kSortItems Tcl objects by their Tcl compare method,
// against `lsort -command` of a proc with the same body; per comparison.
void sortRow() {
    KelBenchRow row;
    row.name = "SortThroughTclCompare";
    row.caseRun = [](std::string *error) {
        NSArray *items = shuffled();
        if (!items || items == ZNID_FAILED || [items count] != kSortItems) {
            *error = "no array to sort";
            return false;
        }
        NSMutableArray *work = [items mutableCopy];
        [work sortUsingSelector:@selector(compare:)];
        [work release];
        return true;
    };
    row.baseRun = part("lsort -command cmp $::items");
    row.caseOps = [] {
        long count = 0;
        NSMutableArray *copy = [shuffled() mutableCopy];
        [copy sortUsingFunction:countingCompare context:&count];
        [copy release];
        return (double)count;
    };
    row.baseOps = [] {
        return (double)countComparisons(interp(), "lsort -command count_cmp $::items");
    };
    KelBench_AddRow(std::move(row));
}

} // namespace

int main(int argc, char **argv) {
    return KelTclBench_TableMain(argc, argv, [] {
        sendRows();
        incomingRows();
        selectorRows();
        sortRow();
    });
}
