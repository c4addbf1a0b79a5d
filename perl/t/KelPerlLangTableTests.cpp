// The Perl language table through the core's conversion engine: every
// scalar type both ways at its real width, strings, character arrays,
// pointers as C data handles, Perl values as C types.
#include <gtest/gtest.h>

#include "KelPerlTestFixtures.h"
#include "KelPerlTestPerl.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/Bridge/ZNLang.h>
#include <KelPerl/KelPerl.h>

#include <cstring>
#include <objc/runtime.h>

namespace {

using Message = KelPerlTestMessage;

// Runs Perl source and returns its result, which the caller does not own; TRUE makes a failing
// snippet die instead of passing undef on. Tests hand such values to ZNCValue_Store, inspect the C
// memory it wrote, and read that back with ZNCValue_Fetch. Both return 0 on success, and a fetched
// SV carries a reference the caller must drop, by sv_2mortal or SvREFCNT_dec.
SV *perl(pTHX_ const char *code) { return eval_pv(code, TRUE); }

// Numbers are compared by their Perl text, so one expected string serves integers and floats
// alike; a null pointer reads as undef too.
std::string text(pTHX_ SV *value) {
    if (!value || !SvOK(value))
        return "undef";
    return SvPV_nolen(value);
}

// Storage for any scalar in the table. Q shows the first eight bytes as one word, in which a
// narrow value sits in the low bits on a little-endian machine.
union Slot {
    int64_t q;
    uint64_t Q;
    char bytes[16];
    void *pointer;
};

} // namespace

TEST(KelPerlLangTable, ScalarsBothWaysAtTheirWidths) {
    dTHXa(KelPerlTest_Perl());
    struct Case {
        const char *type;
        const char *input; // Perl code
        unsigned long flags;
        const char *fetched;
        uint64_t word; // the slot's first 8 bytes after the store
    } cases[] = {
        {"c", "300", 0, "44", 44},
        {"c", "-128", 0, "-128", 0x80},
        {"C", "255", 0, "255", 0xff},
        {"C", "256", 0, "0", 0},
        {"B", "7", 0, "1", 1},
        {"s", "-32768", 0, "-32768", 0x8000},
        {"S", "65535", 0, "65535", 0xffff},
        {"i", "'12abc'", 0, "12", 12},
        {"i", "-2147483648", 0, "-2147483648", 0x80000000},
        {"I", "2147483648", 0, "2147483648", 0x80000000},
        {"I", "4294967295", 0, "4294967295", 0xffffffff},
        {"l", "-9223372036854775808", 0, "-9223372036854775808", 0x8000000000000000},
        {"q", "9223372036854775807", 0, "9223372036854775807", 0x7fffffffffffffff},
        {"L", "18446744073709551615", 0, "18446744073709551615", ~0ULL},
        {"Q", "9223372036854775808", 0, "9223372036854775808", 0x8000000000000000},
        {"Q", "2**63", 0, "9223372036854775808", 0x8000000000000000},
        // Register-sized slots: the value extended to the whole word.
        {"c", "-1", 0x100, "-1", ~0ULL},
        {"C", "255", 0x100, "255", 0xff},
        {"S", "65535", 0x100, "65535", 0xffff},
        {"f", "0.5", 0, "0.5", 0x3f000000},
        {"d", "0.25", 0, "0.25", 0x3fd0000000000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.input);
        Slot slot;
        // Cleared first, so the word shows exactly which bytes the store wrote. As c, -128 gives
        // 0x80 with zeros above it; with flag 0x100, -1 fills all 64 bits.
        memset(&slot, 0, sizeof slot);
        Message err;
        ASSERT_EQ(
            ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ c.input), &slot, c.type, c.flags),
            0)
            << err.str();
        EXPECT_EQ(slot.Q, c.word);
        SV *out = nullptr;
        ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &slot, c.type, c.flags), 0)
            << err.str();
        // Narrowing shows in the text that comes back: 300 stored as c is 300 - 256 = 44, and 256
        // stored as C is 0.
        EXPECT_EQ(text(aTHX_ sv_2mortal(out)), c.fetched);
        // An unsigned value with the top bit set, such as 9223372036854775808, does not fit Perl's
        // signed integer and would turn negative unless flagged as unsigned.
        if (strchr("CSILQB", c.type[0]) && c.word >> 63) {
            EXPECT_TRUE(SvIsUV(out)); // stays positive
        }
    }
}

TEST(KelPerlLangTable, SelectorsAndStrings) {
    dTHXa(KelPerlTest_Perl());
    Message err;
    SEL sel = nullptr;
    // The leading + of a method name is dropped before the selector is looked up.
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "'+count'"), &sel, ":", 0), 0);
    EXPECT_STREQ(sel_getName(sel), "count");
    SV *out = nullptr;
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &sel, ":", 0), 0);
    EXPECT_EQ(text(aTHX_ sv_2mortal(out)), "count");

    // Text goes as UTF-8 and comes back as characters.
    char *chars = nullptr;
    // Four characters, the last one U+00E9, become five bytes of UTF-8 in C.
    SV *accented = perl(aTHX_ "\"caf\\x{e9}\"");
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, accented, &chars, "*", 0x200), 0);
    EXPECT_STREQ(chars, "caf\xc3\xa9");
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &chars, "*", 0), 0);
    EXPECT_TRUE(sv_eq(sv_2mortal(out), accented));

    // An owned slot frees what it held, also when undef stores NULL.
    char *owned = strdup("old");
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "'new'"), &owned, "*", 0x1000),
              0);
    EXPECT_STREQ(owned, "new");
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, &PL_sv_undef, &owned, "*", 0x1000), 0);
    EXPECT_EQ(owned, nullptr);
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &owned, "*", 0), 0);
    // A NULL char pointer reads as undef, not as an empty string.
    EXPECT_FALSE(SvOK(out));

    // '%' gives one unique string per text.
    const char *a = nullptr, *b = nullptr;
    ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "'atom' . 1"), &a, "%", 0);
    ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "'atom1'"), &b, "%", 0);
    // Compares the pointers, not the text: two separately built Perl strings must end at the same
    // address.
    EXPECT_EQ(a, b);
}

TEST(KelPerlLangTable, CharacterArraysCopyBytes) {
    dTHXa(KelPerlTest_Perl());
    struct Case {
        const char *type;
        const char *input;
        const char *bytes; // of 8, from "xxxxxxxx"
    } cases[] = {
        {"[3c]", "'hello'", "helxxxxx"},
        {"[8c]", "'hello'", "hello\0xx"},
        {"[8C]", "undef", "\0\0\0\0\0\0\0\0"},
        {"[4c]", "\"a\\0b\"", "a\0b\0xxxx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        char buffer[8];
        // The filler shows which bytes a store leaves alone. 'hello' in [3c] writes hel with no
        // terminator; in [8c] it writes five letters and one NUL, and two x remain.
        memset(buffer, 'x', sizeof buffer);
        Message err;
        ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ c.input), buffer, c.type, 0),
                  0);
        // Lengths are given explicitly because the expected bytes contain NULs, where a plain C
        // string would end.
        EXPECT_EQ(std::string(buffer, 8), std::string(c.bytes, 8));
    }
    char buffer[] = {'a', '\0', 'b', 'c'};
    SV *out = nullptr;
    Message err;
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, buffer, "[4c]", 0), 0);
    STRLEN length = 0;
    // All four bytes come back, the NUL among them, so the length is taken from the SV and not
    // from strlen.
    const char *bytes = SvPV(sv_2mortal(out), length);
    EXPECT_EQ(std::string(bytes, length), std::string(buffer, 4));
}

TEST(KelPerlLangTable, StructuresAreArrays) {
    dTHXa(KelPerlTest_Perl());
    struct {
        int a;
        double b;
        short c[2];
    } record = {};
    // Has to list the same fields in the same order as the struct, since the engine works out
    // offsets from it, padding before the double included.
    const char *type = "{r=id[2s]}";
    Message err;
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "[7, 1.5, [3, -4]]"), &record,
                             type, 0),
              0)
        << err.str();
    EXPECT_EQ(record.a, 7);
    EXPECT_EQ(record.b, 1.5);
    EXPECT_EQ(record.c[1], -4);
    SV *out = nullptr;
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &record, type, 0), 0) << err.str();
    sv_2mortal(out);
    SV *joined = perl(aTHX_ "sub { my $r = shift; join ',', $r->[0], $r->[1], @{$r->[2]} }");
    // The usual call sequence: the mark and argument are published with PUTBACK, and SPAGAIN
    // reloads the local stack pointer because the call may have moved the stack.
    dSP;
    PUSHMARK(SP);
    XPUSHs(out);
    PUTBACK;
    call_sv(joined, G_SCALAR);
    SPAGAIN;
    EXPECT_EQ(text(aTHX_ POPs), "7,1.5,3,-4");
    PUTBACK;
    // A plain number is not taken as a one-field structure; the store fails.
    EXPECT_NE(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ "5"), &record, type, 0), 0);
}

TEST(KelPerlLangTable, PointersAreCDataHandles) {
    dTHXa(KelPerlTest_Perl());
    int target = 5;
    int *pointer = &target;
    Message err;
    SV *handle = nullptr;
    // Fetching ^i does not read the int: the address itself is wrapped in an object of package C.
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &handle, &pointer, "^i", 0), 0);
    sv_2mortal(handle);
    EXPECT_TRUE(sv_isa(handle, "C"));
    char expected[64];
    snprintf(expected, sizeof expected, "^i@0x%lx", (unsigned long)&target);
    SV *described = perl(aTHX_ "sub { C::DESCR($_[0]) }");
    {
        // The block keeps this dSP's stack pointer local to the one call.
        dSP;
        PUSHMARK(SP);
        XPUSHs(handle);
        PUTBACK;
        call_sv(described, G_SCALAR);
        SPAGAIN;
        EXPECT_EQ(text(aTHX_ POPs), expected);
        PUTBACK;
    }
    int *back = nullptr;
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, handle, &back, "^i", 0), 0) << err.str();
    EXPECT_EQ(back, &target);

    // A mismatched type warns and stores all the same.
    perl(aTHX_ "$main::warned = ''; $SIG{__WARN__} = sub { $main::warned .= $_[0] }; 1");
    double *other = nullptr;
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, handle, &other, "^d", 0), 0);
    EXPECT_EQ(static_cast<void *>(other), static_cast<void *>(&target));
    EXPECT_NE(text(aTHX_ get_sv("main::warned", 0)).find("assigning pointer type \"^i\" to \"^d\""),
              std::string::npos);
    // The interpreter is shared with the other tests, so the handler must not stay.
    perl(aTHX_ "delete $SIG{__WARN__}; 1");

    // False values store NULL; anything else that is no handle fails.
    for (const char *code : {"0", "''", "undef"}) {
        // Refilled each time, so finding null proves that this store wrote it.
        back = &target;
        EXPECT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, perl(aTHX_ code), &back, "^i", 0), 0);
        EXPECT_EQ(back, nullptr) << code;
    }
    // A number, a plain reference and a scalar blessed into C by hand are all refused: the package
    // alone does not make a handle.
    for (const char *code : {"5", "\\5", "bless \\(my $x = 1), 'C'"}) {
        Message bad;
        EXPECT_EQ(ZNCValue_Store(&bad.text, ZNLang_KelPerl, perl(aTHX_ code), &back, "^i", 0), 1);
        EXPECT_EQ(bad.str(), "not a C datum object") << code;
    }
}

TEST(KelPerlLangTable, PerlValuesAsCTypes) {
    dTHXa(KelPerlTest_Perl());
    const char *encoding = ZNLang_CTypeEncoding(ZNLang_KelPerl, "SVPtr");
    ASSERT_NE(encoding, nullptr);
    // A pointer to this structure stands for a Perl value, so the calls below pass the SV itself
    // instead of making a C data handle.
    EXPECT_STREQ(encoding, "^{?=^vII^v}");
    SV *value = newSVpvs("kept");
    SV *slot = nullptr;
    Message err;
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, value, &slot, encoding, 0x1000), 0);
    EXPECT_EQ(slot, value);
    // The slot holds the same SV, not a copy, and with 0x1000 it counts its own reference: 1
    // becomes 2.
    EXPECT_EQ(SvREFCNT(value), 2u);
    SV *out = nullptr;
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &slot, encoding, 0), 0);
    EXPECT_EQ(out, value);
    // The fetch added a reference to the same SV; dropping it leaves the caller's and the slot's.
    SvREFCNT_dec(out);
    ASSERT_EQ(ZNCValue_Store(&err.text, ZNLang_KelPerl, &PL_sv_undef, &slot, encoding, 0x1000), 0);
    // Storing undef released what the slot held, which leaves only the test's reference.
    EXPECT_EQ(SvREFCNT(value), 1u);
    SvREFCNT_dec(value);
}

TEST(KelPerlLangTable, ValueObjectsPassAsThemselvesUnderId2Pl3) {
    dTHXa(KelPerlTest_Perl());
    SV *held = sv_2mortal(newSVpvs("inside"));
    id value = reinterpret_cast<id>(KelPerlFixture_ValueWithSV(held));
    Message err;
    SV *out = nullptr;
    // Relies on Perl_Id2Pl being 3 on entry; in that mode the SV inside the value object comes out
    // itself.
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &value, "@", 0), 0);
    EXPECT_EQ(out, held);
    SvREFCNT_dec(out);
    // Under 2 the same object arrives as a KelPerl::Object reference. The setting goes back to 3
    // straight after the fetch, as later tests share this interpreter.
    perl(aTHX_ "$KelPerl::CONFIG{Perl_Id2Pl} = 2");
    ASSERT_EQ(ZNCValue_Fetch(&err.text, ZNLang_KelPerl, &out, &value, "@", 0), 0);
    perl(aTHX_ "$KelPerl::CONFIG{Perl_Id2Pl} = 3");
    EXPECT_TRUE(sv_isa(sv_2mortal(out), "KelPerl::Object"));
    // A pointer with all bits set is rejected with a message and never sent to.
    id invalid = reinterpret_cast<id>(~0UL);
    Message bad;
    EXPECT_EQ(ZNCValue_Fetch(&bad.text, ZNLang_KelPerl, &out, &invalid, "@", 0), 1);
    EXPECT_EQ(bad.str(), "invalid object");
    KelPerlFixture_Release(reinterpret_cast<uintptr_t>(value));
}
