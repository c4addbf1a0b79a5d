// The core's regular-expression engine against the C library's
// regcomp/regexec (REG_NEWLINE, so that . ^ $ mean what they mean to the
// engine), on the same patterns over the same 64 KB text: the first match,
// and all matches stepped one past an empty match.
#include <benchmark/benchmark.h>

#include <KelCore/ZNRegex.h>

#include "GlibcRegex.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Lines of words from a fixed list, chosen by a fixed generator.
const std::string &text() {
    // Built once, on the first call. first and all call text() before their timing loops, so
    // building it is never part of a measurement.
    static const std::string t = [] {
        static const char *const words[] = {
            "the",      "stone", "banana", "cat", "dogs",  "sing",  "ring",   "over",
            "lazy",     "quick", "brown",  "fox", "jumps", "river", "apple",  "tree",
            "sleeping", "birds", "2024",   "42",  "moon",  "book",  "letter", "winding",
            "road",     "ban",   "sees",   "a",   "at",    "zone"};
        const size_t count = sizeof words / sizeof words[0];
        std::string s;
        unsigned state = 12345u;
        int onLine = 0;
        while (s.size() < 64 * 1024 - 16) {
            // Unsigned arithmetic wraps, so the sequence is the same on each run. The word is
            // taken from the bits above the low 16 because the low bits of such a generator repeat
            // after short periods.
            state = state * 1103515245u + 12345u;
            s += words[(state >> 16) % count];
            if (++onLine == 9) {
                s += '\n';
                onLine = 0;
            } else {
                s += ' ';
            }
        }
        // The loop stops at 65520 to 65528 bytes, since the longest word and its separator add 9,
        // so this pads the text with 8 to 16 NUL bytes. Both searches are given a length and do
        // not depend on a terminator.
        s.resize(64 * 1024);
        return s;
    }();
    return t;
}

struct Pattern {
    const char *name;
    const char *engine; // syntax 0
    const char *glibc;  // basic regular expression
};

// The benchmarks keep pointers to these rows, so the table must outlive their run. No word
// contains '#', so missing_literal has to reject the whole text.
const Pattern patterns[] = {
    {"missing_literal", "stone#", "stone#"},
    {"literal", "winding", "winding"},
    {"set_star", "[a-z]*ing", "[a-z]*ing"},
    {"anchored", "^the", "^the"},
    {"dot", "s.o.e", "s.o.e"},
    {"alternation", "\\(cat\\|dogs\\|birds\\) ", "\\(cat\\|dogs\\|birds\\) "},
    {"starred_group", "b\\(an\\)*a", "b\\(an\\)*a"},
    {"a_dot_star_z", "a.*z", "a.*z"},
    {"backreference", "\\([a-z]\\)\\1", "\\([a-z]\\)\\1"},
};

class Engine {
  public:
    explicit Engine(const char *pattern) {
        memset(&b_, 0, sizeof b_);
        // b_ points into this same object, so an Engine has to stay where it was constructed;
        // first and all pass it by reference only.
        b_.fastmap = fastmap_;
        if (const char *error = znre_compile_pattern(pattern, (int)strlen(pattern), &b_)) {
            fprintf(stderr, "%s: %s\n", pattern, error);
            abort();
        }
    }
    ~Engine() { free(b_.buffer); }
    // The first match at or after `from`.
    bool search(const std::string &t, int from, int *start, int *end) {
        int n = (int)t.size();
        // The range n - from is positive or zero, which makes this a forward search with start
        // positions up to the end of the text. Any negative result counts as no match.
        int at = znre_search_pattern(&b_, t.data(), n, from, n - from, &regs_);
        if (at < 0)
            return false;
        *start = regs_.start[0];
        *end = regs_.end[0];
        return true;
    }

  private:
    re_pattern_buffer b_;
    char fastmap_[256];
    znre_registers regs_;
};

class Glibc {
  public:
    explicit Glibc(const char *pattern) {
        std::string error;
        p_ = glibcCompile(pattern, &error);
        if (!p_) {
            fprintf(stderr, "%s: %s\n", pattern, error.c_str());
            abort();
        }
    }
    ~Glibc() { glibcFree(p_); }
    bool search(const std::string &t, int from, int *start, int *end) {
        // Offsets come back relative to the start of t, not to from, as with Engine; countAll
        // relies on this.
        return glibcSearch(p_, t.data(), (int)t.size(), from, start, end);
    }

  private:
    GlibcPattern *p_;
};

template <class E> int countAll(E &e, const std::string &t) {
    int count = 0, from = 0, start, end;
    int n = (int)t.size();
    while (from <= n && e.search(t, from, &start, &end)) {
        count++;
        // A match at 10..17 continues at 17, an empty one at 5..5 at 6. An empty match at n gives
        // n + 1, which ends the loop.
        from = end > start ? end : start + 1;
    }
    return count;
}

template <class E> void first(benchmark::State &state, const Pattern *p) {
    // Compiled outside the loop, so only searching is timed.
    E e(std::is_same<E, Engine>::value ? p->engine : p->glibc);
    const std::string &t = text();
    int start = -1, end = -1;
    for (auto _ : state) {
        bool found = e.search(t, 0, &start, &end);
        benchmark::DoNotOptimize(found);
    }
    // Stays -1 when nothing matched, because search writes the offsets only on success. Equal
    // values for engine and glibc show that both found the same place.
    state.counters["start"] = start;
}

template <class E> void all(benchmark::State &state, const Pattern *p) {
    E e(std::is_same<E, Engine>::value ? p->engine : p->glibc);
    const std::string &t = text();
    int count = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(count = countAll(e, t));
    state.counters["matches"] = count;
}

} // namespace

int main(int argc, char **argv) {
    // By reference, because &p must point into the table: the benchmarks run only after this loop
    // has ended.
    for (const Pattern &p : patterns) {
        std::string name = p.name;
        benchmark::RegisterBenchmark(("first/engine/" + name).c_str(), first<Engine>, &p);
        benchmark::RegisterBenchmark(("first/glibc/" + name).c_str(), first<Glibc>, &p);
        benchmark::RegisterBenchmark(("all/engine/" + name).c_str(), all<Engine>, &p);
        benchmark::RegisterBenchmark(("all/glibc/" + name).c_str(), all<Glibc>, &p);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
