// The converters of the built-in ObjC language, through the conversion engine.
#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "ValueFixtures.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

class ObjCLang : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        lang = ZNLang_ObjC;
        ASSERT_NE(lang, nullptr);
    }
    int store(id value, void *address, const char *type, unsigned long flags = 0) {
        ZNDStr_Clear(err.get());
        return ZNCValue_Store(err.get(), lang, value, address, type, flags);
    }
    int fetch(id *out, void *address, const char *type, unsigned long flags = 0) {
        ZNDStr_Clear(err.get());
        return ZNCValue_Fetch(err.get(), lang, out, address, type, flags);
    }
    id fetched(void *address, const char *type, unsigned long flags = 0) {
        id out = nil;
        EXPECT_EQ(fetch(&out, address, type, flags), 0) << error();
        return out;
    }
    std::string error() const { return err.c_str(); }

    ZNLang *lang = nullptr;
    ZNDStrHolder err;
};

template <class T> std::vector<unsigned char> bytesOf(T v) {
    std::vector<unsigned char> b(sizeof v);
    memcpy(b.data(), &v, sizeof v);
    return b;
}

TEST_F(ObjCLang, TableIsTheOneNamedObjC) {
    EXPECT_EQ(ZNLang_Find("ObjC"), lang);
    EXPECT_EQ(ZNLang_CreateObjC(), lang);
    EXPECT_EQ(lang->trampolineCount, -1);
    int handle = 0;
    EXPECT_EQ(lang->retainMethod(&handle), &handle);
    ZNDStrHolder text;
    EXPECT_EQ(lang->decompileMethod(&handle, text.get()), 1);
    EXPECT_STREQ(text.c_str(), "cannot decompile ObjC");
    ZNDStr_Clear(text.get());
    EXPECT_EQ(lang->compileMethod(nullptr, nullptr, nullptr, nullptr, nullptr, text.get()),
              nullptr);
    EXPECT_STREQ(text.c_str(), "cannot compile ObjC (yet)");
}

struct IntegerCase {
    const char *type;
    id value;
    std::vector<unsigned char> bytes;
};

TEST_F(ObjCLang, IntegersAreStoredAtTheirRealWidth) {
    const IntegerCase cases[] = {
        {"c", @"7", bytesOf<char>('7')}, // a string gives its first character
        {"c", [NSNumber numberWithLong:300], bytesOf<char>(44)},
        {"C", @"A", bytesOf<unsigned char>('A')},
        {"B", [NSNumber numberWithLong:2], bytesOf<unsigned char>(1)},
        {"s", @"-12", bytesOf<short>(-12)},
        {"S", [NSNumber numberWithLong:65535], bytesOf<unsigned short>(65535)},
        {"i", @"42", bytesOf<int>(42)},
        {"I", [NSNumber numberWithUnsignedLong:UINT_MAX], bytesOf<unsigned>(UINT_MAX)},
        {"l", [NSNumber numberWithLong:-5], bytesOf<long>(-5)},
        {"L", @"18446744073709551615", bytesOf<unsigned long>(ULONG_MAX)},
        {"q", [NSNumber numberWithLongLong:(1LL << 32) + 5], bytesOf<long long>((1LL << 32) + 5)},
        {"Q", [NSNumber numberWithUnsignedLongLong:ULLONG_MAX],
         bytesOf<unsigned long long>(ULLONG_MAX)},
    };
    for (const IntegerCase &c : cases) {
        SCOPED_TRACE(c.type);
        unsigned char datum[16];
        memset(datum, 0xAA, sizeof datum);
        ASSERT_EQ(store(c.value, datum, c.type), 0) << error();
        EXPECT_EQ(std::vector<unsigned char>(datum, datum + c.bytes.size()), c.bytes);
        EXPECT_EQ(datum[c.bytes.size()], 0xAA) << "wrote past the datum";
    }
}

TEST_F(ObjCLang, WideIntegersKeepTheirValueAndSign) {
    long long q = (1LL << 32) + 5;
    EXPECT_EQ([fetched(&q, "q") longLongValue], (1LL << 32) + 5);
    long l = -5;
    EXPECT_EQ([fetched(&l, "l") longValue], -5);
    unsigned long long uq = ULLONG_MAX;
    NSNumber *big = fetched(&uq, "Q");
    EXPECT_EQ([big unsignedLongLongValue], ULLONG_MAX);
    EXPECT_EQ([big compare:[NSNumber numberWithInt:0]], NSOrderedDescending)
        << "came back negative";
    unsigned char flag = 1;
    EXPECT_TRUE([fetched(&flag, "B") boolValue]);
}

TEST_F(ObjCLang, PromotedSlotsAreExtendedToTheRegister) {
    int64_t slot = 0;
    ASSERT_EQ(store([NSNumber numberWithLong:-1], &slot, "c", ZNCONV_PROMOTED), 0) << error();
    EXPECT_EQ(slot, -1);
    ASSERT_EQ(store([NSNumber numberWithLong:255], &slot, "C", ZNCONV_PROMOTED), 0) << error();
    EXPECT_EQ(slot, 255);
    ASSERT_EQ(store([NSNumber numberWithLong:-1], &slot, "l", ZNCONV_PROMOTED), 0) << error();
    EXPECT_EQ(slot, -1) << "a long is not cut to 32 bits";
    slot = (int64_t)0xFFFFFFFFFFFFFF80LL;
    EXPECT_EQ([fetched(&slot, "c", ZNCONV_PROMOTED) longValue], -128);
}

TEST_F(ObjCLang, NumbersRefuseOtherObjects) {
    int i = 0;
    double d = 0;
    id array = [NSArray array];
    struct {
        const char *type;
        id value;
        void *address;
        const char *message;
    } cases[] = {
        {"i", array, &i, "is not an integer"},  {"c", array, &i, "is not a string or integer"},
        {"i", @"abc", &i, "is not an integer"}, {"i", nil, &i, "object nil is not an integer"},
        {"d", array, &d, "is not a number"},    {"d", @"x1", &d, "is not a number"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(store(c.value, c.address, c.type), 1);
        EXPECT_NE(error().find(c.message), std::string::npos) << error();
    }
    float f = 0;
    ASSERT_EQ(store(@"2.5", &f, "f"), 0) << error();
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ([fetched(&f, "f") doubleValue], 2.5);
}

TEST_F(ObjCLang, SelectorsAreNamedByStrings) {
    SEL sel = nullptr;
    EXPECT_EQ(fetched(&sel, ":"), nil);
    ASSERT_EQ(store(@"-count", &sel, ":"), 0) << error();
    EXPECT_STREQ(sel_getName(sel), "count");
    EXPECT_TRUE([fetched(&sel, ":") isEqual:@"count"]);
    EXPECT_EQ(store([NSNumber numberWithInt:1], &sel, ":"), 1);
    EXPECT_NE(error().find("cannot convert object"), std::string::npos) << error();
}

TEST_F(ObjCLang, CStringsAreUtf8) {
    char *text = nullptr;
    EXPECT_EQ(fetched(&text, "*"), nil);
    NSString *accented = [NSString stringWithUTF8String:"h\xc3\xa9llo"];
    ASSERT_EQ(store(accented, &text, "*"), 0) << error();
    EXPECT_STREQ(text, "h\xc3\xa9llo");
    EXPECT_TRUE([fetched(&text, "*") isEqual:accented]);

    // Owned: a heap copy replaces (and frees) the string that was there.
    text = strdup("old");
    ASSERT_EQ(store(@"new", &text, "*", ZNCONV_OWNED), 0) << error();
    EXPECT_STREQ(text, "new");
    ASSERT_EQ(store(nil, &text, "*", ZNCONV_OWNED), 0) << error();
    EXPECT_EQ(text, nullptr);

    EXPECT_EQ(store([NSArray array], &text, "*"), 1);
    EXPECT_NE(error().find("is not a string"), std::string::npos) << error();
}

TEST_F(ObjCLang, AtomsAreUnique) {
    const char *a = nullptr, *b = nullptr;
    ASSERT_EQ(store([NSMutableString stringWithString:@"atom"], &a, "%"), 0) << error();
    ASSERT_EQ(store(@"atom", &b, "%"), 0) << error();
    EXPECT_STREQ(a, "atom");
    EXPECT_EQ(a, b);
    EXPECT_TRUE([fetched(&a, "%") isEqual:@"atom"]);
}

TEST_F(ObjCLang, CharArraysTakeAsMuchTextAsFits) {
    char two[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(store(@"abc", two, "[2c]"), 0) << error();
    EXPECT_EQ(std::string(two, 4), "abxx") << "no terminator when the text fills the array";

    char five[5] = {'x', 'x', 'x', 'x', 'x'};
    ASSERT_EQ(store(@"abc", five, "[5c]"), 0) << error();
    EXPECT_EQ(std::string(five, 5), std::string("abc\0x", 5));
    EXPECT_TRUE([fetched(five, "[5c]") isEqual:@"abc"]) << "the text ends at its NUL";

    ASSERT_EQ(store(nil, five, "[5c]"), 0) << error();
    EXPECT_EQ(std::string(five, 5), std::string("abc\0x", 5));

    // Other objects are converted element by element.
    char three[3] = {0, 0, 0};
    NSArray *codes =
        [NSArray arrayWithObjects:[NSNumber numberWithInt:1], [NSNumber numberWithInt:2],
                                  [NSNumber numberWithInt:3], nil];
    ASSERT_EQ(store(codes, three, "[3c]"), 0) << error();
    EXPECT_EQ(std::string(three, 3), "\1\2\3");
}

TEST_F(ObjCLang, PointersBecomeDataObjects) {
    int target = 7;
    int *pointer = &target;
    ZNCDatum *datum = fetched(&pointer, "^i");
    ASSERT_TRUE([datum isKindOfClass:[ZNCDatum class]]);
    EXPECT_STREQ([datum encoding], "i");
    EXPECT_EQ([datum address], &target);

    int other = 0;
    ASSERT_EQ(store([ZNCDatum cdatumWithEncoding:"i" atAddress:&other], &pointer, "^i"), 0)
        << error();
    EXPECT_EQ(pointer, &other);
    ASSERT_EQ(store([NSValue valueWithPointer:&target], &pointer, "^v"), 0) << error();
    EXPECT_EQ(pointer, &target);
    ASSERT_EQ(store(nil, &pointer, "^i"), 0) << error();
    EXPECT_EQ(pointer, nullptr);

    id out = nil;
    EXPECT_EQ(fetch(&out, &pointer, "^"), 1) << "a pointer to no type";
    EXPECT_STREQ([(ZNCDatum *)fetched(&pointer, "^?") encoding], "?");

    EXPECT_EQ(store(@"text", &pointer, "^i"), 1);
    EXPECT_NE(error().find("to pointer type \"^i\""), std::string::npos) << error();
    EXPECT_EQ(store([NSNumber numberWithInt:1], &pointer, "^i"), 1) << "a number is no address";
}

TEST_F(ObjCLang, PointerTypeMismatchOnlyWarns) {
    double d = 0;
    int *pointer = nullptr;
    ZNCDatum *datum = [ZNCDatum cdatumWithEncoding:"d" atAddress:&d];
    unsigned char saved = ZNOpt_Warn;
    {
        LogCapture log;
        ZNOpt_Warn = 1;
        ASSERT_EQ(store(datum, &pointer, "^i"), 0) << error();
        EXPECT_TRUE(log.contains("assigning pointer type \"d\" to \"^i\"")) << log.text();
        EXPECT_EQ((void *)pointer, (void *)&d);
        log.clear();
        ZNOpt_Warn = 0;
        ASSERT_EQ(store(datum, &pointer, "^i"), 0) << error();
        EXPECT_EQ(log.text(), "");
    }
    ZNOpt_Warn = saved;
}

TEST_F(ObjCLang, StructuresAreArraysOfTheirMembers) {
    FXObjCRecord record;
    memset(&record, 0, sizeof record);
    const char *type = FXObjCRecord_Encoding();
    id object = [NSObject new];
    int target = 0;
    NSArray *items = [NSArray
        arrayWithObjects:@"c", [NSNumber numberWithInt:200], [NSNumber numberWithBool:YES],
                         [NSNumber numberWithInt:-3], [NSNumber numberWithInt:3],
                         [NSNumber numberWithInt:-4], [NSNumber numberWithInt:4],
                         [NSNumber numberWithLong:LONG_MIN],
                         [NSNumber numberWithUnsignedLong:ULONG_MAX],
                         [NSNumber numberWithLongLong:-6], [NSNumber numberWithUnsignedLongLong:6],
                         [NSNumber numberWithDouble:1.5], @"2.25", @"text", @"length", object,
                         [NSString class], [ZNCDatum cdatumWithEncoding:"i" atAddress:&target],
                         @"name", nil];
    ASSERT_EQ(store(items, &record, type), 0) << error();
    EXPECT_EQ(record.c, 'c');
    EXPECT_EQ(record.uc, 200);
    EXPECT_TRUE(record.flag);
    EXPECT_EQ(record.l, LONG_MIN);
    EXPECT_EQ(record.ul, ULONG_MAX);
    EXPECT_EQ(record.d, 2.25);
    EXPECT_STREQ(record.text, "text");
    EXPECT_STREQ(sel_getName(record.sel), "length");
    EXPECT_EQ(record.object, object);
    EXPECT_EQ(record.pointer, &target);
    EXPECT_EQ(std::string(record.name, 5), std::string("name\0", 5));

    NSArray *back = fetched(&record, type);
    ASSERT_EQ([back count], [items count]);
    EXPECT_EQ([[back objectAtIndex:0] longValue], 'c');
    EXPECT_EQ([[back objectAtIndex:8] unsignedLongValue], ULONG_MAX);
    EXPECT_TRUE([[back objectAtIndex:13] isEqual:@"text"]);
    EXPECT_EQ([back objectAtIndex:15], object);
    EXPECT_EQ([(ZNCDatum *)[back objectAtIndex:17] address], &target);
    EXPECT_TRUE([[back objectAtIndex:18] isEqual:@"name"]);
    [object release];
}

TEST_F(ObjCLang, NilItemsOfFetchedArraysAreTheNilObject) {
    id objects[2] = {nil, @"x"};
    NSArray *back = fetched(objects, "[2@]");
    ASSERT_EQ([back count], 2u);
    EXPECT_EQ([back objectAtIndex:0], ZNNilObject);
    EXPECT_EQ(lang->converters->seqGetItem(back, 0, 1), nullptr) << "nil-as-null";
    EXPECT_EQ(lang->converters->seqGetItem(back, 0, 0), ZNNilObject);
    EXPECT_EQ(lang->converters->seqLength(@"not a sequence"), -1);
}

TEST_F(ObjCLang, UnconvertibleTypesFailUnlessAllowed) {
    char datum[8] = {0};
    ZNConverterSlot *slot = ZNLang_SlotForType(lang->converters, "?", 0);
    id out = @"x";
    EXPECT_EQ(slot->fetch(err.get(), &out, datum, "?", 0), 1);
    EXPECT_STREQ(err.c_str(), "cannot convert from type \"?\"");
    EXPECT_EQ(slot->fetch(err.get(), &out, datum, "?", ZNCONV_IGNORE_UNCONVERTIBLE), 0);
    EXPECT_EQ(out, nil);
    ZNDStr_Clear(err.get());
    EXPECT_EQ(slot->store(err.get(), @"x", datum, "?", 0), 1);
    EXPECT_STREQ(err.c_str(), "cannot convert to type \"?\"");
    EXPECT_EQ(fetched(datum, "v"), nil);
}

} // namespace
