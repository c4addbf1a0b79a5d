// The engine against itself over generated patterns and texts: the search
// with the fastmap finds what the search without it finds, both find what
// matching at every position finds, and every split of the text into two
// pieces gives the one-piece result.
#include <gtest/gtest.h>

#include "RegexTestSupport.h"

#include <random>
#include <string>
#include <vector>

namespace {

// Generates small random patterns and texts from a fixed seed, then checks that different ways of
// running the engine agree on them. PatternMaker builds each pattern by mutual recursion:
// alternatives made of sequences, sequences made of items, and items that may open a group holding
// alternatives again. The test takes matching at each position in turn as the reference and
// compares forward, backward, fastmap and split searches with it.
class PatternMaker {
  public:
    explicit PatternMaker(unsigned seed) : rng_(seed) {}

    std::string pattern() {
        groups_ = 0;
        return alternatives(0);
    }
    // Gives 0 to 8 characters, so empty texts occur too. pick(4) leaves out the alphabet's
    // terminating NUL, and the newline gives the line anchors something to match at.
    std::string text() {
        static const char alphabet[] = "ab_\n";
        std::string t;
        for (int n = pick(9); n > 0; n--)
            t += alphabet[pick(4)];
        return t;
    }

  private:
    std::mt19937 rng_;
    int groups_ = 0;

    // Gives 0 to n-1; n must be positive. The sequence of mt19937 is fixed by the C++ standard, so
    // the plain remainder yields the same numbers with every library, which the standard
    // distributions do not promise.
    int pick(int n) { return (int)(rng_() % (unsigned)n); }

    std::string alternatives(int depth) {
        std::string s = sequence(depth);
        if (pick(4) == 0)
            s += "\\|" + sequence(depth);
        return s;
    }
    std::string sequence(int depth) {
        std::string s;
        if (pick(8) == 0)
            s += "^";
        for (int n = 1 + pick(3); n > 0; n--)
            s += item(depth);
        if (pick(8) == 0)
            s += "$";
        return s;
    }
    // Depth limits groups to two levels, which ends the recursion. A kind that is not allowed,
    // such as a group at depth 2 or a back-reference before the first group, falls through to a
    // plain atom.
    std::string item(int depth) {
        static const char *const atoms[] = {"a",    "b",    "a",   "b",   ".",
                                            "[ab]", "[^a]", "\\w", "\\W", "_"};
        static const char *const zeroWidth[] = {"\\b", "\\B", "\\<", "\\>", "\\`", "\\'"};
        std::string s;
        int kind = pick(20);
        if (kind < 3 && depth < 2) {
            // Counted before the body is built, so a back-reference inside the group may name the
            // group that is still open.
            groups_++;
            s = "\\(" + alternatives(depth + 1) + "\\)";
        } else if (kind == 3 && groups_ > 0) {
            // A back-reference is a single digit, hence the cap at 9.
            s = "\\" + std::to_string(1 + pick(groups_ < 9 ? groups_ : 9));
        } else if (kind == 4) {
            s = zeroWidth[pick(sizeof zeroWidth / sizeof zeroWidth[0])];
        } else {
            s = atoms[pick(sizeof atoms / sizeof atoms[0])];
        }
        static const char *const postfix[] = {"*", "+", "?"};
        if (pick(3) == 0)
            s += postfix[pick(3)];
        return s;
    }
};

// Positions and registers are compared as text, so a mismatch shows both in full. When nothing
// matched, the registers stay unset and only the position counts.
struct Result {
    int position;
    znre_registers regs;
    std::string text() const { return describe(position, regs); }
};

// Passes one text as two adjacent pieces cut at `split`; 0 or n leaves one piece empty. The final
// n lets a match run to the end of both.
Result search2(re_pattern_buffer *b, const std::string &t, int split, int from, int range) {
    Result r;
    int n = (int)t.size();
    r.position = znre_search_pattern_2(b, t.data(), split, t.data() + split, n - split, from, range,
                                       &r.regs, n);
    return r;
}

TEST(RegexDifferential, FastmapPiecesAndEveryPositionAgree) {
    PatternMaker maker(20240601u);
    int checked = 0, matched = 0;
    for (int i = 0; i < 400; i++) {
        std::string pattern = maker.pattern();
        // Three separate compilations: `each` is only ever matched, so no search can influence the
        // reference result.
        Compiled plain(pattern), mapped(pattern, 0, true), each(pattern);
        ASSERT_TRUE(plain.ok()) << pattern << ": " << plain.error();
        for (int j = 0; j < 6; j++) {
            std::string t = maker.text();
            int n = (int)t.size();
            SCOPED_TRACE("pattern " + pattern + " text \"" + t + "\"");
            Result forward = search2(plain.get(), t, n, 0, n);
            // -2 means that the engine gave up, which would leave nothing to compare.
            ASSERT_NE(forward.position, -2);
            EXPECT_EQ(search2(mapped.get(), t, n, 0, n).text(), forward.text());

            // The first and the last position at which a match exists.
            int first = -1, last = -1;
            Result atFirst;
            atFirst.position = -1;
            for (int p = 0; p <= n; p++) {
                znre_registers regs;
                int length = znre_match_pattern(each.get(), t.data(), n, p, &regs);
                if (length < 0)
                    continue;
                if (first < 0) {
                    first = p;
                    atFirst.position = p;
                    atFirst.regs = regs;
                }
                last = p;
            }
            EXPECT_EQ(forward.text(), atFirst.text());
            matched += first >= 0;
            // Searching from n by -n tries the positions downwards, so it must stop at the last
            // one that matches.
            EXPECT_EQ(search2(plain.get(), t, n, n, -n).position, last);
            EXPECT_EQ(search2(mapped.get(), t, n, n, -n).position, last);

            for (int split = 0; split <= n; split++) {
                SCOPED_TRACE("split " + std::to_string(split));
                EXPECT_EQ(search2(plain.get(), t, split, 0, n).text(), forward.text());
                EXPECT_EQ(search2(mapped.get(), t, split, 0, n).text(), forward.text());
            }
            checked++;
        }
    }
    EXPECT_EQ(checked, 2400);
    // Two searches that both find nothing agree trivially; a third of the 2400 texts must really
    // match for the comparison to mean something.
    EXPECT_GT(matched, 800);
}

} // namespace
