// Rewriting encodings, names and class names.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include <string>

namespace {

struct RewriteCase {
    const char *source;
    int flags;
    const char *result;
};

TEST(TypeRewrite, Flags) {
    const RewriteCase cases[] = {
        {"r^c", 0x01, "r*"},
        {"r^c", 0x21, "*"},
        {"ri", 0x01, "i"},
        {"ri", 0x21, "i"},
        {"^c", 0, "^c"}, // flags 0 copy
        {"|c^#", 0, "|c^#"},
        {"|c", 0x01, "^c"}, // a marked char pointer is no string
        {"^#", 0x01, "@"},
        {"^#'NSView'", 0x11, "@"},
        {"{?=^ci}", 0x01, "{?=*i}"},
        {"[4^c]", 0x01, "[4*]"},
        {"<v@:>i", 0x02, "^?i"},
        {"<v", 0x02, "<v"}, // an unterminated function type stays
        {"\"x\"i\"y\"c", 0x04, "ic"},
        {"{?=\"a\"i}", 0x04, "{?=\"a\"i}"}, // names inside compounds stay
        {"<\"?\"v\"x\"i>", 0x04, "<\"?\"v\"x\"i>"},
        {"@\"NSString\"", 0x10, "@"},
        {"@'NSString'i", 0x10, "@i"},
        {"#'Foo'", 0x10, "#"},
        {"{?=@\"b\"i}", 0x10, "{?=@\"b\"i}"}, // there the quote names a member
        {"@\"b\"i", 0x110, "@\"b\"i"},
        {"(?=ci)", 0x40, "(ci)"},
        {"{?=(u=ci)}", 0x40, "{?=(ci)}"},
        {"(?)", 0x40, "(?)"},
        {"Vv16@0:8", 0x01, "Vv16@0:8"}, // oneway stays before void, offsets stay
        {"rn^i", 0x01, "rn^i"},
        {"O@", 0x01, "@"},
        {"Vi", 0x01, "i"},
        {"ri", 0x100, "i"},
        {"\"n\"r^c", 0xF5, "*"}, // the parser's default mask
        {"{_NSRange=QQ}16", 0xF5, "{_NSRange=QQ}16"},
        {"b8I3", 0x01, "b8I3"},
        {"![16,16i]j^c", 0x01, "![16,16i]j*"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " flags " + std::to_string(c.flags));
        std::string out(strlen(c.source) + 1, 'X');
        BOOL changed = ZNType_Rewrite(c.source, &out[0], c.flags);
        EXPECT_STREQ(out.c_str(), c.result);
        EXPECT_EQ(changed, strcmp(c.source, c.result) != 0);
        std::string inPlace = c.source;
        ZNType_Rewrite(inPlace.c_str(), &inPlace[0], c.flags);
        EXPECT_STREQ(inPlace.c_str(), c.result);
    }
}

TEST(TypeRewrite, InPlaceOverAWholeList) {
    const char *source = "\"ret\"r^c12\"a\"{?=\"p\"|c\"q\"(u=c<v>)}0\"b\"<v@>8O@\"NSString\"16";
    const char *expected = "*12{?=\"p\"^c\"q\"(c^?)}0^?8@16";
    std::string text = source;
    EXPECT_TRUE(ZNType_Rewrite(text.c_str(), &text[0], 0x77));
    EXPECT_STREQ(text.c_str(), expected);
}

TEST(TypeRewrite, NamesAndCharPointers) {
    char buffer[64];
    EXPECT_TRUE(ZNType_StripNames("{?=\"a\"i\"b\"c}", buffer));
    EXPECT_STREQ(buffer, "{?=ic}");
    EXPECT_FALSE(ZNType_StripNames("{?=ic}@'Cls'", buffer));
    EXPECT_STREQ(buffer, "{?=ic}@'Cls'");
    EXPECT_TRUE(ZNType_StripNames("i\"unterminated", buffer));
    EXPECT_STREQ(buffer, "i");

    char text[] = "^c{?=^ci}*^^c";
    ZNType_MarkCharPointers(text);
    EXPECT_STREQ(text, "|c{?=|ci}*^|c");
}

TEST(TypeRewrite, QuotedClassNamesAreCached) {
    const char *quoted = ZNType_QuoteClassNames("@\"NSString\"");
    EXPECT_STREQ(quoted, "@'NSString'");
    std::string again = "@\"NSString\"";
    EXPECT_EQ(ZNType_QuoteClassNames(again.c_str()), quoted);
    EXPECT_STREQ(ZNType_QuoteClassNames("[2@\"NSString\"]"), "[2@'NSString']");
    const char *others[] = {"i", "@", "{?=@\"x\"i}", "^@\"NSString\""};
    for (const char *t : others)
        EXPECT_EQ(ZNType_QuoteClassNames(t), t) << t;
}

} // namespace
