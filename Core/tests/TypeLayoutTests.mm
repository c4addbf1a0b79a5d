// Sizes, alignments and member layout, checked against the compiler.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "FixtureTypes.h"
#include "LogCapture.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

TEST(TypeLayout, MatchesTheCompiler) {
    LogCapture log;
    for (int i = 0; i < FXTypeCaseCount; i++) {
        const FXTypeCase &c = FXTypeCases[i];
        SCOPED_TRACE(std::string(c.label) + " " + c.encoding);
        EXPECT_TRUE(ZNType_IsValid(c.encoding));
        EXPECT_EQ(ZNType_Skip(c.encoding), c.encoding + strlen(c.encoding));
        EXPECT_EQ(ZNType_Size(c.encoding), c.size);
        EXPECT_EQ(ZNType_Alignment(c.encoding), c.alignment);
        EXPECT_EQ(ZNType_AlignedSize(c.encoding), c.size);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

struct LayoutCase {
    const char *text;
    long size;
    int alignment;
};

// Hand-written encodings, including the width-only bit fields.
TEST(TypeLayout, HandWrittenEncodings) {
    const LayoutCase cases[] = {
        {"{?=cib3b30}", 16, 4}, // 3 + 30 bits do not share a 32-bit unit
        {"{?=cd}", 16, 8},
        {"[3s]", 6, 2},
        {"(?=ci)", 4, 4},
        {"{FXNoTypedef}", -1, 8}, // no typedef for the structure
        {"{?=cb3}", 4, 4},        // the field shares the char's unit
        {"{?=csb20}", 8, 4},
        {"{?=b3b30}", 8, 4},
        {"{?=ib0c}", 8, 4}, // a zero-width field ends the unit
        {"{?=b0Q11b11Q40c}", 8, 8},
        {"{?=\"x\"i\"y\"c}", 8, 4},
        {"(?=\"a\"d\"b\"i)", 8, 8},
        {"{?=c{?=b3}}", 8, 4},
        {"{?=ri^v}", 16, 8},
        {"{?=c<v@:>}", 16, 8},
        {"b5", 0, 4},
        {"b8I5", 0, 4},
        {"b8Q5", 0, 8},
        {"?", -1, 8},
        {"^?", 8, 8},
        {"[3?]", -1, 8},
        {"{?=i?}", -1, 8},
        {"[-3i]", -1, 4},
        {"[9999999999i]", -1, 4},
        {"[2147483647{?=[2147483647i]}]", -1, 4},
        // Sizes past ZNTYPE_MAX_SIZE, also ones that would wrap a long round.
        {"j[1073741824[1073741824i]]", -1, 4},
        {"[1073741824[1073741824i]]", -1, 4},
        {"{?=[1073741824[536870912i]]c}", -1, 4},
        {"{?=[1073741824[536870912i]][1073741824[536870912i]]}", -1, 4},
        {"(?=[1073741824[1073741824i]])", -1, 4},
        {"[1073741824[16777216i]]", (long)1 << 56, 4},
        {"", -1, 1},
        {"Vv", 0, 1},
        {"r*", 8, 8},
        {"@'NSView'", 8, 8},
    };
    LogCapture log;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZNType_Size(c.text), c.size);
        EXPECT_EQ(ZNType_Alignment(c.text), c.alignment);
    }
    EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(TypeLayout, AlignedAndWordSizes) {
    EXPECT_EQ(ZNType_AlignedSize("{?=dc}"), 16);
    EXPECT_EQ(ZNType_AlignedSize("?"), -1);
    EXPECT_EQ(ZNType_WordSize("c"), 8);
    EXPECT_EQ(ZNType_WordSize("[9c]"), 16);
    EXPECT_EQ(ZNType_WordSize("D"), 16);
    EXPECT_EQ(ZNType_WordSize("v"), 0);
    EXPECT_EQ(ZNType_WordSize("?"), -1);
}

TEST(TypeLayout, UnsizableTypesWarn) {
    LogCapture log;
    EXPECT_EQ(ZNType_Size("Z"), -1);
    EXPECT_EQ(ZNType_Size("{?=iZ}"), -1);
    EXPECT_EQ(ZNType_Size("|c"), -1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"WARNING: sizing illegal type 'Z'",
                                                     "WARNING: sizing illegal type 'Z'",
                                                     "WARNING: sizing illegal type '|'"}));
    log.clear();
    EXPECT_EQ(ZNType_Size("{?=b40}"), -1); // wider than its unit
    EXPECT_EQ(ZNType_Size("{?=b0I33}"), -1);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Assertion failed"));
    log.clear();
    EXPECT_EQ(ZNType_Alignment("Z"), 1); // only sizing warns
    EXPECT_TRUE(log.lines().empty());
}

// Reads a member through the offset and bit the walk gives.
unsigned long long readMember(const void *base, const ZNTypeMember &m) {
    const char *at = static_cast<const char *>(base) + m.offset;
    int width = ZNType_Number(m.type);
    if (*m.type == 'b') {
        long unit = ZNType_Alignment(m.type); // a field's unit is as large as its alignment
        unsigned long long word = 0;
        memcpy(&word, at, (size_t)unit);
        return (word >> m.bit) & ((1ULL << width) - 1);
    }
    unsigned long long value = 0;
    memcpy(&value, at, (size_t)ZNType_Size(m.type) > 8 ? 8 : (size_t)ZNType_Size(m.type));
    return value;
}

std::vector<unsigned long long> readAll(const char *encoding, const void *base) {
    std::vector<unsigned long long> values;
    ZNTypeMember m;
    for (int r = ZNType_FirstMember(encoding, &m); r == 1; r = ZNType_NextMember(&m))
        values.push_back(readMember(base, m));
    return values;
}

TEST(TypeLayout, MemberWalkReadsWhatTheCompilerWrote) {
    struct FXBitsMixed mixed;
    struct FXBitsWide wide;
    struct FXBitsShort shorts;
    struct FXNested nested;
    FXFillStructures(&mixed, &wide, &shorts, &nested);

    EXPECT_EQ(readAll(@encode(struct FXBitsMixed), &mixed),
              (std::vector<unsigned long long>{'c', 0xFFFFFFFBULL, 6, 0x2ABCDEF1}));
    EXPECT_EQ(readAll(@encode(struct FXBitsWide), &wide),
              (std::vector<unsigned long long>{0x5A5, 0xFEDCBA9876ULL, 'w'}));
    EXPECT_EQ(readAll(@encode(struct FXBitsShort), &shorts),
              (std::vector<unsigned long long>{'s', 300, 411, 0xFFFE}));
    // The same structure written with width-only fields lays out alike.
    EXPECT_EQ(readAll("{?=\"c\"c\"i\"i\"x\"b3\"y\"b30}", &mixed),
              (std::vector<unsigned long long>{'c', 0xFFFFFFFBULL, 6, 0x2ABCDEF1}));

    ZNTypeMember m;
    std::vector<long> offsets;
    for (int r = ZNType_FirstMember(@encode(struct FXNested), &m); r == 1;
         r = ZNType_NextMember(&m))
        offsets.push_back(m.offset);
    EXPECT_EQ(offsets, std::vector<long>(FXNestedOffsets, FXNestedOffsets + 7));
}

TEST(TypeLayout, MemberWalkReportsNamesAndEnds) {
    ZNTypeMember m;
    ASSERT_EQ(ZNType_FirstMember("{?=\"first\"c\"second\"b3}", &m), 1);
    EXPECT_EQ(std::string(m.name, (size_t)m.nameLength), "first");
    ASSERT_EQ(ZNType_NextMember(&m), 1);
    EXPECT_EQ(std::string(m.name, (size_t)m.nameLength), "second");
    EXPECT_EQ(m.index, 1);
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.bit, 8);
    EXPECT_EQ(ZNType_NextMember(&m), 0);

    ASSERT_EQ(ZNType_FirstMember("(?=ci[2d])", &m), 1);
    int members = 1;
    while (ZNType_NextMember(&m) == 1) {
        EXPECT_EQ(m.offset, 0);
        members++;
    }
    EXPECT_EQ(members, 3);

    EXPECT_EQ(ZNType_FirstMember("{?=}", &m), 0);
    EXPECT_EQ(ZNType_FirstMember("{FXNoTypedef}", &m), -1);
    EXPECT_EQ(ZNType_FirstMember("i", &m), -1);
    ASSERT_EQ(ZNType_FirstMember("{?=i?c}", &m), 1);
    EXPECT_EQ(ZNType_NextMember(&m), -1);
    EXPECT_EQ(ZNType_NextMember(&m), -1);
}

} // namespace
