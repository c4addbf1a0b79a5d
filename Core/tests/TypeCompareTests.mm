// Comparing encodings.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

namespace {

struct PairCase {
    const char *a;
    const char *b;
    bool same;
};

TEST(TypeCompare, SameTypes) {
    const PairCase cases[] = {
        {"v16@0:8", "v@:", true}, // offsets are ignored
        {"v+16@+0:+8", "v@:", true},
        {"Vv16@0:8", "v@:", true}, // and qualifiers
        {"ri", "i", true},
        {"q", "l", true}, // the same size here
        {"Q", "L", true},
        {"q", "Q", false},
        {"i", "I", false},
        {"@\"NSString\"", "@", true}, // one class name: still objects alike
        {"@'NSString'", "@\"NSString\"", true},
        {"@\"NSString\"", "@\"NSArray\"", false},
        {"[3i]", "[3i]", true},
        {"[3i]", "[4i]", false},
        {"{_NSRange=QQ}", "{NSRange=QQ}", true},
        {"{_NSRange=QQ}", "{_NSRange}", true},
        {"{objc_class=#}", "{_objc_class=#}", true},
        {"{?=dd}", "{_NSPoint=dd}", true}, // names that begin differently: members decide
        {"{_NSPoint=dd}", "{_NSSize=dd}", false},
        {"{foo=i}", "{foo=d}", false},
        {"{_NSRange=QQ}", "{_NSRange=qq}", false},
        {"{?=\"a\"i\"b\"c}", "{?=ic}", true},
        {"{?=@\"b\"i}", "{?=@i}", true}, // inside a compound the quote names a member
        {"{?}", "{?=i}", false},
        {"(?=ci)", "(ci)", true},
        {"b3", "b3", true},
        {"b3", "b4", false},
        {"b8I3", "b3", true},
        {"b8I3", "b9I3", false},
        {"^i", "^i", true},
        {"^i", "^c", false},
        {"^v", "^i", false},
        {"<v@:>", "<v@:>", true},
        {"<v@>", "<v@:>", false},
        {"jd", "jf", false},
        {"![16,16i]", "![16,16i]", true},
        {"v@:", "v@", false},
        {"", "", true},
        {"i", "", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ZNType_SameTypes(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(ZNType_SameTypes(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
    EXPECT_FALSE(ZNType_SameTypes(nullptr, "i"));
}

TEST(TypeCompare, Compatible) {
    const PairCase cases[] = {
        {"v", "i", true},   {"i", "v", true},  {"v", "{?=ii}", true}, {"rv", "d", true},
        {"^i", "^i", true}, {"i", "c", false}, {"ri", "i", true},     {"{?=ii}", "{?=ii}", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ZNType_Compatible(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_FALSE(ZNType_Compatible("v", nullptr));
    EXPECT_FALSE(ZNType_Compatible(nullptr, "v"));
}

} // namespace
