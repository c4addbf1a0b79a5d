// The converter pieces the language tables share: integer slot writes at
// the letter's width, and the unconvertible slots with and without the
// flag that lets them pass.
#include <gtest/gtest.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNConvertGeneric.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

constexpr uint64_t kFill = 0xaaaaaaaaaaaaaaaaULL;

uint64_t stored(char letter, uint64_t bits, unsigned long flags, int *status) {
    uint64_t slot = kFill;
    *status = ZNConvert_StoreInteger(&slot, letter, bits, flags);
    return slot;
}

TEST(ConvertGeneric, IntegerSlotsTakeTheLettersWidth) {
    struct Case {
        char letter;
        uint64_t bits;
        uint64_t plain;    // the slot's other bytes untouched
        uint64_t promoted; // a register-sized slot, extended
    } cases[] = {
        {'c', 0xff, 0xaaaaaaaaaaaaaaffULL, UINT64_MAX},
        {'C', 0x1ff, 0xaaaaaaaaaaaaaaffULL, 0xff},
        {'B', 1, 0xaaaaaaaaaaaaaa01ULL, 1},
        {'s', 0x8000, 0xaaaaaaaaaaaa8000ULL, 0xffffffffffff8000ULL},
        {'S', 0x18000, 0xaaaaaaaaaaaa8000ULL, 0x8000},
        {'i', (uint64_t)-1, 0xaaaaaaaaffffffffULL, UINT64_MAX},
        {'I', (uint64_t)-1, 0xaaaaaaaaffffffffULL, 0xffffffffULL},
        {'l', (uint64_t)-2, (uint64_t)-2, (uint64_t)-2},
        {'Q', UINT64_MAX, UINT64_MAX, UINT64_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(1, c.letter));
        int status = -1;
        EXPECT_EQ(stored(c.letter, c.bits, 0, &status), c.plain);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stored(c.letter, c.bits, ZNCONV_PROMOTED, &status), c.promoted);
        EXPECT_EQ(status, 0);
    }
    for (char letter : {'f', 'd', '@', '*', '\0'}) {
        int status = 0;
        EXPECT_EQ(stored(letter, 1, ZNCONV_PROMOTED, &status), kFill) << letter;
        EXPECT_EQ(status, 1);
    }
}

TEST(ConvertGeneric, UnconvertibleTypesFailUnlessTheFlagLetsThemPass) {
    KelCore_Init();
    ZNDStrHolder err;
    void *out = &out;
    EXPECT_EQ(ZNConvert_FetchGeneric(err.get(), &out, nullptr, "{S=ii}i", 0), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_STREQ(err.c_str(), "cannot convert from type \"{S=ii}\"");
    ZNDStrHolder err2;
    EXPECT_EQ(ZNConvert_StoreGeneric(err2.get(), nullptr, nullptr, "(U=id)", 0), 1);
    EXPECT_STREQ(err2.c_str(), "cannot convert to type \"(U=id)\"");
    ZNDStrHolder quiet;
    out = &out;
    EXPECT_EQ(ZNConvert_FetchGeneric(quiet.get(), &out, nullptr, "?", ZNCONV_IGNORE_UNCONVERTIBLE),
              0);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(
        ZNConvert_StoreGeneric(quiet.get(), nullptr, nullptr, "?", ZNCONV_IGNORE_UNCONVERTIBLE), 0);
    EXPECT_STREQ(quiet.c_str(), "");
}

} // namespace
