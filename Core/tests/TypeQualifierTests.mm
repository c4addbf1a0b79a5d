// Qualifier flags, canonical qualifier order and argument directions.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"

#include <string>

namespace {

TEST(TypeQualifiers, FlagsAndAppending) {
    EXPECT_EQ(ZNType_QualifierFlags("rnoNORVv"), 0x3F);
    EXPECT_EQ(ZNType_QualifierFlags("Vv"), ZNTYPE_ONEWAY);
    EXPECT_EQ(ZNType_QualifierFlags("V"), 0);      // V is a type here
    EXPECT_EQ(ZNType_QualifierFlags("V16"), 0);
    EXPECT_EQ(ZNType_QualifierFlags("V\"x\""), 0);
    EXPECT_EQ(ZNType_QualifierFlags("ri"), ZNTYPE_CONST);
    EXPECT_EQ(ZNType_SkipQualifiers("rnVv") - "rnVv", 3);

    const struct {
        int flags;
        const char *text;
    } cases[] = {
        {ZNTYPE_ONEWAY | ZNTYPE_CONST, "V"}, {ZNTYPE_CONST, "r"}, {ZNTYPE_INOUT, "N"},
        {ZNTYPE_IN, "n"}, {ZNTYPE_OUT, "o"}, {0x08 | 0x10 | 0x01 | 0x02, "ORrn"}, {0, ""},
    };
    for (const auto &c : cases) {
        ZNDStrHolder ds;
        ZNType_AppendQualifiers(&ds, c.flags);
        EXPECT_STREQ(ds.c_str(), c.text) << c.flags;
    }
}

TEST(TypeQualifiers, NormalizeInPlace) {
    const struct {
        const char *text;
        const char *normal; // from the returned start
    } cases[] = {
        {"onr^i", "rN^i"}, {"Rr*", "rR*"}, {"Vv", "Vv"}, {"Vi", "i"}, {"Vr^i", "r^i"},
        {"ri", "i"}, {"nO@", "O@"}, {"Ri", "Ri"}, {"Ri@", "i@"}, {"OR^v", "O^v"},
        {"rrr*", "r*"}, {"i", "i"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        char *start = ZNType_NormalizeQualifiers(&text[0]);
        EXPECT_STREQ(start, c.normal) << c.text;
        EXPECT_EQ(start + strlen(start), text.c_str() + text.size()) << c.text;
    }
}

TEST(TypeQualifiers, ArgumentDirection) {
    const struct {
        const char *type;
        int direction;
    } cases[] = {
        {"^i", 6}, {"n^i", 2}, {"o^i", 4}, {"N^i", 6}, {"ri", 3}, {"i", 2}, {"v", 0},
        {"Vv", 0}, {"O@", 10}, {"R@", 0x12}, {"*", 2}, {"o*", 2}, {"\"x\"o^i", 4},
    };
    LogCapture log;
    for (const auto &c : cases)
        EXPECT_EQ(ZNType_ArgDirection(c.type), c.direction) << c.type;
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_EQ(ZNType_ArgDirection("ro^i"), ZNTYPE_CONST | ZNTYPE_IN);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"WARNING: \"const out\" type"});
}

} // namespace
