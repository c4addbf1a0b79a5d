// A bounded fuzz loop over the engine: random patterns of any bytes under
// random syntax bits, compiled, their fastmap built, searched forwards
// and backwards over random texts cut into two pieces.  It must finish,
// and every result must lie inside the text.
#include <gtest/gtest.h>

#include "RegexTestSupport.h"

#include <random>
#include <string>

namespace {

// Gives 0 to maxLength bytes, about three in four taken from favoured and the rest of any value,
// NUL included. favoured must not be empty, as its size is the divisor.
std::string randomBytes(std::mt19937 &rng, int maxLength, const std::string &favoured) {
    std::string s;
    for (int n = (int)(rng() % (unsigned)(maxLength + 1)); n > 0; n--) {
        unsigned r = rng();
        s += (r & 3) ? favoured[(r >> 2) % favoured.size()] : (char)(r >> 8);
    }
    return s;
}

// from and to bound where a match may start, mstop where it and its groups may end. Registers are
// read only after a match, so the caller may pass them uninitialised.
void checkResult(int at, const znre_registers &regs, int from, int to, int mstop) {
    ASSERT_GE(at, -2);
    if (at < 0)
        return;
    ASSERT_GE(at, from);
    ASSERT_LE(at, to);
    EXPECT_EQ(regs.start[0], at);
    EXPECT_LE(regs.end[0], mstop);
    for (int r = 1; r < ZNRE_NREGS; r++) {
        // A group that took no part must have both ends unset, not just its start.
        if (regs.start[r] < 0) {
            EXPECT_EQ(regs.end[r], -1);
            continue;
        }
        EXPECT_LE(regs.start[r], regs.end[r]) << "register " << r;
        EXPECT_LE(regs.end[r], mstop) << "register " << r;
    }
}

TEST(RegexFuzz, RandomPatternsAndTextsFinish) {
    std::mt19937 rng(777u);
    const std::string metas = "ab.*+?^$[]-\\()|\n`'<>wWbB019xvn";
    const std::string letters = "ab\n_ -]";
    int compiled = 0;
    for (int i = 0; i < 20000; i++) {
        std::string pattern = randomBytes(rng, 14, metas);
        int syntax = (rng() % 4 == 0) ? (int)(rng() & 0xff) : 0;
        bool withFastmap = rng() & 1;
        Compiled c(pattern, syntax, withFastmap);
        if (!c.ok())
            continue;
        compiled++;
        re_pattern_buffer *b = c.get();
        znre_compile_fastmap(b);
        for (int j = 0; j < 3; j++) {
            std::string t = randomBytes(rng, 16, letters);
            int n = (int)t.size();
            // Runs from 0 to n, so either piece may be empty.
            int split = n ? (int)(rng() % (unsigned)(n + 1)) : 0;
            int mstop = (int)(rng() % (unsigned)(n + 1));
            // from never exceeds mstop. With n = 10, mstop = 6 and from = 4, the forward range of
            // 6 reaches 10, yet a match must start within 4 to 6; the backward range of -4 allows
            // 0 to 4.
            int from = mstop ? (int)(rng() % (unsigned)(mstop + 1)) : 0;
            SCOPED_TRACE("pattern of " + std::to_string(pattern.size()) + " bytes, iteration " +
                         std::to_string(i));
            znre_registers regs;
            int at = znre_search_pattern_2(b, t.data(), split, t.data() + split, n - split, from,
                                           n - from, &regs, mstop);
            checkResult(at, regs, from, mstop, mstop);
            at = znre_search_pattern_2(b, t.data(), split, t.data() + split, n - split, from, -from,
                                       &regs, mstop);
            checkResult(at, regs, 0, from, mstop);
            int length = znre_match_pattern_2(b, t.data(), split, t.data() + split, n - split, from,
                                              &regs, mstop);
            ASSERT_GE(length, -2);
            ASSERT_LE(from + length, mstop);
        }
    }
    // Rejected patterns skip the searches, so this floor keeps the test from passing with hardly
    // any searched.
    EXPECT_GT(compiled, 5000);
}

} // namespace
