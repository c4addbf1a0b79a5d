// The sends a Perl user makes most, each a row (BenchRows.h) against the
// plain Perl method call with the same arguments, every loop inside a sub
// with its objects in lexicals and the empty loop subtracted: $s->length,
// $arr->objectAtIndex_(0), NSNumber->numberWithInt_($i),
// $d->objectForKey_("k"); and Objective-C sorting objects through a Perl
// compare method against Perl's sort calling the same sub (per
// comparison).  Then the memory of 100,000 live NSNumber values held in a
// Perl array against as many Perl integers.
#include "BenchRows.h"

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <XSUB.h>
#include <perl.h>

#include <KelPerl/KelPerl.h>
#include <objc/message.h>
#include <objc/runtime.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void boot_KelPerl(pTHX_ CV *cv);
extern "C" void boot_DynaLoader(pTHX_ CV *cv);

namespace {

constexpr int kLoop = 1000;

const char kSetUp[] = R"(
    use strict;
    use warnings;
    package Plain {
        sub new { bless {}, shift }
        sub length { 5 }
        sub objectAtIndex_ { $_[0] }
        sub objectForKey_ { $_[1] }
        sub numberWithInt_ { $_[1] }
    }
    package main;
    our $s = NSString->stringWithUTF8String_('hello');
    our $arr = KelPerl::obj([NSObject->new]);
    our $d = NSMutableDictionary->new;
    $d->setObject_forKey_('v', 'k');
    our $p = Plain->new;

    sub case_length { my ($n) = @_; my $s = $main::s; for (1 .. $n) { $s->length } }
    sub base_length { my ($n) = @_; my $p = $main::p; for (1 .. $n) { $p->length } }
    sub case_index { my ($n) = @_; my $a = $main::arr; for (1 .. $n) { $a->objectAtIndex_(0) } }
    sub base_index { my ($n) = @_; my $p = $main::p; for (1 .. $n) { $p->objectAtIndex_(0) } }
    sub case_number { my ($n) = @_; for my $i (1 .. $n) { NSNumber->numberWithInt_($i) } }
    sub base_number { my ($n) = @_; for my $i (1 .. $n) { Plain->numberWithInt_($i) } }
    sub case_key { my ($n) = @_; my $d = $main::d; for (1 .. $n) { $d->objectForKey_('k') } }
    sub base_key { my ($n) = @_; my $p = $main::p; for (1 .. $n) { $p->objectForKey_('k') } }
    sub empty { my ($n) = @_; my $s = $main::s; for (1 .. $n) { } }
    sub empty_numbered { my ($n) = @_; for my $i (1 .. $n) { } }

    # Objects ranked in a Perl hash by their address; the same sub compares
    # them for Objective-C's sort and for Perl's.
    our %rank;
    our $counted = 0;
    sub by_rank { $rank{${$_[0]}} <=> $rank{${$_[2]}} }
    sub by_rank_counted { $counted++; $rank{${$_[0]}} <=> $rank{${$_[2]}} }
    KelPerl::class('KPTableItem', 'NSObject');
    KelPerl::extend('KPTableItem', {
        '-(long)benchCompare:(id)other' => \&by_rank,
        '-(long)countedCompare:(id)other' => \&by_rank_counted,
    });
    srand(16);
    our @items = map { my $o = KPTableItem->new; $rank{$$o} = int(rand(1000000)); $o } 1 .. 10000;
    our $items = KelPerl::obj(\@items);
    sub case_sort { my $sorted = $main::items->sortedArrayUsingSelector_('benchCompare:'); 1 }
    sub base_sort { my @sorted = sort { by_rank($a, undef, $b) } @main::items; 1 }
    sub case_sort_count {
        $counted = 0; my $sorted = $main::items->sortedArrayUsingSelector_('countedCompare:');
        $counted
    }
    sub base_sort_count {
        $counted = 0; my @sorted = sort { by_rank_counted($a, undef, $b) } @main::items;
        $counted
    }
    1;
)";

PerlInterpreter *sPerl;

void xsInit(pTHX) {
    newXS("DynaLoader::boot_DynaLoader", boot_DynaLoader, __FILE__);
    newXS("KelPerl::bootstrap", boot_KelPerl, __FILE__);
}

// A lasting autorelease pool, made through the runtime (Perl's headers and
// GNUstep's do not mix).
void lastingPool() {
    Class cls = objc_getClass("NSAutoreleasePool");
    SEL sel = sel_registerName("new");
    auto make = reinterpret_cast<id (*)(id, SEL)>(objc_msg_lookup((id)cls, sel));
    make((id)cls, sel);
}

void start() {
    lastingPool();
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
    eval_pv(kSetUp, FALSE);
    if (SvTRUE(ERRSV)) {
        fprintf(stderr, "set-up: %s\n", SvPV_nolen(ERRSV));
        exit(1);
    }
}

// A call of the sub `name` with the integer `n`; its value when `value`.
bool callSub(const std::string &name, long n, std::string *error, double *value = nullptr) {
    dTHXa(sPerl);
    dSP;
    ENTER;
    SAVETMPS;
    PUSHMARK(SP);
    mXPUSHi(n);
    PUTBACK;
    int count = call_pv(name.c_str(), G_SCALAR | G_EVAL);
    SPAGAIN;
    bool ok = !SvTRUE(ERRSV);
    if (!ok && error)
        *error = SvPV_nolen(ERRSV);
    SV *result = count > 0 ? POPs : nullptr;
    if (value)
        *value = result ? SvNV(result) : 0;
    PUTBACK;
    FREETMPS;
    LEAVE;
    return ok;
}

KelBenchPart call(const char *name, long n = kLoop) {
    std::string sub(name);
    return [=](std::string *error) { return callSub(sub, n, error); };
}

double counted(const char *name) {
    double n = 0;
    std::string error;
    return callSub(name, 0, &error, &n) ? n : 0;
}

void addRows() {
    KelBench_AddRow("PerlLength", call("case_length"), call("base_length"), call("empty"), kLoop);
    KelBench_AddRow("PerlObjectAtIndex", call("case_index"), call("base_index"), call("empty"),
                    kLoop);
    KelBench_AddRow("PerlNumberWithInt", call("case_number"), call("base_number"),
                    call("empty_numbered"), kLoop);
    KelBench_AddRow("PerlObjectForKey", call("case_key"), call("base_key"), call("empty"), kLoop);
    KelBenchRow sort;
    sort.name = "PerlSortThroughPerlCompare";
    sort.caseRun = call("case_sort", 1);
    sort.baseRun = call("base_sort", 1);
    sort.caseOps = [] { return counted("case_sort_count"); };
    sort.baseOps = [] { return counted("base_sort_count"); };
    KelBench_AddRow(std::move(sort));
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

// 100,000 values made by `expression` (of $_) kept in an array until the
// process ends, so that no run reuses memory another freed:
// "bytes_per_value" is the growth of the C heap (which holds Perl's values
// too), "resident_bytes_per_value" the growth of the resident memory.
void keep(benchmark::State &state, const char *expression) {
    constexpr int kCount = 100000;
    static int runs = 0;
    dTHXa(sPerl);
    std::string text = "our @kept" + std::to_string(runs++) + " = map { " + expression +
                       " } 1 .. " + std::to_string(kCount) + "; 1";
    double bytes = 0, resident = 0;
    for (auto _ : state) {
        size_t before = mallinfo2().uordblks;
        double residentBefore = residentBytes();
        eval_pv(text.c_str(), FALSE);
        if (SvTRUE(ERRSV)) {
            state.SkipWithError(SvPV_nolen(ERRSV));
            break;
        }
        bytes = (double)(mallinfo2().uordblks - before);
        resident = residentBytes() - residentBefore;
    }
    state.counters["bytes_per_value"] = bytes / kCount;
    state.counters["resident_bytes_per_value"] = resident / kCount;
}

void PerlIntegersInArray(benchmark::State &state) { keep(state, "$_ + 1000000"); }
BENCHMARK(PerlIntegersInArray)->Iterations(1)->Unit(benchmark::kMillisecond);

void PerlNSNumbersInArray(benchmark::State &state) {
    keep(state, "NSNumber->numberWithInt_($_ + 1000000)");
}
BENCHMARK(PerlNSNumbersInArray)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    start();
    addRows();
    return KelBench_TableMain(argc, argv);
}
