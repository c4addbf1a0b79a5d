// Rows of a benchmark table: a case timed beside its baseline in the same
// run, each side's empty loop subtracted, per operation.  Each row reports
// `case_ns`, `base_ns` and their `ratio`.
//
// Under callgrind (valgrind --tool=callgrind prog) the program times
// nothing: it runs each row's parts once to warm them, then once more
// between client requests that dump the instructions of that part alone
// ("<row> case", "<row> base", "<row> case-empty", "<row> base-empty"), and
// prints each row's operation counts ("rows: <row> <case ops> <base ops>").
// scripts/bench-table reads both.  --benchmark_filter=<regex> picks rows in
// either mode.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define RUNNING_ON_VALGRIND 0
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name) ((void)(name))
#endif

// One loop of a row, run once; false with *error set when it failed.
using KelBenchPart = std::function<bool(std::string *error)>;

struct KelBenchRow {
    std::string name;
    KelBenchPart caseRun, baseRun;
    // The same loops with nothing in them; null where nothing is subtracted.
    KelBenchPart caseEmpty, baseEmpty;
    // The operations one run of each side makes, asked once the parts have
    // run once (a sort's comparisons are counted then).
    std::function<double()> caseOps, baseOps;
    // A row whose figure is a rate (threads): `ratio` is base_ns / case_ns,
    // and callgrind, which runs one thread at a time, does not measure it.
    bool throughput = false;
    // Further counters, once the row has been timed.
    std::function<void(benchmark::State &)> extra;
};

inline std::vector<KelBenchRow> &KelBench_Rows() {
    static std::vector<KelBenchRow> rows;
    return rows;
}

// Keeps a row for the table; call before KelBench_TableMain.
inline void KelBench_AddRow(KelBenchRow row) { KelBench_Rows().push_back(std::move(row)); }

// A row of `passes` operations a side.
inline void KelBench_AddRow(const std::string &name, KelBenchPart caseRun, KelBenchPart baseRun,
                            KelBenchPart empty, double passes) {
    KelBenchRow row;
    row.name = name;
    row.caseRun = std::move(caseRun);
    row.baseRun = std::move(baseRun);
    row.caseEmpty = empty;
    row.baseEmpty = std::move(empty);
    row.caseOps = row.baseOps = [passes] { return passes; };
    KelBench_AddRow(std::move(row));
}

inline double KelBench_Seconds(const KelBenchPart &part, std::string *error, bool *ok) {
    if (!part)
        return 0;
    auto start = std::chrono::steady_clock::now();
    if (!part(error)) {
        *ok = false;
        return 0;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void KelBench_TimeRow(benchmark::State &state, const KelBenchRow &row) {
    const KelBenchPart *parts[4] = {&row.caseRun, &row.baseRun, &row.caseEmpty, &row.baseEmpty};
    std::string error;
    bool ok = true;
    for (const KelBenchPart *part : parts)
        KelBench_Seconds(*part, &error, &ok);
    double caseOps = ok ? row.caseOps() : 0, baseOps = ok ? row.baseOps() : 0;
    if (!ok || caseOps <= 0 || baseOps <= 0) {
        state.SkipWithError(ok ? "no operations counted" : error.c_str());
        return;
    }
    double total[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        double sum = 0;
        for (int k = 0; k < 4 && ok; k++) {
            double s = KelBench_Seconds(*parts[k], &error, &ok);
            total[k] += s;
            sum += s;
        }
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(sum);
    }
    double n = (double)state.iterations();
    double caseNs = (total[0] - total[2]) / n / caseOps * 1e9;
    double baseNs = (total[1] - total[3]) / n / baseOps * 1e9;
    state.counters["case_ns"] = caseNs;
    state.counters["base_ns"] = baseNs;
    double ratio =
        row.throughput ? (caseNs > 0 ? baseNs / caseNs : 0) : (baseNs > 0 ? caseNs / baseNs : 0);
    state.counters["ratio"] = ratio;
    if (row.extra)
        row.extra(state);
}

inline bool KelBench_Picked(const KelBenchRow &row, const std::string &filter) {
    return filter.empty() || std::regex_search(row.name, std::regex(filter));
}

// The instruction counts of every row picked, as described at the top.
inline int KelBench_CountRows(const std::string &filter) {
    static const char *const names[4] = {"case", "base", "case-empty", "base-empty"};
    int failures = 0;
    for (const KelBenchRow &row : KelBench_Rows()) {
        if (row.throughput || !KelBench_Picked(row, filter))
            continue;
        const KelBenchPart *parts[4] = {&row.caseRun, &row.baseRun, &row.caseEmpty, &row.baseEmpty};
        std::string error;
        bool ok = true;
        for (const KelBenchPart *part : parts)
            KelBench_Seconds(*part, &error, &ok);
        for (int k = 0; k < 4 && ok; k++) {
            if (!*parts[k])
                continue;
            std::string label = row.name + " " + names[k];
            CALLGRIND_ZERO_STATS;
            ok = (*parts[k])(&error);
            CALLGRIND_DUMP_STATS_AT(label.c_str());
        }
        if (!ok) {
            fprintf(stderr, "%s: %s\n", row.name.c_str(), error.c_str());
            failures++;
            continue;
        }
        printf("rows: %s %.17g %.17g\n", row.name.c_str(), row.caseOps(), row.baseOps());
    }
    fflush(stdout);
    return failures ? 1 : 0;
}

// Registers the rows with Google Benchmark and runs them (with the other
// benchmarks of the program), or counts their instructions under callgrind.
inline int KelBench_TableMain(int argc, char **argv) {
    if (RUNNING_ON_VALGRIND) {
        std::string filter;
        for (int k = 1; k < argc; k++)
            if (strncmp(argv[k], "--benchmark_filter=", 19) == 0)
                filter = argv[k] + 19;
        return KelBench_CountRows(filter);
    }
    for (const KelBenchRow &row : KelBench_Rows())
        benchmark::RegisterBenchmark(row.name.c_str(), [&row](benchmark::State &state) {
            KelBench_TimeRow(state, row);
        })->UseManualTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
