// The regular-expression engine: the dialect and its syntax bits, errors,
// the fastmap, the two-piece text, backward searches, the failure stack
// and the one-pattern interface.
#include <gtest/gtest.h>

#include "RegexTestSupport.h"

#include <ctype.h>
#include <stdlib.h>
#include <string>

namespace {

// Compares the engine's results, mostly written as text, with tables of expected ones. "2+3" is a
// match at 2 that is 3 long, "\1=2-4" adds the start and end of a group, and "-1" is no match; the
// calls themselves also answer -2 when the engine gives up. Syntax bits, failure budget and the
// one-pattern program belong to the process. Tests that change the first two therefore put them
// back, and the one-pattern test runs in a child process.
struct Case {
    const char *pattern;
    std::string text;
    const char *expected; // see describe()
};

// Runs each row without and with the fastmap against the same expected text, since the fastmap may
// only skip positions that cannot match.
void runTable(const Case *cases, size_t count, int syntax) {
    for (size_t i = 0; i < count; i++) {
        const Case &c = cases[i];
        SCOPED_TRACE(std::string("pattern ") + c.pattern + " text \"" + c.text + "\"");
        EXPECT_EQ(find(c.pattern, c.text, syntax), c.expected);
        EXPECT_EQ(find(c.pattern, c.text, syntax, true), c.expected) << "with the fastmap";
    }
}

// Without syntax bits, groups and alternation need a backslash while * + ? do not. In "\(ab\)*c"
// on "ababc" the loop runs twice and register 1 keeps the last round, 2-4. A group that took no
// part, as in "\(a\)\|b" on "b", is left out of the text. Unlike in ZNString_Match, the reversed
// range "[c-a]" is empty.
TEST(RegexDialect, OperatorsAtSyntaxZero) {
    static const Case cases[] = {
        {"abc", "xxabcxx", "2+3"},
        {"a.c", "a\nc abc", "4+3"},
        {"a*", "bbb", "0+0"},
        {"a+", "bbb", "-1"},
        {"ba*", "xbaaa", "1+4"},
        {"ba+", "xbab", "1+2"},
        {"ba?c", "bc", "0+2"},
        {"ba?c", "bac", "0+3"},
        // Operators that have nothing to repeat are characters.
        {"*a", "x*a", "1+2"},
        {"\\(*a\\)", "*a", "0+2 \\1=0-2"},
        {"a\\|*b", "*b", "0+2"},
        {"^*", "x\n*", "2+1"},
        // A second star applies to the starred item.
        {"a**", "aaa", "0+3"},
        {"a*+", "aab", "0+2"},
        // Line anchors only at the ends of an alternative.
        {"^ab", "xab\nab", "4+2"},
        {"ab$", "xab\nab", "1+2"},
        {"a^b", "a^b", "0+3"},
        {"a$b", "a$b", "0+3"},
        {"x\\|^y", "zy\ny", "3+1"},
        {"y$\\|x", "yz\ny", "3+1"},
        {"\\(^a\\)", "ba\na", "3+1 \\1=3-4"},
        // Groups, alternation, back-references.
        {"\\(ab\\)*c", "ababc", "0+5 \\1=2-4"},
        {"a\\|b", "cb", "1+1"},
        {"ab\\|cd\\|ef", "xxef", "2+2"},
        {"\\(a\\|b\\)c", "bc", "0+2 \\1=0-1"},
        {"\\(a\\)\\1", "xaa", "1+2 \\1=1-2"},
        {"\\(a\\)\\|b", "b", "0+1"},
        {"\\(\\(a\\)b\\|ac\\)", "ac", "0+2 \\1=0-2"},
        {"\\(a*\\)b\\1", "aabaa", "0+5 \\1=0-2"},
        {"\\1\\(a\\)", "aa", "-1"},
        // The first way through wins, not the longest.
        {"a\\|ab", "ab", "0+1"},
        // Word and text operators; the underscore is not a word character.
        {"\\w+", "  foo_bar", "2+3"},
        {"\\W", "ab c", "2+1"},
        {"\\<b", "ab b", "3+1"},
        {"a\\>", "aa a", "1+1"},
        {"o\\b", "foo_bar", "2+1"},
        {"\\b_", "foo_bar", "3+1"},
        {"\\b", "", "0+0"},
        {"\\B", "a", "-1"},
        {"\\B", "ab", "1+0"},
        {"\\Bo", "foo", "1+1"},
        {"\\`a", "ba\na", "-1"},
        {"a\\'", "ab\na", "3+1"},
        // Any other backslash sequence is the character itself.
        {"\\n", "a\nn", "2+1"},
        {"\\.", "a.b", "1+1"},
        {"a\\{2\\}", "a{2}", "0+4"},
        // Sets.
        {"[]a]", "x]", "1+1"},
        {"[]a]", "xa", "1+1"},
        {"[^a]", "a\n", "1+1"},
        {"[a-]", "x-", "1+1"},
        {"[-a]", "x-", "1+1"},
        {"[c-a]", "abc", "-1"},
        {"[a-c-e]", "x-", "1+1"},
        {"[a-c-e]", "xd", "-1"},
        {"[^]a]", "]ab", "2+1"},
        {"[\\n]", "n\\", "0+1"},
        {"x[0-9]*y", "x123y", "0+5"},
    };
    runTable(cases, sizeof cases / sizeof cases[0], 0);
    // NUL bytes in pattern and text.
    EXPECT_EQ(find(std::string("a\0b", 3), std::string("xa\0b", 4)), "1+3");
    // The explicit length keeps the NUL. Built from the literal alone, the text would be just "a"
    // and nothing would match.
    EXPECT_EQ(find("[^a]", std::string("a\0", 2)), "1+1");
}

TEST(RegexDialect, EachSyntaxBit) {
    struct BitCase {
        int syntax;
        const char *pattern;
        const char *text;
        const char *expected;
    };
    // Several patterns appear with and without their bit. "^a\|b" finds the b of "xb" at 0,
    // because the anchor belongs to the first alternative only; with ZNRE_TIGHT_VBAR it covers
    // both, so b must start a line, as in "x\nb". Under ZNRE_ANSI_HEX, "\v01" refers to register
    // 1, while "\v" without digits is a vertical tab.
    static const BitCase cases[] = {
        {ZNRE_NO_BK_PARENS, "(ab)+", "abab", "0+4 \\1=2-4"},
        {ZNRE_NO_BK_PARENS, "\\(a\\)", "(a)", "0+3"},
        {ZNRE_NO_BK_VBAR, "a|b", "xb", "1+1"},
        {ZNRE_NO_BK_VBAR, "a\\|b", "a|b", "0+3"},
        {ZNRE_BK_PLUS_QM, "a+", "aa+", "1+2"},
        {ZNRE_BK_PLUS_QM, "a\\+", "baa", "1+2"},
        {ZNRE_BK_PLUS_QM, "ba\\?c", "bc", "0+2"},
        {0, "^a\\|b", "xb", "1+1"},
        {ZNRE_TIGHT_VBAR, "^a\\|b", "xb", "-1"},
        {ZNRE_TIGHT_VBAR, "^a\\|b", "x\nb", "2+1"},
        {0, "a\\|b$", "ax", "0+1"},
        {ZNRE_TIGHT_VBAR, "a\\|b$", "ax", "-1"},
        {ZNRE_TIGHT_VBAR, "a\\|b$", "xa", "1+1"},
        {ZNRE_NEWLINE_OR, "a\nb", "xb", "1+1"},
        {0, "a\nb", "a\nb", "0+3"},
        {ZNRE_ANSI_HEX, "\\n", "a\nn", "1+1"},
        {ZNRE_ANSI_HEX, "\\T\\x41", "\tA", "0+2"},
        {ZNRE_ANSI_HEX, "[\\x41-\\x43]", "xB", "1+1"},
        {ZNRE_ANSI_HEX, "\\(a\\)\\v01", "aa", "0+2 \\1=0-1"},
        {ZNRE_ANSI_HEX, "\\va", "\va", "0+2"},
        {ZNRE_ANSI_HEX, "\\b", "a\b", "1+1"},
        {ZNRE_NO_GNU_OPS, "\\w\\b", "wb", "0+2"},
        {ZNRE_NO_GNU_OPS, "\\`", "`", "0+1"},
        {ZNRE_NO_BK_PARENS | ZNRE_NO_BK_VBAR, "(a|b)*c", "abac", "0+4 \\1=2-3"},
    };
    for (const BitCase &c : cases) {
        SCOPED_TRACE(std::string("syntax ") + std::to_string(c.syntax) + " pattern " + c.pattern);
        EXPECT_EQ(find(c.pattern, c.text, c.syntax), c.expected);
        EXPECT_EQ(find(c.pattern, c.text, c.syntax, true), c.expected);
    }
    // The syntax is process-wide and znre_set_syntax answers the previous bits.
    EXPECT_EQ(znre_set_syntax(ZNRE_NO_BK_VBAR), 0);
    // Answers the bit set one line above and returns the process to syntax 0, which later tests
    // expect.
    EXPECT_EQ(znre_set_syntax(0), ZNRE_NO_BK_VBAR);
}

TEST(RegexDialect, ErrorTexts) {
    struct ErrorCase {
        int syntax;
        std::string pattern;
        const char *error;
    };
    // These strings sit on both sides of two limits: 99 nested groups compile and 100 do not, 100
    // alternation bars compile and 101 do not. The strings of bars end in an empty alternative,
    // which is allowed.
    std::string nested99, nested100, alternatives100, alternatives101;
    for (int i = 0; i < 99; i++)
        nested99 += "\\(";
    nested99 += "a";
    for (int i = 0; i < 99; i++)
        nested99 += "\\)";
    nested100 = "\\(" + nested99 + "\\)";
    for (int i = 0; i < 100; i++)
        alternatives100 += "a\\|";
    alternatives101 = alternatives100 + "a\\|";
    // An empty error text means that the pattern compiled. In the last two rows the star on the
    // group has to jump over 40000 characters, whereas without the group it repeats only the final
    // a and its jump stays short.
    const ErrorCase cases[] = {
        {0, "a\\", "Regular expression ends prematurely"},
        {0, "[ab", "Regular expression ends prematurely"},
        {0, "[", "Regular expression ends prematurely"},
        {ZNRE_CONTEXT_INDEP_OPS, "*a", "Badly placed special character"},
        {ZNRE_CONTEXT_INDEP_OPS, "a\\|+b", "Badly placed special character"},
        {ZNRE_CONTEXT_INDEP_OPS, "a^b", "Badly placed special character"},
        {ZNRE_CONTEXT_INDEP_OPS, "a$b", "Badly placed special character"},
        {0, "a\\)", "Badly placed parenthesis"},
        {0, "\\(a", "Badly placed parenthesis"},
        {0, "\\0", "Bad match register number"},
        {ZNRE_ANSI_HEX, "\\(a\\)\\v00", "Bad match register number"},
        {ZNRE_ANSI_HEX, "\\(a\\)\\v10", "Bad match register number"},
        {ZNRE_ANSI_HEX, "\\x4", "Bad hexadecimal number"},
        {ZNRE_ANSI_HEX, "[\\xg0]", "Bad hexadecimal number"},
        {0, nested99, ""},
        {0, nested100, "Regular expression too complex"},
        {0, alternatives100, ""},
        {0, alternatives101, "Regular expression too complex"},
        // A jump that the 16-bit offsets cannot hold.
        {0, "\\(" + std::string(40000, 'a') + "\\)*", "Regular expression too complex"},
        {0, std::string(40000, 'a') + "*", ""},
    };
    for (const ErrorCase &c : cases) {
        // Cut to 40 characters because some patterns are 40000 long.
        SCOPED_TRACE(c.pattern.substr(0, 40));
        Compiled compiled(c.pattern, c.syntax);
        EXPECT_EQ(compiled.error(), c.error);
    }
    Compiled deep(nested99);
    // All 99 groups wrap the same a, so the nine that are listed all read 1-2.
    EXPECT_EQ(searchAll(deep.get(), "xa"), "1+1 \\1=1-2 \\2=1-2 \\3=1-2 \\4=1-2 \\5=1-2 \\6=1-2 "
                                           "\\7=1-2 \\8=1-2 \\9=1-2");
}

TEST(RegexBuffer, FieldsAfterCompileAndFastmap) {
    // In the rows, canBeNull is 1 where an empty match is possible anywhere and 2 where it needs
    // the end of a line, as in "a*$". The anchor is 1 for a leading "^" and 2 for "\`".
    // usesRegisters is 1 for the patterns with a back-reference.
    struct MapCase {
        const char *pattern;
        const char *admitted; // the fastmap's characters among "ab_\n!"
        int canBeNull;
        int anchor;
        int usesRegisters;
    };
    // "\(a\)*\1" admits all five characters: the group may be skipped, and then the back-reference
    // comes first and says nothing about its first character.
    static const MapCase cases[] = {
        {"abc", "a", 0, 0, 0},        {"a*", "a", 1, 0, 0},
        {"a*$", "a\n", 2, 0, 0},      {"$", "\n", 2, 0, 0},
        {"^ab", "a", 0, 1, 0},        {"\\`ab", "a", 0, 2, 0},
        {"[ab]\\|!", "ab!", 0, 0, 0}, {"[^a]", "b_\n!", 0, 0, 0},
        {".", "ab_!", 0, 0, 0},       {"\\w", "ab", 0, 0, 0},
        {"\\W", "_\n!", 0, 0, 0},     {"\\bb", "b", 0, 0, 0},
        {"\\(a\\)\\1", "a", 0, 0, 1}, {"\\(a\\)*\\1", "ab_\n!", 1, 0, 1},
        {"a+", "a", 0, 0, 0},         {"a?b", "ab", 0, 0, 0},
    };
    for (const MapCase &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled compiled(c.pattern, 0, true);
        re_pattern_buffer *b = compiled.get();
        ASSERT_TRUE(compiled.ok());
        // Compiling only marks the fastmap as out of date; uses_registers is already valid here,
        // while can_be_null and anchor are read after the fastmap has been built.
        EXPECT_EQ(b->fastmap_accurate, 0);
        EXPECT_EQ(b->uses_registers, c.usesRegisters);
        znre_compile_fastmap(b);
        EXPECT_EQ(b->fastmap_accurate, 1);
        EXPECT_EQ(b->can_be_null, c.canBeNull);
        EXPECT_EQ(b->anchor, c.anchor);
        // Collected in the order of the probe string, so the expected texts must list their
        // characters in the order a, b, _, newline, !.
        std::string admitted;
        for (char ch : std::string("ab_\n!"))
            if (b->fastmap[(unsigned char)ch])
                admitted += ch;
        EXPECT_EQ(admitted, c.admitted);
    }
    // The compiler allocates 256 bytes; a recompile keeps them, clears
    // the fastmap's accuracy and keeps the translate table.
    static unsigned char fold[256];
    // Folds ASCII capitals to small letters. The table is static because the buffer keeps the
    // pointer itself, as the check of `translate` below shows, so the table has to outlive the
    // buffer.
    for (int i = 0; i < 256; i++)
        fold[i] = (unsigned char)(i >= 'A' && i <= 'Z' ? i + 32 : i);
    Compiled c("AbC", 0, true, fold);
    re_pattern_buffer *b = c.get();
    EXPECT_EQ(b->allocated, 256);
    EXPECT_EQ(searchAll(b, "xabc"), "1+3");
    // Nobody called znre_compile_fastmap on this buffer: the search builds a fastmap that is out
    // of date by itself.
    EXPECT_EQ(b->fastmap_accurate, 1);
    char *program = b->buffer;
    // 6 is the length of the pattern. Its range goes through the translate table as well, so
    // "[B-C]+" matches "Bcb" in "aBcb".
    ASSERT_EQ(znre_compile_pattern("[B-C]+", 6, b), nullptr);
    EXPECT_EQ(b->buffer, program);
    EXPECT_EQ(b->fastmap_accurate, 0);
    EXPECT_EQ(b->translate, fold);
    EXPECT_EQ(searchAll(b, "aBcb"), "1+3");
}

// A program of more than 511 bytes walks its fastmap on the heap.
TEST(RegexBuffer, FastmapOfALongProgram) {
    // Builds "Axy\|Bxy\|..." over the 52 letters; isalpha drops the punctuation between Z and a.
    // The 51 bars stay below the limit of 100. Each alternative starts with a different letter, so
    // the fastmap must admit exactly `letters`, in ascending order.
    std::string pattern, letters;
    for (char c = 'A'; c <= 'z'; c++)
        if (isalpha(c)) {
            pattern += std::string(pattern.empty() ? "" : "\\|") + c + "xy";
            letters += c;
        }
    Compiled compiled(pattern, 0, true);
    re_pattern_buffer *b = compiled.get();
    ASSERT_TRUE(compiled.ok());
    // Stops the test if the program ever becomes short enough to miss the heap case.
    ASSERT_GT(b->used, 511);
    znre_compile_fastmap(b);
    std::string admitted;
    for (int c = 0; c < 256; c++)
        if (b->fastmap[c])
            admitted += (char)c;
    EXPECT_EQ(admitted, letters);
    EXPECT_EQ(searchAll(b, "--zxy"), "2+3");
}

// The last argument, mstop, is where a match must have ended. "abc" fails with 2 and succeeds with
// 3, although the text is 4 long.
TEST(RegexMatch, MatchEndsByMstopButAssertionsSeeTheWholeText) {
    Compiled abc("abc"), star("a*"), dollar("a$"), end("a\\'"), boundary("a\\b");
    znre_registers regs;
    EXPECT_EQ(znre_match_pattern_2(abc.get(), "abcd", 4, nullptr, 0, 0, &regs, 2), -1);
    EXPECT_EQ(znre_match_pattern_2(abc.get(), "abcd", 4, nullptr, 0, 0, &regs, 3), 3);
    EXPECT_EQ(regs.start[0], 0);
    EXPECT_EQ(regs.end[0], 3);
    EXPECT_EQ(znre_match_pattern_2(star.get(), "aaa", 3, nullptr, 0, 0, &regs, 1), 1);
    // Starting at mstop is allowed and gives an empty match. A result of 0 is therefore a success,
    // and only negative values mean failure.
    EXPECT_EQ(znre_match_pattern_2(star.get(), "aaa", 3, nullptr, 0, 3, &regs, 3), 0);
    // The b behind mstop is still seen, so position 1 is not the end of a line; in the next check
    // the newline there makes it one.
    EXPECT_EQ(znre_match_pattern_2(dollar.get(), "ab", 2, nullptr, 0, 0, &regs, 1), -1);
    EXPECT_EQ(znre_match_pattern_2(dollar.get(), "a\n", 2, nullptr, 0, 0, &regs, 1), 1);
    EXPECT_EQ(znre_match_pattern_2(end.get(), "ab", 2, nullptr, 0, 0, &regs, 1), -1);
    EXPECT_EQ(znre_match_pattern_2(boundary.get(), "ab", 2, nullptr, 0, 0, &regs, 1), -1);
    EXPECT_EQ(znre_match_pattern_2(boundary.get(), "a b", 3, nullptr, 0, 0, &regs, 1), 1);
    // Across the two pieces, and with the match cut inside the second.
    EXPECT_EQ(znre_match_pattern_2(abc.get(), "a", 1, "bcd", 3, 0, &regs, 4), 3);
    EXPECT_EQ(znre_match_pattern_2(abc.get(), "a", 1, "bcd", 3, 0, &regs, 2), -1);
    // Takes the a at 1 from the first piece and those at 2 and 3 from the second.
    EXPECT_EQ(znre_match_pattern_2(star.get(), "aa", 2, "aab", 3, 1, &regs, 5), 3);
    EXPECT_EQ(znre_match_pattern(abc.get(), "xabc", 4, 1, nullptr), 3);
}

// A negative range counts down from the start and includes its last position: from 3 by -3 tries
// 3, 2, 1 and 0, and "ab" in "abab" is found at 2. Starting at the very end of the text is
// allowed.
TEST(RegexSearch, BackwardSearchFindsTheLastStartPosition) {
    for (bool withFastmap : {false, true}) {
        SCOPED_TRACE(withFastmap ? "fastmap" : "none");
        Compiled ab("ab", 0, withFastmap), line("^b", 0, withFastmap), empty("x*", 0, withFastmap),
            text("\\`a", 0, withFastmap);
        znre_registers regs;
        EXPECT_EQ(znre_search_pattern(ab.get(), "abab", 4, 3, -3, &regs), 2);
        EXPECT_EQ(znre_search_pattern(ab.get(), "abab", 4, 1, -1, &regs), 0);
        EXPECT_EQ(znre_search_pattern(ab.get(), "abab", 4, 4, -4, &regs), 2);
        EXPECT_EQ(znre_search_pattern(ab.get(), "abab", 4, 1, -1, &regs), 0);
        EXPECT_EQ(znre_search_pattern(ab.get(), "bbbb", 4, 4, -4, &regs), -1);
        EXPECT_EQ(znre_search_pattern(line.get(), "b\nbb", 4, 3, -3, &regs), 2);
        EXPECT_EQ(znre_search_pattern(empty.get(), "abc", 3, 3, -3, &regs), 3);
        EXPECT_EQ(znre_search_pattern(text.get(), "aaa", 3, 2, -2, &regs), 0);
        // Stops at position 1, so the only place where "\`" can match, 0, is not reached.
        EXPECT_EQ(znre_search_pattern(text.get(), "aaa", 3, 2, -1, &regs), -1);
        // Forward: a range short of the match finds nothing.
        EXPECT_EQ(znre_search_pattern(ab.get(), "xxab", 4, 0, 1, &regs), -1);
        EXPECT_EQ(znre_search_pattern(ab.get(), "xxab", 4, 0, 2, &regs), 2);
        // A range of 0 tries exactly one position.
        EXPECT_EQ(znre_search_pattern(empty.get(), "abc", 3, 3, 0, &regs), 3);
        // Across the pieces, in both directions.
        EXPECT_EQ(znre_search_pattern_2(ab.get(), "xa", 2, "bx", 2, 0, 4, &regs, 4), 1);
        EXPECT_EQ(znre_search_pattern_2(ab.get(), "xa", 2, "bx", 2, 4, -4, &regs, 4), 1);
        // The "ab" at 1 would end at 3, past the mstop of 2.
        EXPECT_EQ(znre_search_pattern_2(ab.get(), "xa", 2, "bx", 2, 0, 4, &regs, 2), -1);
    }
}

TEST(RegexMatch, FailureStackHolds4100Alternatives) {
    // Each a of \(a\)*a leaves one alternative: the 128 of the frame, then the heap block.
    Compiled c("\\(a\\)*a");
    // 100 alternatives fit in the frame, 129 is the first count that does not, and 4000 comes
    // close to the limit.
    for (int n : {100, 129, 4000}) {
        std::string text(n, 'a');
        EXPECT_EQ(znre_match_pattern(c.get(), text.data(), n, 0, nullptr), n) << n;
    }
    std::string tooLong(5000, 'a');
    EXPECT_EQ(znre_match_pattern(c.get(), tooLong.data(), 5000, 0, nullptr), -2);
    // The search passes on the -2 of a position; going on to the next one could report a match or
    // a -1 that is not certain.
    EXPECT_EQ(znre_search_pattern(c.get(), tooLong.data(), 5000, 0, 5000, nullptr), -2);
    // A counted loop, and a loop that cannot give back, keep one alternative
    // however long they run.
    Compiled counted("a*a"), update("a*b"), group("\\(ab\\)*c");
    // "a*b" never needs to give back, since an a cannot be the b that follows. "a*a" takes all
    // 100000 and gives back one, so it matches everything but the final b.
    std::string as = std::string(100000, 'a') + "b";
    EXPECT_EQ(znre_match_pattern(update.get(), as.data(), (int)as.size(), 0, nullptr),
              (int)as.size());
    EXPECT_EQ(znre_match_pattern(counted.get(), as.data(), (int)as.size(), 0, nullptr),
              (int)as.size() - 1);
    std::string abs;
    for (int i = 0; i < 20000; i++)
        abs += "ab";
    abs += "c";
    znre_registers regs;
    EXPECT_EQ(znre_match_pattern(group.get(), abs.data(), (int)abs.size(), 0, &regs),
              (int)abs.size());
    // 20000 rounds of two characters end at 40000, and the register keeps the last round.
    EXPECT_EQ(regs.start[1], 39998);
    EXPECT_EQ(regs.end[1], 40000);
}

// Nested loops over one text have exponentially many ways to fail: the
// match gives up with -2 instead of running for ever, and a text that
// matches is still found.
TEST(RegexMatch, NestedLoopsThatFailGiveUp) {
    std::string xs(40, 'x');
    for (const char *pattern : {"x******:", "\\(x*\\)*\\(x*\\)*\\(x*\\)*:", "\\(\\(x*\\)*\\)*:"}) {
        SCOPED_TRACE(pattern);
        Compiled c(pattern);
        // Without a colon in the text each way of sharing the x's among the loops fails, and there
        // are far too many to try. With the colon added below, the first way succeeds.
        EXPECT_EQ(
            znre_search_pattern(c.get(), xs.data(), (int)xs.size(), 0, (int)xs.size(), nullptr),
            -2);
        std::string matching = xs + ":";
        EXPECT_EQ(znre_match_pattern(c.get(), matching.data(), (int)matching.size(), 0, nullptr),
                  (int)matching.size());
    }
}

// A smaller budget gives up sooner, without failing what fails little.
// It bounds a search as a whole: positions that each fail fewer times
// than the budget, but more than 64 times on average, add up.
TEST(RegexMatch, FailureBudgetBoundsEachSearch) {
    std::string xs(40, 'x');
    Compiled nested("x******:");
    Compiled simple("ab*c");
    Compiled runs("\\(x*\\)*\\(x*\\)*:");
    // `fives` is 100 runs of five x's without a colon: each position fails a moderate number of
    // times, and only the sum is large. In `plain` each position fails almost at once, so even
    // 100000 of them stay under the average of 64.
    std::string fives, plain(100000, 'a');
    for (int i = 0; i < 100; i++)
        fives += "xxxxx-";
    auto search = [](Compiled &c, const std::string &text) {
        return znre_search_pattern(c.get(), text.data(), (int)text.size(), 0, (int)text.size(),
                                   nullptr);
    };
    // The default budget is large enough to finish this search, which gives a certain -1. With
    // 1000, the same search ends in -2 below.
    EXPECT_EQ(search(runs, fives), -1);
    long previous = znre_set_failure_budget(1000);
    EXPECT_EQ(previous, 10000000);
    EXPECT_EQ(znre_match_pattern(nested.get(), xs.data(), (int)xs.size(), 0, nullptr), -2);
    EXPECT_EQ(znre_search_pattern(simple.get(), "xxabbbc", 7, 0, 7, nullptr), 2);
    EXPECT_EQ(search(runs, fives), -2);
    // A long text whose every position fails a little is searched whole.
    EXPECT_EQ(search(simple, plain), -1);
    // A budget of 0 selects the default, as the next call shows by answering 10000000. That call
    // also leaves the default in place for the other tests.
    EXPECT_EQ(znre_set_failure_budget(0), 1000);
    EXPECT_EQ(znre_set_failure_budget(previous), 10000000);
}

// A round that consumes nothing ends its loop. "\(a*\)*" on "b" reports no group, while "\(a*\)+"
// must run once and reports 0-0. In "\(a*\)*\1" on "aa" the group first takes both, which leaves
// nothing for "\1", so it backs up to 0-1. "a*\B" on "aa b" gives back one a, because position 2
// is a word boundary.
TEST(RegexMatch, EmptyIterationsEndTheirLoop) {
    static const Case cases[] = {
        {"\\(a*\\)*b", "aab", "0+3 \\1=0-2"},
        {"\\(a*\\)*", "b", "0+0"},
        {"\\(a*\\)+", "b", "0+0 \\1=0-0"},
        {"\\(a*\\)+b", "aab", "0+3 \\1=0-2"},
        {"\\(a\\|\\)*b", "aab", "0+3 \\1=1-2"},
        {"\\(\\|a\\)*b", "aab", "0+3 \\1=1-2"},
        {"\\(a*\\)*\\(b*\\)*c", "aabbc", "0+5 \\1=0-2 \\2=2-4"},
        {"\\b*", "ab", "0+0"},
        {"\\(\\b\\)*a", "ab", "0+1"},
        {"\\(\\)*x", "ax", "1+1"},
        {"\\(^\\)*a", "ba", "1+1"},
        {"\\(a*\\)*\\1", "aa", "0+2 \\1=0-1"},
        {"\\(a?\\)*b", "aaab", "0+4 \\1=2-3"},
        {"x**", "xx", "0+2"},
        // Star loops that must give back: the update form is not taken.
        {"a*\\B", "aa b", "0+1"},
        {"a*ab", "aaab", "0+4"},
        {"\\(a\\|b\\)*b", "abab", "0+4 \\1=2-3"},
    };
    runTable(cases, sizeof cases / sizeof cases[0], 0);
    // Long empty-capable loops stay within the stack.
    std::string text = std::string(2000, 'a') + "b";
    EXPECT_EQ(find("\\(a*\\)*b", text), "0+2001 \\1=0-2000");
}

// The one-pattern interface keeps its state for the process: its first
// call runs in a fresh copy of the test.
TEST(RegexOnePattern, ReCompAndReExec) {
    // The threadsafe style starts the test program again for the child, so the one-pattern state
    // is untouched there even if another test has used it. The default style may only fork, which
    // would copy that state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child can report only through its exit code, so the checks are chained in `ok`. re_comp
    // answers null on success, and re_comp(nullptr) asks whether a program is held. A failed
    // compile drops the previous program: "bac" matched before it and does not afterwards.
    EXPECT_EXIT(
        {
            const char *before = re_comp(nullptr);
            bool ok = before && std::string(before) == "Out of memory";
            ok = ok && re_comp("b\\(a\\)*c") == nullptr && re_comp(nullptr) == nullptr;
            ok = ok && re_exec("xxbaac") == 1 && re_exec("bac\n") == 1 && re_exec("bad") == 0;
            const char *error = re_comp("\\(");
            ok = ok && error && std::string(error) == "Badly placed parenthesis";
            ok = ok && re_exec("bac") == 0 && re_comp(nullptr) != nullptr;
            ok = ok && re_comp("^a") == nullptr && re_exec("b\na") == 1 && re_exec("ba") == 0;
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Each call breaks one precondition and must abort in its child process. The first starts at 2,
// past its mstop of 1; the second would search from 1 up to 3 in a text of 2; the third has a
// negative length.
TEST(RegexOnePattern, PreconditionsStopTheProcess) {
    // GoogleTest restores its flags after each test, so the style set in the test above does not
    // carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Compiled c("a");
    EXPECT_DEATH(znre_match_pattern_2(c.get(), "ab", 2, nullptr, 0, 2, nullptr, 1), "check failed");
    EXPECT_DEATH(znre_search_pattern(c.get(), "ab", 2, 1, 2, nullptr), "check failed");
    EXPECT_DEATH(znre_match_pattern(c.get(), "ab", -1, 0, nullptr), "check failed");
}

} // namespace
