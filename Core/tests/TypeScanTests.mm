// Scanning and validating encodings.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "GuardedText.h"
#include "LogCapture.h"

#include <string>

namespace {

struct SkipCase {
    const char *text;
    int length; // characters ZNType_Skip consumes
};

TEST(TypeScan, SkipsOneType) {
    const SkipCase cases[] = {
        {"i", 1},
        {"r^i16", 3},
        {"@'NSView'i", 9},
        {"@\"NSView\"i", 1}, // the double quote names the next element
        {"#'Foo'", 6},
        {"\"name\"i", 7},
        {"{?=ii}c", 6},
        {"{_NSRange=QQ}16@0:8", 13},
        {"^^{foo}i", 7},
        {"(?=ci)x", 6},
        {"(ci)x", 4},
        {"(?)i", 3},
        {"(<unnamed union>=cq)x", 20}, // as g++ writes anonymous members
        {"(ns::U=i)x", 9},
        {"(<v>i)x", 6},
        {"[3{?=ci}]i", 9},
        {"b3i", 2},   // width-only field, then an int
        {"b8I3c", 4}, // gcc field at bit 8, unit I, width 3
        {"b-3", 3},
        {"Vv16", 2},
        {"V16", 1}, // V before an offset is a type of its own
        {"<v@:>i", 5},
        {"<>", 2},
        {"jdi", 2},
        {"![16,16i]c", 9},
        {"{?=\"a\"@\"b\"i}", 12},
        {"D", 1},
        {"Tt", 1},
        // gcc qualifies pointees: const void *, const Tcl_ObjType *, const char *.
        {"^rv16@0:8", 3},
        {"^r{Tcl_ObjType}16", 15},
        {"r*16", 2},
        {"^r^rv", 5},
        {"^n^r?i", 5},
    };
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZNType_Skip(c.text) - c.text, c.length);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(TypeScan, OffsetsAndLists) {
    const struct {
        const char *text;
        int length;
    } offsets[] = {{"16@", 2}, {"+8x", 2}, {"-4", 2}, {"x", 0}, {"-", 0}, {"+", 0}, {"", 0}};
    for (const auto &c : offsets) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZNType_SkipOffset(c.text) - c.text, c.length);
    }
    const char *sig = "v59@0:8c16{S12=iii}20i32";
    EXPECT_EQ(ZNType_SkipWithOffset(sig) - sig, 3);
    EXPECT_EQ(ZNType_CountTypes(sig), 6);
    EXPECT_EQ(ZNType_CountTypes("v@:"), 3); // no offsets: nothing is eaten
    EXPECT_EQ(ZNType_CountTypes("Vv16@0:8"), 3);
    EXPECT_EQ(ZNType_CountTypes(""), 0);
}

TEST(TypeScan, MembersAndBitWidths) {
    const struct {
        const char *text;
        int at; // where ZNType_Members points
        char close;
        int count; // members up to the closing character
    } cases[] = {
        {"{?=ic[2d]}", 3, '}', 3},
        {"{foo=\"x\"i\"y\"{?=cc}}", 5, '}', 2},
        {"{foo}", 4, '}', 0},
        {"{?=}", 3, '}', 0},
        {"(?=ci)", 3, ')', 2},
        {"(U=b0I3cb0Q40)", 3, ')', 3},
        {"(ci)", 1, ')', 2},
        {"(?)", 2, ')', 0},
        {"(<unnamed union>=cq)", 17, ')', 2},
        {"(<v@:>{x=i})", 1, ')', 2},
        {"i", 0, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const char *m = ZNType_Members(c.text);
        EXPECT_EQ(m - c.text, c.at);
        EXPECT_EQ(ZNType_CountMembers(m, c.close), c.count);
    }
    EXPECT_EQ(ZNType_CountMembers("v@:>", '>'), 3);

    EXPECT_EQ(ZNType_Number("b5"), 5);
    EXPECT_EQ(ZNType_Number("b64I3"), 3);
    EXPECT_EQ(ZNType_Number("b11Q40"), 40);
    EXPECT_EQ(ZNType_Number("\"x\"b7"), 7);
    EXPECT_EQ(ZNType_Number("i"), 0);
}

TEST(TypeScan, Validity) {
    const char *valid[] = {
        "c",
        "C",
        "B",
        "s",
        "S",
        "i",
        "I",
        "l",
        "L",
        "q",
        "Q",
        "f",
        "d",
        "D",
        "t",
        "T",
        "v",
        "@",
        "#",
        ":",
        "*",
        "%",
        ".",
        "^?",
        "^i",
        "^^v",
        "|c",
        "[3i]",
        "[0c]",
        "[+3i]",
        "{?=}",
        "{foo}",
        "{_NSRange=QQ}",
        "(?=ci)",
        "(ci)",
        "<v@:>",
        "<v@.>",
        "<>",
        "b3",
        "b64I3",
        "b0Q64",
        "(<unnamed union>=cq)",
        "@'NSView'",
        "@'<Proto>'",
        "jd",
        "![16,16i]",
        "\"name\"i",
        "ri",
        "Vv",
        "{?=\"a\"i\"b\"c}",
        "{?=cib3b30}",
        "^{foo}",
        "i trailing text is not looked at",
        "^rv",
        "^r{Tcl_ObjType}",
        "r*",
        "^r^rv",
        "^r?",
        "[2^rv]",
        "{?=^r*}",
        "<^rv^rv>",
        "@\"NSView\"",
        "{?=@\"a\"i}",
    };
    const char *invalid[] = {
        "",          "?",        "^",        "[3",
        "[3i",       "[i]",      "[-1i]",    "[99999999999i]",
        "{",         "{?=i",     "{foo",     "(?=",
        "(?=ci",     "<i",       "<.v>",     "<v.",
        "b",         "b33",      "b8I40",    "b-3",
        "Z",         "{?=?}",    "r",        "@'NSV",
        "![16,16i",  "![16,3i]", "j",        "]",
        "}",         "\"name",   "\"name\"", "@\"",
        "@\"NSView", "#\"",      "{S=\"",    "<\"?\"i\"",
        "{?=@\"}",
    };
    LogCapture log;
    for (const char *t : valid)
        EXPECT_TRUE(ZNType_IsValid(t)) << t;
    for (const char *t : invalid)
        EXPECT_FALSE(ZNType_IsValid(t)) << t;
    EXPECT_FALSE(ZNType_IsValid(nullptr));
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(TypeScan, IllegalLettersWarnAndCountAsOneCharacter) {
    LogCapture log;
    const char *t = "{?=iZ}c";
    EXPECT_EQ(ZNType_Skip(t) - t, 6);
    EXPECT_TRUE(log.contains("WARNING: skipping illegal type 'Z'")) << log.text();
    log.clear();
    EXPECT_EQ(ZNType_Skip("[3i") - "[3i", 3);
    EXPECT_TRUE(log.contains("Assertion failed")) << log.text();
}

// Truncated and malformed text: every function stops at the NUL.
TEST(TypeScan, TruncatedTextIsNeverReadPastItsEnd) {
    const char *texts[] = {
        "{",      "[3",      "^",   "(?=", "b",     "<i",        "\"name", "@'Na",     "{?=\"x",
        "![16,",  "![",      "j",   "r",   "V",     "[3{?=(?=<", "{?=b3",  "b8I",      "{?=i\"x\"",
        "(",      "(?",      "(ab", "<",   "[",     "{?=[2",     "\"",     "'",        "@\"",
        "{?=@\"", "[3@\"Na", "+",   "-",   "b64I3", "^{foo",     "|",      "{foo=i}1",
    };
    LogCapture log; // the warnings are not the point here
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        GuardedText g(text);
        const char *p = g.get();
        EXPECT_LE(ZNType_Skip(p), g.end());
        EXPECT_LE(ZNType_SkipWithOffset(p), g.end());
        EXPECT_LE(ZNType_SkipName(p), g.end());
        EXPECT_LE(ZNType_Members(p), g.end());
        ZNType_CountTypes(p);
        ZNType_CountMembers(p, '}');
        ZNType_Number(p);
        ZNType_IsValid(p);
        ZNType_Size(p);
        ZNType_Alignment(p);
        ZNType_SameTypes(p, p);
        ZNType_SameTypes(p, "{?=ii}");
        ZNType_Compatible(p, "i");
        ZNType_QualifierFlags(p);
        ZNType_ArgDirection(p);
        ZNType_QuoteClassNames(p);
        ZNTypeMember m;
        if (ZNType_FirstMember(p, &m) == 1)
            while (ZNType_NextMember(&m) == 1) {
            }
        std::string buffer(strlen(p) + 1, '\0');
        ZNType_StripNames(p, &buffer[0]);
        ZNType_Rewrite(p, &buffer[0], 0x377);
        GuardedText inPlace(text);
        ZNType_Rewrite(inPlace.get(), inPlace.get(), 0x377);
        GuardedText marked(text);
        ZNType_MarkCharPointers(marked.get());
        GuardedText normal(text);
        ZNType_NormalizeQualifiers(normal.get());
    }
}

TEST(TypeScan, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    LogCapture log;
    std::string arrays;
    for (int i = 0; i < 100000; i++)
        arrays += "[1";
    arrays += "i" + std::string(100000, ']');
    std::string structs;
    for (int i = 0; i < 50000; i++)
        structs += "{?=";
    structs += "i";
    for (const std::string *text : {&arrays, &structs}) {
        const char *p = text->c_str();
        EXPECT_LE(ZNType_Skip(p), p + text->size());
        EXPECT_FALSE(ZNType_IsValid(p));
        EXPECT_EQ(ZNType_Size(p), -1);
        ZNType_SameTypes(p, p);
        std::string copy = *text;
        ZNType_Rewrite(copy.c_str(), &copy[0], 0x377);
    }
    EXPECT_TRUE(log.contains("nested more than")) << log.lines().size();

    // Pointer chains are walked without recursion, but each level counts
    // towards the limit the writers rely on.
    std::string pointers = std::string(100000, '^') + "i";
    EXPECT_FALSE(ZNType_IsValid(pointers.c_str()));
    EXPECT_EQ(ZNType_Size(pointers.c_str()), 8);
    EXPECT_EQ(ZNType_Skip(pointers.c_str()), pointers.c_str() + pointers.size());
    std::string atLimit = std::string(ZNTYPE_MAX_DEPTH, '^') + "i";
    EXPECT_TRUE(ZNType_IsValid(atLimit.c_str()));
    EXPECT_FALSE(ZNType_IsValid(("^" + atLimit).c_str()));
    EXPECT_FALSE(ZNType_IsValid(("[2" + atLimit + "]").c_str()));
    EXPECT_TRUE(ZNType_IsValid(("{?=" + atLimit.substr(1) + "}").c_str()));
}

} // namespace
