// Fuzz target of the regular-expression engine.  Input: one byte of syntax
// bits, one byte of options (bit 0 a fastmap, bit 1 case folding), one byte
// of pattern length, the pattern, then the text.  The pattern is compiled,
// its fastmap built, and it is searched forwards and backwards and matched
// over the text (up to 1024 bytes) cut into two pieces; any result outside
// the text aborts.  Each search may fail a bounded number of steps.
#include <KelCore/ZNRegex.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

namespace {

void require(bool condition) {
    if (!condition)
        abort();
}

void checkRegisters(const znre_registers &regs, int at, int mstop) {
    require(regs.start[0] == at && regs.end[0] >= at && regs.end[0] <= mstop);
    for (int r = 1; r < ZNRE_NREGS; r++)
        require(regs.start[r] < 0 ? regs.end[r] == -1
                                  : regs.start[r] <= regs.end[r] && regs.end[r] <= mstop);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 3)
        return 0;
    int syntax = data[0];
    int options = data[1];
    size_t patternLength = data[2];
    data += 3;
    size -= 3;
    if (patternLength > size)
        patternLength = size;
    const char *pattern = (const char *)data;
    const char *text = pattern + patternLength;
    int n = (int)(size - patternLength);
    if (n > 1024)
        n = 1024;

    static unsigned char fold[256];
    for (int c = 0; c < 256; c++)
        fold[c] = (unsigned char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    char fastmap[256];
    re_pattern_buffer b;
    memset(&b, 0, sizeof b);
    if (options & 1)
        b.fastmap = fastmap;
    if (options & 2)
        b.translate = fold;
    // Nested loops over a text try exponentially many ways through it: a
    // budget of its own, and the engine's 64 more per position tried, keep
    // an input (three searches of at most 1025 positions) to a fraction of
    // a second under the sanitizers, where the default took seconds.
    long budget = 16L * ((long)patternLength + 1) * ((long)n + 1);
    znre_set_failure_budget(budget < 16384 ? budget : 16384);
    int previous = znre_set_syntax(syntax);
    const char *error = znre_compile_pattern(pattern, (int)patternLength, &b);
    znre_set_syntax(previous);
    if (!error) {
        znre_compile_fastmap(&b);
        int split = n ? data[patternLength % size] % (n + 1) : 0;
        int mstop = n ? (n - (options >> 4)) : 0;
        if (mstop < 0)
            mstop = n;
        znre_registers regs;
        int at =
            znre_search_pattern_2(&b, text, split, text + split, n - split, 0, n, &regs, mstop);
        require(at >= -2 && at <= mstop);
        if (at >= 0)
            checkRegisters(regs, at, mstop);
        at = znre_search_pattern_2(&b, text, split, text + split, n - split, mstop, -mstop, &regs,
                                   mstop);
        require(at >= -2 && at <= mstop);
        if (at >= 0)
            checkRegisters(regs, at, mstop);
        int length =
            znre_match_pattern_2(&b, text, split, text + split, n - split, 0, &regs, mstop);
        require(length >= -2 && length <= mstop);
        if (length >= 0)
            checkRegisters(regs, 0, mstop);
    }
    free(b.buffer);
    return 0;
}
