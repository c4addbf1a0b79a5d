// Glob matching and base names.
#include <gtest/gtest.h>

#include <KelCore/ZNString.h>

#include <string>

// Table-driven checks of ZNString_Match, which takes the string first and the pattern second, and
// of ZNPath_BaseName. Each row makes one call, and EXPECT macros let the remaining rows run after
// a mismatch. A match has to cover the whole string, so "ab" does not match "abc". The rows also
// fix the odd cases: a set without its closing bracket still matches, a reversed range works like
// the ordered one, and a pattern ending in a lone backslash matches neither "a" nor "a\".
TEST(Match, TclStringMatchSemantics) {
    struct Case {
        const char *string, *pattern;
        int expected;
    } cases[] = {
        {"", "", 1},
        {"a", "", 0},
        {"", "a", 0},
        {"", "*", 1},
        {"", "?", 0},
        {"", "[a]", 0},
        {"abc", "abc", 1},
        {"abc", "ab", 0},
        {"ab", "abc", 0},
        {"abc", "ABC", 0},
        {"abc", "a*", 1},
        {"abc", "*c", 1},
        {"abc", "*b", 0},
        {"abc", "a**c", 1},
        {"abc", "*", 1},
        {"abc", "a?c", 1},
        {"ac", "a?c", 0},
        {"abc", "???", 1},
        {"abc", "????", 0},
        {"mississippi", "*sip*", 1},
        {"mississippi", "m*ss*pi", 1},
        {"mississippi", "m*ss*px", 0},
        {"abcbcd", "*bcd", 1},
        {"abc", "[a-c]bc", 1},
        {"bbc", "[c-a]bc", 1},
        {"dbc", "[a-c]bc", 0},
        {"x", "[abx]", 1},
        {"y", "[abx]", 0},
        {"-", "[a-]", 0},
        {"]", "[]]", 0},
        {"a", "[a", 1},
        {"ab", "[a", 0},
        {"x9", "x[0-9]", 1},
        {"file.m", "*.[mh]", 1},
        {"file.c", "*.[mh]", 0},
        {"*", "\\*", 1},
        {"a", "\\*", 0},
        {"a*b", "a\\*b", 1},
        {"a?b", "a\\?b", 1},
        {"axb", "a\\?b", 0},
        {"[", "\\[", 1},
        {"\\", "\\\\", 1},
        {"a", "a\\", 0},
        {"a\\", "a\\", 0},
        {"h\xc3\xa9llo", "h?llo", 1}, // ? takes one UTF-8 character
        {"h\xc3\xa9llo", "h??llo", 0},
        {"\xc3\xa9", "[\xc3\xa0-\xc3\xab]", 1}, // a range of non-ASCII characters
        {"\xc3\xa9", "\xc3\xa9", 1},
        // Many stars do not take exponential time.
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "*a*a*a*a*a*a*a*a*a*a*a*a*b", 0},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*b", 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZNString_Match(c.string, c.pattern), c.expected)
            << '"' << c.string << "\" against \"" << c.pattern << '"';
}

// Slash and backslash both separate, and whichever comes last decides: "/x/y\z" gives "z" and
// "a\b/c" gives "c". A path that ends in a separator gives the empty string, not the directory's
// name.
TEST(Match, BaseName) {
    struct Case {
        const char *path, *expected;
    } cases[] = {
        {"/a/b/c.mm", "c.mm"}, {"c.mm", "c.mm"}, {"a\\b\\c", "c"}, {"/x/y\\z", "z"},
        {"a\\b/c", "c"},       {"dir/", ""},     {"", ""},         {"/", ""},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(ZNPath_BaseName(c.path), c.expected) << c.path;
    // EXPECT_EQ compares addresses here, where EXPECT_STREQ above compares text. The y is at index
    // 3 of "/x/y".
    const char *path = "/x/y";
    EXPECT_EQ(ZNPath_BaseName(path), path + 3); // a pointer into the path
}
