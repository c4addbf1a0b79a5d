// Objective-C sending to a Perl object (a blessed hash seen as a
// ZNPerlObject): a forwarded message and a direct invokeMethod:, against
// C++ calling the same method with call_method.
#include <benchmark/benchmark.h>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelPerl/KelPerl.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Measures calls from Objective-C into a blessed Perl hash, both as an ordinary message and
// through an explicit invocation by name, with a direct Perl method call for comparison. The start
// function creates the interpreter and the hash, converts the hash to an Objective-C object and
// keeps it in a global for the whole run. The Objective-C rows also carry a Pools object, whose
// tick opens each iteration and replaces the autorelease pool from time to time, so pool upkeep is
// part of their timing.
extern "C" void boot_KelPerl(pTHX_ CV *cv);
extern "C" void boot_DynaLoader(pTHX_ CV *cv);

namespace {

void xsInit(pTHX) {
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__);
    newXS("KelPerl::bootstrap", boot_KelPerl, __FILE__);
}

PerlInterpreter *sPerl;
id sPerlObject; // the ZNPerlObject of $main::po, retained
id sArgument;   // an NSObject

// The sub gets the hash as $_[0] and the argument as $_[1], so it hands the argument straight
// back.
const char kSetUp[] = R"(
    package BenchPO;
    sub echo_ { $_[1] }
    package main;
    $main::po = bless { v => 1 }, 'BenchPO';
    $main::arg = NSObject->new;
    1;
)";

template <class F> F impOf(id receiver, const char *name) {
    IMP imp = objc_msg_lookup(receiver, sel_registerName(name));
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(imp));
}

// Looks the method up on every send, so the timed calls use a stored pointer instead. The result
// means something only for methods that return an object; the release calls ignore it.
id send0(id receiver, const char *name) {
    return impOf<id (*)(id, SEL)>(receiver, name)(receiver, sel_registerName(name));
}

void start() {
    PERL_SYS_INIT3(nullptr, nullptr, nullptr);
    sPerl = perl_alloc();
    perl_construct(sPerl);
    dTHXa(sPerl);
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    std::string lib = "-I" KELPERL_BENCH_LIB;
    const char *argv[] = {"perl", lib.c_str(), "-MKelPerl", "-e0", nullptr};
    if (perl_parse(sPerl, xsInit, 4, const_cast<char **>(argv), nullptr) != 0 ||
        perl_run(sPerl) != 0) {
        fprintf(stderr, "perl did not start\n");
        exit(1);
    }
    eval_pv(kSetUp, TRUE);
    int failed = 0;
    sArgument = KelPerl_UnwrapId(get_sv("main::arg", 0), nullptr, &failed);
    // The argument above is an Objective-C object that only needs unwrapping, while this hash has
    // to be converted into one. The class check below makes sure the rows measure a ZNPerlObject
    // and not some other conversion.
    sPerlObject = KelPerl_SVToId(get_sv("main::po", 0), nullptr, &failed);
    if (failed || !sArgument || !sPerlObject ||
        strcmp(class_getName(object_getClass(sPerlObject)), "ZNPerlObject") != 0) {
        fprintf(stderr, "no Perl object\n");
        exit(1);
    }
    send0(sPerlObject, "retain");
}

// Pools as any Objective-C caller has them, drained every 256 calls.
struct Pools {
    id pool = nullptr;
    int calls = 0;
    Class poolClass = objc_getClass("NSAutoreleasePool");
    void tick() {
        // The first tick finds no pool and creates one without counting. The next 255 ticks return
        // here, and the one after brings calls to 256 and swaps the pool, so each pool serves 256
        // ticks.
        if (pool && ++calls < 256)
            return;
        if (pool)
            send0(pool, "release");
        pool = send0(send0(reinterpret_cast<id>(poolClass), "alloc"), "init");
        calls = 0;
    }
    ~Pools() {
        if (pool)
            send0(pool, "release");
    }
};

// [perlObject echo:object]: forwarded to the sub echo_, object argument and result.
void BM_ObjCSendsToPerlObject(benchmark::State &state) {
    Pools pools;
    SEL sel = sel_registerName("echo:");
    auto imp = impOf<id (*)(id, SEL, id)>(sPerlObject, "echo:");
    for (auto _ : state) {
        pools.tick();
        benchmark::DoNotOptimize(imp(sPerlObject, sel, sArgument));
    }
}
BENCHMARK(BM_ObjCSendsToPerlObject);

// [perlObject invokeMethod:"echo_" withArgs:@[object] listContext:NO].
void BM_ObjCInvokesPerlObjectMethod(benchmark::State &state) {
    Pools pools;
    // Opens a pool before the loop, because arrayWithObject: returns an autoreleased array.
    pools.tick();
    id arrayClass = reinterpret_cast<id>(objc_getClass("NSArray"));
    id args = impOf<id (*)(id, SEL, id)>(arrayClass, "arrayWithObject:")(
        arrayClass, sel_registerName("arrayWithObject:"), sArgument);
    // The pool that holds the array is replaced at the 256th iteration, so the array needs a
    // reference of its own to last through the loop.
    send0(args, "retain");
    SEL sel = sel_registerName("invokeMethod:withArgs:listContext:");
    auto imp = impOf<id (*)(id, SEL, const char *, id, signed char)>(
        sPerlObject, "invokeMethod:withArgs:listContext:");
    for (auto _ : state) {
        pools.tick();
        benchmark::DoNotOptimize(imp(sPerlObject, sel, "echo_", args, 0));
    }
    send0(args, "release");
}
BENCHMARK(BM_ObjCInvokesPerlObjectMethod);

// The same method with the same arguments, called from C++ (the baseline).
void BM_CallMethodOfTheSameSub(benchmark::State &state) {
    dTHXa(sPerl);
    // Both values stay owned by their package variables, so they are fetched once and pushed
    // without making temporaries.
    SV *self = get_sv("main::po", 0);
    SV *arg = get_sv("main::arg", 0);
    for (auto _ : state) {
        dSP;
        ENTER;
        SAVETMPS;
        PUSHMARK(SP);
        EXTEND(SP, 2);
        PUSHs(self);
        PUSHs(arg);
        PUTBACK;
        call_method("echo_", G_SCALAR | G_EVAL);
        SPAGAIN;
        SV *result = POPs;
        PUTBACK;
        // The result may be a temporary that FREETMPS frees, so it is used before that.
        benchmark::DoNotOptimize(result);
        FREETMPS;
        LEAVE;
    }
}
BENCHMARK(BM_CallMethodOfTheSameSub);

} // namespace

int main(int argc, char **argv) {
    start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
