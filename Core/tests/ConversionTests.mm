// Store and fetch of scalars, objects, selectors and strings; null and
// misaligned addresses; coercion.
#import <Foundation/Foundation.h>

#include "ConversionSupport.h"
#include "GuardedText.h"

#include <float.h>
#include <limits.h>
#include <string.h>

#include <vector>

namespace {

struct ScalarCase {
    const char *type;
    TLValue *(*make)();
    std::vector<unsigned char> bytes; // what the datum holds afterwards
    TLValue *(*expect)();             // what a fetch gives back
};

template <class T> std::vector<unsigned char> bytesOf(T v) {
    std::vector<unsigned char> b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
}

TEST_F(Conversion, ScalarsRoundTripAtTheirRealWidth) {
    const ScalarCase cases[] = {
        {"c", [] { return TL::Int(-128); }, bytesOf<signed char>(-128),
         [] { return TL::Int(-128); }},
        {"C", [] { return TL::Int(255); }, bytesOf<unsigned char>(255),
         [] { return TL::UInt(255); }},
        {"B", [] { return TL::Int(1); }, bytesOf<unsigned char>(1), [] { return TL::UInt(1); }},
        {"s", [] { return TL::Int(-32768); }, bytesOf<short>(-32768),
         [] { return TL::Int(-32768); }},
        {"S", [] { return TL::Int(65535); }, bytesOf<unsigned short>(65535),
         [] { return TL::UInt(65535); }},
        {"i", [] { return TL::Int(-1); }, bytesOf<int>(-1), [] { return TL::Int(-1); }},
        {"I", [] { return TL::UInt(UINT_MAX); }, bytesOf<unsigned>(UINT_MAX),
         [] { return TL::UInt(UINT_MAX); }},
        {"l", [] { return TL::Int(LONG_MIN); }, bytesOf<long>(LONG_MIN),
         [] { return TL::Int(LONG_MIN); }},
        {"L", [] { return TL::UInt(1ull << 63); }, bytesOf<unsigned long>(1ul << 63),
         [] { return TL::UInt(1ull << 63); }},
        {"q", [] { return TL::Int(-1); }, bytesOf<long long>(-1), [] { return TL::Int(-1); }},
        {"Q", [] { return TL::UInt(1ull << 63); }, bytesOf<unsigned long long>(1ull << 63),
         [] { return TL::UInt(1ull << 63); }},
        {"f", [] { return TL::Double(2.5); }, bytesOf<float>(2.5f), [] { return TL::Double(2.5); }},
        {"d", [] { return TL::Double(DBL_MAX); }, bytesOf<double>(DBL_MAX),
         [] { return TL::Double(DBL_MAX); }},
        {"\"name\"ri", [] { return TL::Int(7); }, bytesOf<int>(7), [] { return TL::Int(7); }},
    };
    for (const ScalarCase &c : cases) {
        SCOPED_TRACE(c.type);
        unsigned char datum[16];
        memset(datum, 0xAA, sizeof datum);
        ASSERT_EQ(store(c.make(), datum, c.type), 0) << error();
        EXPECT_EQ(std::vector<unsigned char>(datum, datum + c.bytes.size()), c.bytes);
        EXPECT_EQ(datum[c.bytes.size()], 0xAA) << "wrote past the datum";
        EXPECT_TL_EQ(c.expect(), fetched(datum, c.type));
    }
}

TEST_F(Conversion, LongDoubleGoesThroughADouble) {
    long double datum = 0;
    ASSERT_EQ(store(TL::Double(1.5), &datum, "D"), 0) << error();
    EXPECT_EQ(datum, 1.5L);
    datum = 0.1L; // not exactly a double: read to the nearest one
    EXPECT_TL_EQ(TL::Double(0.1), fetched(&datum, "D"));
}

// A register-sized slot holds the letter's value extended to 64 bits.
TEST_F(Conversion, PromotedSlotsAreExtendedTo64Bits) {
    int64_t slot = 0x5555555555555555;
    ASSERT_EQ(store(TL::Int(-1), &slot, "c", ZNCONV_PROMOTED), 0) << error();
    EXPECT_EQ(slot, -1);
    ASSERT_EQ(store(TL::Int(0xFFFF), &slot, "S", ZNCONV_PROMOTED), 0) << error();
    EXPECT_EQ(slot, 0xFFFF);
    slot = 0x12345678FFFFFFFE;
    EXPECT_TL_EQ(TL::Int(-2), fetched(&slot, "i", ZNCONV_PROMOTED));
}

// The flag concerns the whole datum, never the parts of a compound.
TEST_F(Conversion, PromotionIsDroppedForParts) {
    unsigned char datum[8];
    memset(datum, 0xAA, sizeof datum);
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2)}), datum, "{?=cc}", ZNCONV_PROMOTED), 0)
        << error();
    EXPECT_EQ(datum[0], 1);
    EXPECT_EQ(datum[1], 2);
    EXPECT_EQ(datum[2], 0xAA);
}

TEST_F(Conversion, ConverterErrorsReachTheCaller) {
    int datum = 3;
    EXPECT_EQ(store(TL::Text("x"), &datum, "i"), 1);
    EXPECT_EQ(error(), "expected integer but got text");
    EXPECT_EQ(datum, 3);
}

TEST_F(Conversion, UnconvertibleTypes) {
    struct {
        const char *type;
        const char *shown;
    } cases[] = {{"jd", "jd"}, {"![16,16i]", "![16,16i]"}, {"t", "t"}, {"T", "T"}, {"?", "?"}};
    for (auto &c : cases) {
        SCOPED_TRACE(c.type);
        alignas(16) unsigned char datum[32] = {0};
        clearError();
        EXPECT_EQ(store(TL::Int(1), datum, c.type), 1);
        EXPECT_EQ(error(), std::string("cannot convert to type \"") + c.shown + "\"");
        clearError();
        TL::Holder out;
        EXPECT_EQ(fetch(out, datum, c.type), 1);
        EXPECT_EQ(error(), std::string("cannot convert from type \"") + c.shown + "\"");
        clearError();
        EXPECT_EQ(store(TL::Int(1), datum, c.type, ZNCONV_IGNORE_UNCONVERTIBLE), 0);
        EXPECT_EQ(fetch(out, datum, c.type, ZNCONV_IGNORE_UNCONVERTIBLE), 0);
        EXPECT_EQ(error(), "");
    }
}

TEST_F(Conversion, VoidAcceptsAnything) {
    int datum = 9;
    EXPECT_EQ(store(TL::List({TL::Text("x")}), &datum, "v"), 0);
    EXPECT_EQ(datum, 9);
    EXPECT_TL_EQ(TL::none(), fetched(&datum, "v"));
}

TEST_F(Conversion, SelectorsByName) {
    SEL datum = nullptr;
    ASSERT_EQ(store(TL::Text("initWithFormat:"), &datum, ":"), 0) << error();
    EXPECT_STREQ(sel_getName(datum), "initWithFormat:");
    EXPECT_TL_EQ(TL::Sel("initWithFormat:"), fetched(&datum, ":"));
    // The canonical alias of a selector pointer is ':'.
    EXPECT_TL_EQ(TL::Sel("initWithFormat:"), fetched(&datum, "^{objc_selector}"));
}

TEST_F(Conversion, CStringsAndAtoms) {
    char *owned = nullptr;
    ASSERT_EQ(store(TL::Text("first"), &owned, "*", ZNCONV_OWNED), 0) << error();
    ASSERT_EQ(store(TL::Text("second"), &owned, "*", ZNCONV_OWNED), 0) << error(); // frees "first"
    EXPECT_STREQ(owned, "second");
    EXPECT_TL_EQ(TL::Text("second"), fetched(&owned, "*"));
    ASSERT_EQ(store(TL::none(), &owned, "*", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ(owned, nullptr);
    EXPECT_TL_EQ(TL::none(), fetched(&owned, "*"));

    const char *a = nullptr, *b = nullptr;
    ASSERT_EQ(store(TL::Text("atom"), &a, "%"), 0) << error();
    ASSERT_EQ(store(TL::Text("atom"), &b, "%"), 0) << error();
    EXPECT_EQ(a, b);
    EXPECT_TL_EQ(TL::Text("atom"), fetched(&a, "%"));
}

TEST_F(Conversion, ObjectsAndClasses) {
    NSObject *object = [[NSObject new] autorelease];
    id datum = nil;
    ASSERT_EQ(store(TL::Object(object), &datum, "@"), 0) << error();
    EXPECT_EQ(datum, object);
    EXPECT_TL_EQ(TL::Object(object), fetched(&datum, "@"));
    // The canonical alias of an object pointer is '@'.
    EXPECT_TL_EQ(TL::Object(object), fetched(&datum, "^{objc_object}"));

    Class cls = Nil;
    ASSERT_EQ(store(TL::Klass([NSString class]), &cls, "#"), 0) << error();
    EXPECT_EQ(cls, [NSString class]);
    EXPECT_TL_EQ(TL::Klass([NSString class]), fetched(&cls, "#"));
    EXPECT_EQ(store(TL::Object(object), &cls, "#"), 1);
    EXPECT_EQ(error(), "expected class, but got instance");
    EXPECT_EQ(cls, [NSString class]) << "the old class is put back";
}

TEST_F(Conversion, OwnedObjectsAreRetainedAndReleased) {
    NSObject *first = [NSObject new];
    NSObject *second = [NSObject new];
    id datum = nil;
    ASSERT_EQ(store(TL::Object(first), &datum, "@", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ([first retainCount], 2u);
    ASSERT_EQ(store(TL::Object(second), &datum, "@", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ([first retainCount], 1u);
    EXPECT_EQ([second retainCount], 2u);
    // A string the converter makes survives its autorelease pool.
    ASSERT_EQ(store(TL::Text("made"), &datum, "@", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ([second retainCount], 1u);
    EXPECT_TRUE([(NSString *)datum isEqualToString:@"made"]);
    // Classes are never retained.
    Class cls = Nil;
    unsigned long before = [[NSString class] retainCount];
    ASSERT_EQ(store(TL::Klass([NSString class]), &cls, "#", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ([[NSString class] retainCount], before);
    [datum release];
    [first release];
    [second release];
}

TEST_F(Conversion, RuntimeTypeCheckRefusesTheWrongClass) {
    ZNOpt_RuntimeTypeCheck = 1;
    NSObject *object = [[NSObject new] autorelease];
    NSString *text = @"text";
    for (const char *type : {"@'NSString'", "@\"NSString\""}) {
        SCOPED_TRACE(type);
        clearError();
        id datum = text;
        EXPECT_EQ(store(TL::Object(object), &datum, type), 1);
        EXPECT_NE(error().find("bad object type: "), std::string::npos) << error();
        EXPECT_NE(error().find("is not a kind of NSString"), std::string::npos) << error();
        EXPECT_EQ(datum, text) << "the old object is put back";
        clearError();
        datum = object;
        TL::Holder out;
        EXPECT_EQ(fetch(out, &datum, type), 1);
        EXPECT_NE(error().find("bad object type: "), std::string::npos) << error();
        EXPECT_EQ(out.get(), nullptr);
    }
}

TEST_F(Conversion, CheckedObjectsMustBeObjects) {
    long garbage[2] = {0x10, 0};
    id datum = (id)garbage;
    TL::Holder out;
    EXPECT_EQ(fetch(out, &datum, "@", ZNCONV_CHECK), 1);
    char expected[64];
    snprintf(expected, sizeof expected, "(object at 0x%lx)", (unsigned long)(uintptr_t)garbage);
    EXPECT_NE(error().find(expected), std::string::npos) << error();
    clearError();
    EXPECT_EQ(store(TL::none(), &datum, "@", ZNCONV_CHECK), 1);
    EXPECT_NE(error().find(expected), std::string::npos) << error();
    EXPECT_EQ(datum, (id)garbage);
}

// A checked C string is read only when it can be read.
TEST_F(Conversion, CheckedStringsMustBeReadable) {
    const char *datum = reinterpret_cast<const char *>(0x10);
    TL::Holder out;
    EXPECT_EQ(fetch(out, &datum, "*", ZNCONV_CHECK), 1);
    EXPECT_EQ(error(), "illegal address (\"c\"@0x10)");
    clearError();
    datum = nullptr;
    EXPECT_EQ(store(TL::Text("fresh"), &datum, "*", ZNCONV_CHECK | ZNCONV_OWNED), 0) << error();
    EXPECT_STREQ(datum, "fresh");
    EXPECT_TL_EQ(TL::Text("fresh"), fetched(&datum, "*", ZNCONV_CHECK));
    free(const_cast<char *>(datum));
}

// The check reads up to the NUL and never past it, over page boundaries.
TEST_F(Conversion, CheckedStringsAreProbedUpToTheirEnd) {
    for (size_t length : {(size_t)0, (size_t)10, (size_t)10000}) {
        GuardedText text(std::string(length, 'k'));
        const char *datum = text.get();
        SCOPED_TRACE(length);
        EXPECT_TL_EQ(TL::Text(std::string(length, 'k').c_str()),
                     fetched(&datum, "*", ZNCONV_CHECK));
        text.get()[length] = 'k'; // now it runs into the page that cannot be read
        TL::Holder out;
        EXPECT_EQ(fetch(out, &datum, "*", ZNCONV_CHECK), 1);
        EXPECT_EQ(error().rfind("illegal address (\"c\"@0x", 0), 0u) << error();
        clearError();
    }
}

TEST_F(Conversion, NullAndMisalignedAddresses) {
    EXPECT_EQ(store(TL::Int(1), nullptr, "i"), 1);
    EXPECT_EQ(error(), "cannot write value at NULL address");
    clearError();
    TL::Holder out;
    EXPECT_EQ(fetch(out, nullptr, "i"), 1);
    EXPECT_EQ(error(), "cannot read value from NULL address");
    clearError();
    EXPECT_EQ(store(TL::Int(1), nullptr, "i", ZNCONV_CHECK), 1);
    EXPECT_EQ(error(), "NULL pointer (\"i\"@0x0)");
    clearError();

    alignas(8) char buffer[16] = {0};
    char expected[64];
    snprintf(expected, sizeof expected, "illegal address (\"d\"@0x%lx)",
             (unsigned long)(uintptr_t)(buffer + 1));
    EXPECT_EQ(fetch(out, buffer + 1, "d", ZNCONV_CHECK), 1);
    EXPECT_EQ(error(), expected);
    clearError();
    // Unchecked, x86-64 reads and writes unaligned data.
    EXPECT_EQ(store(TL::Double(2.5), buffer + 1, "d"), 0) << error();
    EXPECT_TL_EQ(TL::Double(2.5), fetched(buffer + 1, "d"));
}

TEST_F(Conversion, MissingTableOrTypeIsAnError) {
    int datum = 0;
    TLValue *v = TL::Int(1);
    TL::Holder hold(v);
    EXPECT_EQ(ZNCValue_Store(err.get(), nullptr, v, &datum, "i", 0), 1);
    EXPECT_EQ(error(), "no language table");
    clearError();
    EXPECT_EQ(ZNCValue_Store(err.get(), lang, v, &datum, nullptr, 0), 1);
    EXPECT_EQ(error(), "no type");
}

TEST_F(Conversion, CoerceGivesWhatTheTypeMakesOfAValue) {
    struct {
        const char *type;
        TLValue *(*in)();
        TLValue *(*out)();
    } cases[] = {
        {"C", [] { return TL::Int(300); }, [] { return TL::UInt(44); }},
        {"f", [] { return TL::Double(0.1); }, [] { return TL::Double((double)0.1f); }},
        {"{?=ci}",
         [] {
             return TL::List({TL::Int(257), TL::Int(-1)});
         },
         [] {
             return TL::List({TL::Int(1), TL::Int(-1)});
         }},
        {"[2S]", [] { return TL::List({TL::Int(-1)}); },
         [] {
             return TL::List({TL::UInt(65535), TL::UInt(0)});
         }},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.type);
        TL::Holder in(c.in());
        void *out = nullptr;
        ASSERT_EQ(ZNCValue_Coerce(err.get(), lang, in.get(), &out, c.type, 0), 0) << error();
        TL::Holder got(static_cast<TLValue *>(out));
        EXPECT_TL_EQ(c.out(), got);
    }
}

TEST_F(Conversion, CoerceFailures) {
    TL::Holder in(TL::Int(1));
    void *out = nullptr;
    EXPECT_EQ(ZNCValue_Coerce(err.get(), lang, in.get(), &out, "{Unknown}", 0), 1);
    EXPECT_EQ(error(), "cannot convert type \"{Unknown}\"");
    EXPECT_EQ(out, nullptr);
    clearError();
    EXPECT_EQ(ZNCValue_Coerce(err.get(), lang, in.get(), &out, "*", 0), 1);
    EXPECT_EQ(error(), "expected text but got integer");
}

} // namespace
