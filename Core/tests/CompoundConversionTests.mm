// Arrays, structures, unions, bit fields and pointers.
#import <Foundation/Foundation.h>

#include "ConversionFixtures.h"
#include "ConversionSupport.h"
#include "LogCapture.h"

#include <stddef.h>
#include <string.h>

#include <string>

namespace {

TEST_F(Conversion, ArrayFromALongerSequenceStoresTheFirstElements) {
    int datum[4] = {0, 0, 0, 99};
    LogCapture log;
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2), TL::Int(3), TL::Int(4), TL::Int(5)}), datum,
                    "[3i]"),
              0)
        << error();
    EXPECT_TRUE(log.contains("TestLang WARNING: bad sequence size 5 for array with 3 elements"))
        << log.text();
    EXPECT_EQ(datum[2], 3);
    EXPECT_EQ(datum[3], 99) << "stored past the array";
}

TEST_F(Conversion, ArrayFromAShorterSequenceLeavesTheRest) {
    int datum[3] = {7, 7, 7};
    LogCapture log;
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2)}), datum, "[3i]"), 0) << error();
    EXPECT_TRUE(log.contains("bad sequence size 2 for array with 3 elements")) << log.text();
    EXPECT_EQ(datum[0], 1);
    EXPECT_EQ(datum[1], 2);
    EXPECT_EQ(datum[2], 7);
    EXPECT_TL_EQ(TL::List({TL::Int(1), TL::Int(2), TL::Int(7)}), fetched(datum, "[3i]"));
}

TEST_F(Conversion, ArrayFailures) {
    int datum[3] = {0};
    EXPECT_EQ(store(TL::Int(1), datum, "[3i]"), 1);
    EXPECT_EQ(error(), "cannot convert to C array: invalid sequence");
    clearError();
    EXPECT_EQ(store(TL::List({TL::Int(1), TL::Text("x")}), datum, "[2i]"), 1);
    EXPECT_EQ(error(), "expected integer but got text\n"
                       "    (while converting element 1 of type \"i\" array)");
    EXPECT_EQ(datum[0], 1) << "earlier elements keep their values";
    clearError();
    EXPECT_EQ(store(TL::List({}), datum, "[3{Unknown}]"), 1);
    EXPECT_EQ(error(), "cannot convert to C array of type \"[3{Unknown}]\"");
    clearError();
    TL::Holder out;
    EXPECT_EQ(fetch(out, datum, "[3{Unknown}]"), 1);
    EXPECT_EQ(error(), "cannot convert from C array of type \"[3{Unknown}]\"");
    clearError();
    void *objects[2] = {(void *)0x10, nullptr};
    EXPECT_EQ(fetch(out, objects, "[2(?=@)]"), 0) << "a union member that fails is left null";
    EXPECT_EQ(fetch(out, objects, "[2{?=@}]", ZNCONV_CHECK), 1);
    EXPECT_NE(error().find("\n    (while converting struct element of type \"@\")\n"
                           "  (while converting element 0 of type \"{?=@}\" array)"),
              std::string::npos)
        << error();
    EXPECT_EQ(out.get(), nullptr);
}

TEST_F(Conversion, CharArraysTryTheLanguageFirst) {
    char datum[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(store(TL::Text("hi"), datum, "[4c]"), 0) << error();
    EXPECT_EQ(std::string(datum, 4), std::string("hi\0\0", 4));
    // A list is left to the core, element by element.
    ASSERT_EQ(store(TL::List({TL::Int('a'), TL::Int('b')}), datum, "[2C]"), 0) << error();
    EXPECT_EQ(datum[1], 'b');
    EXPECT_TL_EQ(TL::List({TL::UInt('a'), TL::UInt('b')}), fetched(datum, "[2C]"));
}

TEST_F(Conversion, StructuresFollowTheCompilersLayout) {
    FXConvMixed datum;
    memset(&datum, 0, sizeof datum);
    const char *type = FXConvMixed_Encoding();
    ASSERT_EQ(
        store(TL::List({TL::Int('z'), TL::Double(2.5), TL::Int(-3), TL::Int(40000)}), &datum, type),
        0)
        << error();
    EXPECT_EQ(datum.c, 'z');
    EXPECT_EQ(datum.d, 2.5);
    EXPECT_EQ(datum.s, -3);
    EXPECT_EQ(datum.i, 40000);
    EXPECT_TL_EQ(TL::List({TL::Int('z'), TL::Double(2.5), TL::Int(-3), TL::Int(40000)}),
                 fetched(&datum, type));
}

TEST_F(Conversion, NestedCompounds) {
    struct {
        int a;
        short b[2];
        struct {
            char x, y;
        } c;
    } datum = {};
    const char *type = "{?=\"a\"i\"b\"[2s]\"c\"{?=cc}}";
    TL::Holder value(TL::List(
        {TL::Int(1), TL::List({TL::Int(2), TL::Int(3)}), TL::List({TL::Int(4), TL::Int(5)})}));
    ASSERT_EQ(store(TL::Copy(value.get()), &datum, type), 0) << error();
    EXPECT_EQ(datum.b[1], 3);
    EXPECT_EQ(datum.c.y, 5);
    EXPECT_TL_EQ(TL::Copy(value.get()), fetched(&datum, type));
}

TEST_F(Conversion, StructureFailures) {
    int datum[2] = {0};
    EXPECT_EQ(store(TL::List({TL::Int(1), TL::Int(2), TL::Int(3)}), datum, "{?=ii}"), 1);
    EXPECT_EQ(error(), "bad sequence size 3 for structure with 2 elements");
    clearError();
    EXPECT_EQ(store(TL::Int(1), datum, "{?=ii}"), 1);
    EXPECT_EQ(error(), "cannot convert to C struct: invalid sequence");
    clearError();
    EXPECT_EQ(store(TL::List({TL::Int(1), TL::none()}), datum, "{?=ii}"), 1);
    EXPECT_EQ(error(), "expected integer but got none\n"
                       "   (while converting struct element of type \"i\")");
    clearError();
    EXPECT_EQ(store(TL::List({}), datum, "{NoSuchTag}"), 1);
    EXPECT_EQ(error(),
              "cannot convert structure to C datum; unknown signature for \"{NoSuchTag}\"");
    clearError();
    TL::Holder out;
    EXPECT_EQ(fetch(out, datum, "{NoSuchTag}"), 1);
    EXPECT_EQ(error(), "cannot convert C structure datum; unknown signature for \"{NoSuchTag}\"");
    clearError();
    EXPECT_EQ(store(TL::List({TL::Int(1), TL::Int(2)}), datum, "{?=i?}"), 1);
    EXPECT_EQ(error(), "cannot convert to C struct element: mangled type");
}

TEST_F(Conversion, StructureWithoutMembersIsFoundByItsTag) {
    ZNDStrHolder defineErr;
    ASSERT_EQ(ZNTypedef_Define("struct FXConvTagged", "{FXConvTagged=si}", 0, defineErr.get()), 0);
    struct {
        short s;
        int i;
    } datum = {};
    ASSERT_EQ(store(TL::List({TL::Int(3), TL::Int(4)}), &datum, "{FXConvTagged}"), 0) << error();
    EXPECT_EQ(datum.i, 4);
    EXPECT_TL_EQ(TL::List({TL::Int(3), TL::Int(4)}), fetched(&datum, "{FXConvTagged}"));
}

TEST_F(Conversion, UnionStoresTheSelectedMember) {
    union {
        int i;
        float f;
    } datum;
    datum.i = 0;
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Double(2.5)}), &datum, "(?=if)"), 0) << error();
    EXPECT_EQ(datum.f, 2.5f);
    int bits;
    memcpy(&bits, &datum, sizeof bits);
    EXPECT_TL_EQ(TL::List({TL::Int(-1), TL::Int(bits), TL::Double(2.5)}),
                 fetched(&datum, "(?=if)"));
    // Index -1: every member in turn; a none item skips its member.
    ASSERT_EQ(store(TL::List({TL::Int(-1), TL::Int(7), TL::none()}), &datum, "(?=if)"), 0)
        << error();
    EXPECT_EQ(datum.i, 7);
}

TEST_F(Conversion, UnionFailures) {
    int datum = 0;
    struct {
        TLValue *(*value)();
        const char *message;
    } cases[] = {
        {[] { return TL::List({}); }, "bad union index"},
        {[] {
             return TL::List({TL::Int(2), TL::Int(1)});
         },
         "bad union index 2 for union with 2 elements"},
        {[] {
             return TL::List({TL::Int(0), TL::Int(1), TL::Int(2)});
         },
         "bad sequence size 3 for union with 2 elements"},
        {[] {
             return TL::List({TL::Int(-1), TL::Int(1)});
         },
         "bad sequence size 2 for union with 2 elements"},
        {[] { return TL::List({TL::Text("first")}); },
         "expected integer but got text\n    (while converting union index)"},
        {[] { return TL::Text("x"); }, "cannot convert to C union: invalid sequence"},
        {[] {
             return TL::List({TL::Int(0), TL::Text("x")});
         },
         "expected integer but got text\n   (while converting union element of type \"i\")"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        clearError();
        EXPECT_EQ(store(c.value(), &datum, "(?=if)"), 1);
        EXPECT_EQ(error(), c.message);
    }
}

// A union's members are read under checks, so reading an int as an object
// or a C string gives a null item instead of a fault.
TEST_F(Conversion, UnionMembersThatCannotBeReadAreNull) {
    union {
        long l;
        id o;
        char *s;
    } datum;
    datum.l = 0x10;
    TL::Holder got = fetched(&datum, "(?=q@*)");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->items.size(), 4u);
    EXPECT_TL_EQ(TL::Int(0x10), TL::Holder(TL::Copy(got->items[1])));
    EXPECT_EQ(got->items[2], nullptr);
    EXPECT_EQ(got->items[3], nullptr);
    EXPECT_EQ(error(), "");
}

TEST_F(Conversion, LegacyBitFieldsUseTheFlagsPosition) {
    uint32_t word = 0xF0;
    EXPECT_TL_EQ(TL::Int(7), fetched(&word, "b3", 4));
    word = 0xFFFFFFFF;
    ASSERT_EQ(store(TL::Int(2), &word, "b3", 4), 0) << error();
    EXPECT_EQ(word, 0xFFFFFFAFu);
    // In a structure the layout places them: 3 bits, 5 bits, then an int.
    uint32_t record[2] = {0, 0};
    ASSERT_EQ(store(TL::List({TL::Int(5), TL::Int(17), TL::Int(9)}), record, "{?=b3b5i}"), 0)
        << error();
    EXPECT_EQ(record[0], 5u | (17u << 3));
    EXPECT_EQ(record[1], 9u);
    EXPECT_TL_EQ(TL::List({TL::Int(5), TL::Int(17), TL::Int(9)}), fetched(record, "{?=b3b5i}"));
}

TEST_F(Conversion, GnuBitFieldsOfA64BitUnit) {
    const char *type = FXConvWide_Encoding();
    ASSERT_NE(strstr(type, "b75Q40"), nullptr) << type;
    FXConvWide datum;
    memset(&datum, 0, sizeof datum);
    datum.lead = -1;
    datum.small = 0x7FF;
    datum.wide = 0xFFFFFFFFFFull;
    datum.tail = 0x1F;
    EXPECT_TL_EQ(TL::List({TL::Int(-1), TL::Int(0x7FF), TL::UInt(0xFFFFFFFFFFull), TL::Int(0x1F)}),
                 fetched(&datum, type));
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2), TL::UInt(0x123456789Aull), TL::Int(3)}),
                    &datum, type),
              0)
        << error();
    EXPECT_EQ(datum.lead, 1);
    EXPECT_EQ(datum.small, 2);
    EXPECT_EQ(datum.wide, 0x123456789Aull);
    EXPECT_EQ(datum.tail, 3);
    // Alone, the field's datum is its unit: the second word.
    unsigned long long *unit = reinterpret_cast<unsigned long long *>(&datum) + 1;
    EXPECT_TL_EQ(TL::UInt(0x123456789Aull), fetched(unit, "b75Q40"));
    ASSERT_EQ(store(TL::UInt(0xFFFFFFFFFFull), unit, "b75Q40"), 0) << error();
    EXPECT_EQ(datum.wide, 0xFFFFFFFFFFull);
    EXPECT_EQ(datum.small, 2);
    EXPECT_EQ(datum.tail, 3);
}

TEST_F(Conversion, PointeesAreAllocatedForLists) {
    int *datum = nullptr;
    ASSERT_EQ(store(TL::List({TL::Int(4), TL::Int(5)}), &datum, "^{?=ii}"), 0) << error();
    ASSERT_NE(datum, nullptr);
    EXPECT_EQ(datum[1], 5);
    EXPECT_TL_EQ(TL::Ptr(datum), fetched(&datum, "^{?=ii}"));
    ASSERT_EQ(store(TL::Ptr(nullptr), &datum, "^i"), 0) << error();
    EXPECT_EQ(datum, nullptr);
}

TEST_F(Conversion, PointerFailures) {
    void *datum = nullptr;
    EXPECT_EQ(store(TL::List({}), &datum, "^v"), 1);
    EXPECT_EQ(error(), "pointer type \"^v\" size is not known");
    clearError();
    EXPECT_EQ(store(TL::List({}), &datum, "^{Unknown}"), 1);
    EXPECT_EQ(error(), "pointer type \"^{Unknown}\" size is not known");
    clearError();
    EXPECT_EQ(store(TL::List({TL::Int(1)}), &datum, "^{?=ii}"), 1);
    EXPECT_EQ(error(), "bad sequence size 1 for structure with 2 elements\n"
                       "    (while converting to pointer of type \"^{?=ii}\")");
    clearError();
    // Nesting deeper than any real type fails instead of exhausting the stack.
    std::string deep(1000, '^');
    deep += "i";
    EXPECT_EQ(store(TL::List({}), &datum, deep.c_str()), 1);
    EXPECT_NE(error().find("is nested too deeply"), std::string::npos) << error().substr(0, 200);
}

TEST_F(Conversion, OwnedPointeesAreFreedWhenReplaced) {
    long base = ZNCValue_OwnedPointeeCount();
    static void *global = nullptr; // what a global variable would be
    const char *type = "^{?=i^{?=ii}}";
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::List({TL::Int(2), TL::Int(3)})}), &global, type,
                    ZNCONV_OWNED),
              0)
        << error();
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base + 2) << "the outer and the inner block";
    struct Outer {
        int i;
        int *inner;
    };
    EXPECT_EQ(static_cast<Outer *>(global)->inner[1], 3);
    ASSERT_EQ(store(TL::List({TL::Int(4), TL::none()}), &global, type, ZNCONV_OWNED), 0) << error();
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base + 1) << "both old blocks were freed";
    EXPECT_EQ(static_cast<Outer *>(global)->i, 4);
    ASSERT_EQ(store(TL::Ptr(nullptr), &global, type, ZNCONV_OWNED), 0) << error();
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base);
    EXPECT_EQ(global, nullptr);
}

// Without ownership the pointee is temporary memory, never recorded.
TEST_F(Conversion, TemporaryPointeesAreNotRecorded) {
    long base = ZNCValue_OwnedPointeeCount();
    void *datum = nullptr;
    for (unsigned long flags : {0ul, ZNCONV_AUTORELEASE, ZNCONV_CYCLIC_POOL}) {
        ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2)}), &datum, "^{?=ii}", flags), 0)
            << error();
        EXPECT_EQ(static_cast<int *>(datum)[1], 2);
    }
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base);
}

// With the option off, the parts of a compound own what they point to.
TEST_F(Conversion, WithoutAutoreleasedMemoryPartsOwnTheirValues) {
    ZNOpt_MallocAutoreleased = 0;
    long base = ZNCValue_OwnedPointeeCount();
    NSObject *object = [NSObject new];
    struct {
        id object;
        int *pointer;
    } datum = {nil, nullptr};
    const char *type = "{?=@^{?=ii}}";
    ASSERT_EQ(
        store(TL::List({TL::Object(object), TL::List({TL::Int(1), TL::Int(2)})}), &datum, type), 0)
        << error();
    EXPECT_EQ([object retainCount], 2u);
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base + 1);
    ASSERT_EQ(store(TL::List({TL::none(), TL::Ptr(nullptr)}), &datum, type), 0) << error();
    EXPECT_EQ([object retainCount], 1u);
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base);
    [object release];
}

// A pointer replaced behind the core's back keeps its block alive: someone
// may still use it.
TEST_F(Conversion, OwnedPointeeReplacedElsewhereIsNotFreed) {
    long base = ZNCValue_OwnedPointeeCount();
    void *datum = nullptr;
    ASSERT_EQ(store(TL::List({TL::Int(1), TL::Int(2)}), &datum, "^{?=ii}", ZNCONV_OWNED), 0);
    void *kept = datum;
    int other[2] = {0, 0};
    datum = other;
    ASSERT_EQ(store(TL::List({TL::Int(3), TL::Int(4)}), &datum, "^{?=ii}", ZNCONV_OWNED), 0);
    EXPECT_EQ(static_cast<int *>(kept)[1], 2);
    EXPECT_EQ(ZNCValue_OwnedPointeeCount(), base + 1);
    ASSERT_EQ(store(TL::none(), &datum, "^{?=ii}", ZNCONV_OWNED), 0);
    free(kept);
}

} // namespace
