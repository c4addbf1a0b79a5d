// Objective-C calling Perl-defined methods (through the method's closure
// and the core's dispatch) against C++ calling the same subs with call_sv.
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
#include <string>

// Measures what an Objective-C caller pays to reach a Perl sub, next to C++ calling that sub
// directly. Before the benchmarks run, start brings up one interpreter, evaluates a script that
// binds subs to methods, and unwraps the resulting objects into globals that the rows share. The
// Objective-C rows look up the method's implementation once and call the pointer in their loops,
// so selector lookup is not timed. The C++ rows build Perl's argument stack by hand in each
// iteration.
extern "C" void boot_KelPerl(pTHX_ CV *cv);
extern "C" void boot_DynaLoader(pTHX_ CV *cv);

namespace {

void xsInit(pTHX) {
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__);
    newXS("KelPerl::bootstrap", boot_KelPerl, __FILE__);
}

PerlInterpreter *sPerl;
id sObject;

// The subs return their argument unchanged, but find it at different places: those given to extend
// receive receiver, selector, argument and so return $_[2], while echo_ in the bound package
// receives only object and argument and returns $_[1].
const char kSetUp[] = R"(
    package main;
    sub twice { $_[2] }
    sub echo { $_[2] }
    KelPerl::extend('NSObject', {
        '-(int)benchInt:(int)n' => \&twice,
        '-(id)benchEcho:(id)o' => \&echo,
    });
    $main::object = NSObject->new;
    package KPBench;
    sub echo_ { $_[1] }
    package main;
    my $cls = KelPerl::plsubclass('KPBenchThing', 'NSObject', 'KPBench');
    $main::backed = KelPerl::msg_send(KelPerl::msg_send($cls, 'alloc'), 'init');
    $main::hash = KelPerl::msg_send($main::backed, '_perlObject');
    1;
)";
id sBacked;

void start() {
    PERL_SYS_INIT3(nullptr, nullptr, nullptr);
    sPerl = perl_alloc();
    // With PERL_NO_GET_CONTEXT the Perl macros take the interpreter from a local variable, which
    // this declares.
    perl_construct(sPerl);
    dTHXa(sPerl);
    // Defers END blocks to perl_destruct, so perl_run does not run them while the interpreter is
    // still needed.
    PL_exit_flags |= PERL_EXIT_DESTRUCT_END;
    std::string lib = "-I" KELPERL_BENCH_LIB;
    // The -e0 gives Perl an empty program; without it perl_parse would read a script from standard
    // input. The count of 4 passed below leaves out the closing null.
    const char *argv[] = {"perl", lib.c_str(), "-MKelPerl", "-e0", nullptr};
    if (perl_parse(sPerl, xsInit, 4, const_cast<char **>(argv), nullptr) != 0 ||
        perl_run(sPerl) != 0) {
        fprintf(stderr, "perl did not start\n");
        exit(1);
    }
    eval_pv(kSetUp, TRUE);
    int failed = 0;
    sObject = KelPerl_UnwrapId(get_sv("main::object", 0), nullptr, &failed);
    sBacked = KelPerl_UnwrapId(get_sv("main::backed", 0), nullptr, &failed);
    if (failed || !sObject || !sBacked) {
        fprintf(stderr, "no object\n");
        exit(1);
    }
}

// F must match the method's real signature, because the casts silence the compiler's check.
template <class F> F impOf(id receiver, const char *name) {
    IMP imp = objc_msg_lookup(receiver, sel_registerName(name));
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(imp));
}

void BM_ObjCCallsPerlIntMethod(benchmark::State &state) {
    SEL sel = sel_registerName("benchInt:");
    auto imp = impOf<int (*)(id, SEL, int)>(sObject, "benchInt:");
    // The result feeds the next argument: the first call passes 1 and returns 1, the second passes
    // 2.
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(n = imp(sObject, sel, n + 1));
}
BENCHMARK(BM_ObjCCallsPerlIntMethod);

// The same sub with the same arguments (receiver, selector, integer).
void BM_CallSvOfTheSameSub(benchmark::State &state) {
    dTHXa(sPerl);
    CV *sub = get_cv("main::twice", 0);
    SV *self = get_sv("main::object", 0);
    IV n = 0;
    for (auto _ : state) {
        dSP;
        // Paired with FREETMPS and LEAVE below, so the temporaries of each iteration are freed
        // instead of piling up over the run.
        ENTER;
        SAVETMPS;
        PUSHMARK(SP);
        EXTEND(SP, 3);
        PUSHs(self);
        mPUSHs(newSVpvs("benchInt:"));
        mPUSHi(n + 1);
        PUTBACK;
        call_sv(reinterpret_cast<SV *>(sub), G_SCALAR | G_EVAL);
        // The call may have moved Perl's stack, so the local stack pointer is reloaded before the
        // result is popped.
        SPAGAIN;
        n = POPi;
        PUTBACK;
        FREETMPS;
        LEAVE;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_CallSvOfTheSameSub);

// An object argument and an object result.
void BM_ObjCCallsPerlObjectMethod(benchmark::State &state) {
    SEL sel = sel_registerName("benchEcho:");
    auto imp = impOf<id (*)(id, SEL, id)>(sObject, "benchEcho:");
    id result = nil;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = imp(sObject, sel, sObject));
}
BENCHMARK(BM_ObjCCallsPerlObjectMethod);

// A method of a class bound to a Perl package (its sub found by name at
// each call), an object argument and result, against Perl calling the sub.
void BM_ObjCCallsPerlBackedMethod(benchmark::State &state) {
    SEL sel = sel_registerName("echo:");
    auto imp = impOf<id (*)(id, SEL, id)>(sBacked, "echo:");
    id result = nil;
    for (auto _ : state)
        benchmark::DoNotOptimize(result = imp(sBacked, sel, sObject));
}
BENCHMARK(BM_ObjCCallsPerlBackedMethod);

void BM_CallMethodOfTheBackedSub(benchmark::State &state) {
    dTHXa(sPerl);
    SV *hash = get_sv("main::hash", 0);
    SV *object = get_sv("main::object", 0);
    for (auto _ : state) {
        dSP;
        ENTER;
        SAVETMPS;
        PUSHMARK(SP);
        EXTEND(SP, 2);
        PUSHs(hash);
        PUSHs(object);
        PUTBACK;
        // Finds echo_ by name through the package of the first argument, so this baseline pays for
        // a method lookup too.
        call_method("echo_", G_SCALAR | G_EVAL);
        SPAGAIN;
        benchmark::DoNotOptimize(POPs);
        PUTBACK;
        FREETMPS;
        LEAVE;
    }
}
BENCHMARK(BM_CallMethodOfTheBackedSub);

} // namespace

// The benchmarks registered themselves before main, but their bodies use the interpreter and
// objects that start sets up, so it has to come first.
int main(int argc, char **argv) {
    start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
