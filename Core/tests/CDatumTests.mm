// C types and C data objects: creation from text, fetch and store, calls,
// class messages named like C functions, and the release rule.
#include <gtest/gtest.h>

#include "RaisedText.h"

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/Bridge/ZNCDataBlocks.h>
#include <KelCore/ZNCDatum.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNCType.h>

#include <objc/runtime.h>
#include <stdlib.h>
#include <string.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

extern "C" long cd_sum3(long a, long b, long c) { return a + b + c; }
extern "C" long cd_negate(long a) { return -a; }

namespace {

class CDatum : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

NSNumber *N(long value) { return [NSNumber numberWithLong:value]; }

void define(int kind, const char *name, const char *type, const char *symbol, void *address) {
    ZNDStrHolder err;
    ASSERT_NE(ZNCFun_Define(kind, name, type, symbol, address, &err), nullptr) << err.c_str();
}

TEST_F(CDatum, TypesSpellAndCheckTheirEncodings) {
    EXPECT_EQ(text([ZNCType ctypeWithEncoding:"^c"]), "char *");
    ZNCType *parsed = [ZNCType ctypeWithTypeString:@"unsigned long"];
    EXPECT_STREQ([parsed encoding], "L");
    EXPECT_EQ([parsed typeSize], 8);
    ZNCType *point = [ZNCType ctypeWithEncoding:"{P=\"x\"i\"y\"d}"];
    EXPECT_EQ([point typeAlignment], 8);
    EXPECT_EQ(text([point prettyTypeString]), "struct P {\n  int x;\n  double y;\n}");
    EXPECT_EQ(text([point expandedTypeString]), text([point prettyTypeString]));
    struct Bad {
        std::function<void()> work;
        const char *expected;
    } cases[] = {
        {[] { [ZNCType ctypeWithEncoding:"ii"]; },
         "NSInvalidArgumentException: illegal type encoding\"ii\""},
        {[] { [ZNCType ctypeWithEncoding:"{"]; },
         "NSInvalidArgumentException: illegal type encoding\"{\""},
        {[] { [ZNCType ctypeWithEncoding:nullptr]; },
         "NSInvalidArgumentException: illegal type encoding\"(null)\""},
        {[] { [[ZNCType ctypeWithEncoding:"i"] datumMalloc:-1]; },
         "NSInvalidArgumentException: illegal malloc count"},
        {[] { [[ZNCType ctypeWithEncoding:"v"] datumMalloc:0]; },
         "NSInvalidArgumentException: cannot malloc; type size \"v\" is not known"},
        {[] { [[ZNCType ctypeWithEncoding:"i"] defineTypeName:@"two words"]; },
         "NSGenericException: bad type name \"two words\""},
    };
    for (const Bad &c : cases)
        EXPECT_EQ(raised(c.work), c.expected);
    EXPECT_EQ(raised([] {
                  [ZNCType ctypeWithTypeString:@"int ("];
              }).rfind("NSInvalidArgumentException: illegal type \"", 0),
              0u);
    // Sizes that cannot be allocated raise instead of wrapping around.
    EXPECT_EQ(raised([] {
                  [[ZNCType ctypeWithEncoding:"[1073741824q]"] datumMalloc:INT_MAX];
              }).rfind("NSMallocException: cannot allocate 2147483647 x 8589934592 bytes", 0),
              0u);
    ZNDStrHolder err;
    EXPECT_EQ(ZNCData_Allocate(SIZE_MAX / 2, 3, &err), nullptr);
    EXPECT_EQ(ZNCData_Reallocate(nullptr, 8, SIZE_MAX / 4, &err), nullptr);
}

TEST_F(CDatum, MallocedDataFetchAndStoreByIndexAndPath) {
    ZNCDatum *single = [[ZNCType ctypeWithEncoding:"i"] datumMalloc:0];
    EXPECT_EQ([single count], 0u);
    EXPECT_TRUE(ZNCData_IsBlockStart([single address]));
    EXPECT_EQ([[single fetch] intValue], 0);
    [single store:N(-9)];
    EXPECT_EQ(*(int *)[single address], -9);

    ZNCDatum *array = [[ZNCType ctypeWithEncoding:"i"] datumMalloc:3];
    [array takeValue:N(42) forKey:@"2"];
    EXPECT_EQ(((int *)[array address])[2], 42);
    EXPECT_EQ([[array valueForKey:@"2"] intValue], 42);
    EXPECT_EQ(raised([&] { [array _fetchPath:@"3"]; }),
              "NSInvalidArgumentException: FETCH index 3 out of range [0:2]");
    EXPECT_EQ(raised([&] { [array _store:N(1) path:@"-1"]; }),
              "NSInvalidArgumentException: STORE index -1 out of range [0:2]");
    for (NSString *bad : {@"x", @"1.2", @""})
        EXPECT_EQ(raised([&] { [array _fetchPath:bad]; }),
                  std::string("NSInvalidArgumentException: illegal path \"") + [bad UTF8String] +
                      "\"");
    EXPECT_NE(text(array).find("[3]>"), std::string::npos) << text(array);

    ZNCDatum *point = [[ZNCType ctypeWithEncoding:"{P=\"x\"i\"y\"d}"] datumMalloc:0];
    [point takeValue:N(5) forKey:@"x"];
    [point _store:[NSNumber numberWithDouble:2.5] path:@"y"];
    EXPECT_EQ([[point valueForKey:@"y"] doubleValue], 2.5);
    EXPECT_EQ([[point _fetchPath:@"0"] intValue], 5);
}

TEST_F(CDatum, TextFormsGiveTheirData) {
    ZNCDatum *null = [ZNCDatum cdatumForString:@"NULL"];
    EXPECT_STREQ([null encoding], "v");
    EXPECT_EQ([null address], nullptr);
    EXPECT_EQ(raised([&] { [null fetch]; }), "NSGenericException: cannot dereference void pointer");
    EXPECT_EQ(raised([] { [[ZNCDatum cdatumWithEncoding:"i" atAddress:nullptr] fetch]; }),
              "NSGenericException: cannot dereference NULL pointer");
    EXPECT_EQ(raised([] { [[ZNCDatum cdatumWithEncoding:"i" atAddress:nullptr] store:N(1)]; }),
              "NSGenericException: cannot store NULL pointer");

    int value = 17;
    char hex[40];
    snprintf(hex, sizeof hex, "^i@0x%lx", (unsigned long)&value);
    ZNCDatum *at = [ZNCDatum cdatumForString:[NSString stringWithUTF8String:hex]];
    EXPECT_EQ([[at fetch] intValue], 17);
    EXPECT_EQ(text(at), std::string("<ZNCDatum: ") + hex + ">");

    ZNCDatum *function = [ZNCDatum cdatumForString:@"<qq>@labs"];
    EXPECT_EQ(text(function), "<ZNCDatum: <qq>@labs>");
    EXPECT_EQ([[function callWithCount:1 arguments:[NSArray arrayWithObject:N(-5)]] longValue], 5);
    EXPECT_EQ(raised([&] { [function fetch]; }),
              "NSGenericException: cannot fetch function datum, use call");

    EXPECT_EQ(text([ZNCDatum cdatumForString:@"someName"]), "<ZNCDatum: someName>");
    NSObject *object = [[[NSObject alloc] init] autorelease];
    ZNId_Register(object);
    ZNCDatum *overObject =
        [ZNCDatum cdatumForString:[NSString stringWithUTF8String:ZNId_Name(object)]];
    EXPECT_EQ([overObject address], (void *)object);
    EXPECT_EQ([ZNCDatum cdatumForString:nil], nil);
    for (NSString *bad : {@"^i@12 x", @"^i@0x", @"#", @"a::b", @"^i@"})
        EXPECT_EQ(raised([&] { [ZNCDatum cdatumForString:bad]; }),
                  std::string(
                      "NSInvalidArgumentException: expected pointer or function datum but got \"") +
                      [bad UTF8String] + "\"")
            << [bad UTF8String];
}

TEST_F(CDatum, CallsFunctionsVariadicFunctionsAndGlobals) {
    define(ZNCFUN_FUNCTION, "snprintf", "<i^cQ*.>", "snprintf", nullptr);
    ZNCDatum *buffer = [[ZNCType ctypeWithEncoding:"c"] datumMalloc:32];
    NSArray *arguments = [NSArray arrayWithObjects:buffer, N(32), @"%s-%d", @"ab", N(5), nil];
    id written = [[ZNCDatum cdatumWithName:@"snprintf"] callWithCount:5 arguments:arguments];
    EXPECT_EQ([written intValue], 4);
    EXPECT_STREQ((const char *)[buffer address], "ab-5");

    static long counter = 3;
    define(ZNCFUN_GLOBAL, "cd_counter", "q", nullptr, &counter);
    ZNCDatum *global = [ZNCDatum cdatumWithName:@"cd_counter"];
    EXPECT_EQ([[global callWithCount:0 arguments:nil] longValue], 3);
    EXPECT_EQ([global callWithCount:1 arguments:[NSArray arrayWithObject:N(11)]], nil);
    EXPECT_EQ(counter, 11);
    EXPECT_EQ(raised([&] {
                  [global callWithCount:2 arguments:[NSArray arrayWithObjects:N(1), N(2), nil]];
              }),
              "ZNTypeConversionException: too many arguments");
    EXPECT_EQ(raised([] { [[ZNCDatum cdatumWithName:@"cd_never_defined"] fetch]; }),
              "NSGenericException: no C datum \"cd_never_defined\"");
}

TEST_F(CDatum, NamedDataFollowTheirRedefinition) {
    static int wide = 70000;
    static short narrow = 12;
    define(ZNCFUN_GLOBAL, "cd_moving", "i", nullptr, &wide);
    ZNCDatum *named = [ZNCDatum cdatumWithName:@"cd_moving"];
    EXPECT_EQ([[named fetch] intValue], 70000);
    define(ZNCFUN_GLOBAL, "cd_moving", "s", nullptr, &narrow);
    EXPECT_EQ([[named fetch] intValue], 12);
    EXPECT_STREQ([named encoding], "s");

    ZNCDatum *copy = [[ZNCDatum cdatumWithEncoding:"i" atAddress:&wide] retain];
    [copy defineDatumName:@"cd_alias"];
    EXPECT_EQ([[[ZNCDatum cdatumWithName:@"cd_alias"] fetch] intValue], 70000);
    EXPECT_EQ(raised([&] { [copy defineDatumName:@"not one"]; }),
              "NSGenericException: bad identifier name \"not one\"");
    [copy release];
}

TEST_F(CDatum, NamedDataFunctionsAndConstantsRefuseMemoryOperations) {
    define(ZNCFUN_CONSTANT, "cd_limit", "i", "12", nullptr);
    ZNCDatum *named = [ZNCDatum cdatumWithName:@"cd_limit"];
    ZNCDatum *function = [ZNCDatum cdatumForString:@"<qq>@labs"];
    ZNCDatum *constant = [[[ZNCDatum alloc] initWithCDatum:named] autorelease];
    EXPECT_EQ(raised([&] { [named datumFree]; }),
              "NSInvalidArgumentException: cannot free global \"cd_limit\"");
    EXPECT_EQ(raised([&] { [named datumOffset:1]; }),
              "NSInvalidArgumentException: cannot offset global \"cd_limit\"");
    EXPECT_EQ(raised([&] { [named datumRealloc:2]; }),
              "NSInvalidArgumentException: cannot realloc global \"cd_limit\"");
    EXPECT_EQ(raised([&] { [function datumFree]; }),
              "NSInvalidArgumentException: cannot free function");
    EXPECT_EQ(raised([&] { [function datumOffset:1]; }),
              "NSInvalidArgumentException: cannot offset function");
    EXPECT_EQ(raised([&] { [function datumRealloc:1]; }),
              "NSInvalidArgumentException: cannot realloc function");
    EXPECT_EQ(raised([&] { [constant datumFree]; }),
              "NSInvalidArgumentException: cannot free global \"cd_limit\"");
    EXPECT_EQ([[constant fetch] intValue], 12);
    EXPECT_EQ(raised([] { [[[ZNCType ctypeWithEncoding:"i"] datumMalloc:1] datumRealloc:-1]; }),
              "NSInvalidArgumentException: invalid realloc count -1");
}

TEST_F(CDatum, ReleaseTellsBlocksFromOtherAddresses) {
    // Memory a C function returned to a script, taken before the block below
    // is freed so that the C library cannot hand it the block's old address.
    char *text = strdup("text");
    ZNCData_NoteHandedOut(text);
    ZNCDatum *copied = [ZNCDatum cdatumWithEncoding:"c" atAddress:text];

    // A block of the temporary zone, freed once; a copy of its address is refused after.
    ZNCDatum *block = [[ZNCType ctypeWithEncoding:"i"] datumMalloc:4];
    ZNCDatum *alias = [ZNCDatum cdatumWithCDatum:block];
    ZNCDatum *inside = [ZNCDatum cdatumWithCDatum:block];
    [inside datumOffset:1];
    EXPECT_EQ((char *)[inside address] - (char *)[block address], 4);
    std::string offset = raised([&] { [inside datumFree]; });
    EXPECT_NE(offset.find("not the start of a block"), std::string::npos) << offset;
    EXPECT_EQ(raised([&] { [block datumFree]; }), "(none)");
    EXPECT_EQ([block address], nullptr);
    std::string second = raised([&] { [alias datumFree]; });
    EXPECT_EQ(second.rfind("NSGenericException: cannot free datum <ZNCDatum: ^i@0x", 0), 0u)
        << second;
    EXPECT_NE(second.find("block was freed before"), std::string::npos) << second;

    // An offset into a block freed before is no block of its own.
    EXPECT_NE(raised([&] { [inside datumFree]; }).find("not an allocated block"),
              std::string::npos);

    // Memory a C function returned goes back to the C library.
    EXPECT_EQ(raised([&] { [copied datumFree]; }), "(none)");

    // Objects and misaligned addresses are refused.
    NSObject *object = [[[NSObject alloc] init] autorelease];
    ZNId_Register(object);
    EXPECT_NE(raised([&] {
                  [[ZNCDatum cdatumWithEncoding:"c" atAddress:object] datumFree];
              }).find("address of an object"),
              std::string::npos);
    EXPECT_NE(raised([] {
                  [[ZNCDatum cdatumWithEncoding:"i" atAddress:(void *)0x1001] datumFree];
              }).find("illegal address"),
              std::string::npos);

    // Reallocation keeps the contents and zero-fills the rest; other addresses are refused.
    ZNCDatum *grown = [[ZNCType ctypeWithEncoding:"i"] datumMalloc:0];
    [grown store:N(8)];
    [grown datumRealloc:3];
    EXPECT_EQ([grown count], 3u);
    EXPECT_EQ(((int *)[grown address])[0], 8);
    EXPECT_EQ(((int *)[grown address])[2], 0);
    int local = 0;
    EXPECT_NE(raised([&] {
                  [[ZNCDatum cdatumWithEncoding:"i" atAddress:&local] datumRealloc:2];
              }).find("cannot realloc <ZNCDatum: ^i@0x"),
              std::string::npos);
    [grown datumFree];
    ZNCDatum *fresh = [ZNCDatum cdatumWithEncoding:"i" atAddress:nullptr];
    [fresh datumRealloc:2];
    EXPECT_TRUE(ZNCData_IsBlockStart([fresh address]));
    [fresh datumFree];
}

// free() sees only blocks that C handed out and that are still heap blocks:
// no interior, unknown, static or stale address ever reaches it.
TEST_F(CDatum, OnlyBlocksCHandedOutGoBackToTheCLibrary) {
    auto release = [](void *address) {
        ZNDStrHolder err;
        return ZNCData_Release(address, err.get()) ? std::string(err.c_str()) : "released";
    };
    char *never = static_cast<char *>(calloc(1, 64));
    char *interior = static_cast<char *>(calloc(1, 64));
    ZNCData_NoteHandedOut(interior + 16);
    static char notHeap[32] __attribute__((aligned(16)));
    ZNCData_NoteHandedOut(notHeap);
    char *returned = static_cast<char *>(calloc(1, 64));
    ZNCData_NoteHandedOut(returned);
    struct {
        void *address;
        const char *expected;
    } cases[] = {
        {never, "not an allocated block"},         {never + 16, "not an allocated block"},
        {interior + 16, "not an allocated block"}, {notHeap, "not an allocated block"},
        {returned + 8, "not an allocated block"},  {returned, "released"},
        {returned, "block was freed before"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(release(c.address), c.expected) << c.address;
    // Handed out again by C, the same address may be freed again.
    char *again = static_cast<char *>(calloc(1, 64));
    ZNCData_NoteHandedOut(again);
    EXPECT_EQ(release(again), "released");
    free(never);
    free(interior);

    // Only the most recent hand-outs are kept: an old one is refused, not freed.
    char *old = static_cast<char *>(calloc(1, 64));
    ZNCData_NoteHandedOut(old);
    std::vector<char *> later;
    for (int i = 0; i < 5000; i++) {
        later.push_back(static_cast<char *>(calloc(1, 32)));
        ZNCData_NoteHandedOut(later.back());
    }
    EXPECT_EQ(release(old), "not an allocated block");
    EXPECT_EQ(release(later.back()), "released");
    later.pop_back();
    for (char *block : later)
        free(block);
    free(old);
}

// Sizes a caller chose that memory cannot hold fail with the message and leave the process running.
TEST_F(CDatum, HugeAllocationsFailWithTheirMessage) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNCData_Allocate(4, 100000000000, err.get()), nullptr);
    EXPECT_STREQ(err.c_str(), "cannot allocate 100000000000 x 4 bytes");
    void *block = ZNCData_Allocate(4, 2, nullptr);
    ASSERT_NE(block, nullptr);
    static_cast<int *>(block)[1] = 7;
    ZNDStrHolder grow;
    EXPECT_EQ(ZNCData_Reallocate(block, 4, 100000000000, grow.get()), nullptr);
    EXPECT_STREQ(grow.c_str(), "cannot allocate 100000000000 x 4 bytes");
    EXPECT_TRUE(ZNCData_IsBlockStart(block));
    EXPECT_EQ(static_cast<int *>(block)[1], 7);
    EXPECT_EQ(ZNCData_Release(block, nullptr), 0);
}

// The temporary zone shares the C heap: C may hand a released block's
// address out again, and then it may be released again.
TEST_F(CDatum, AnAddressCHandsOutAgainMayBeReleasedAgain) {
    void *block = ZNCData_Allocate(16, 1, nullptr);
    ASSERT_EQ(ZNCData_Release(block, nullptr), 0);
    void *copy = malloc(16);
    if (copy != block) {
        free(copy);
        GTEST_SKIP() << "the C library gave another address";
    }
    ZNCData_NoteHandedOut(copy);
    ZNDStrHolder err;
    EXPECT_EQ(ZNCData_Release(copy, err.get()), 0) << err.c_str();
}

// A C function sent as a class message from compiled code.
id sendToClass(const char *selector, id a = nil, id b = nil, id c = nil) {
    SEL sel = sel_registerName(selector);
    Class cls = [ZNCDatum class];
    typedef id (*Send)(id, SEL, id, id, id);
    return ((Send)objc_msg_lookup((id)cls, sel))((id)cls, sel, a, b, c);
}

TEST_F(CDatum, ClassMessagesCallTheFunctionTheirSelectorNames) {
    define(ZNCFUN_FUNCTION, "cdsum", "<qqqq>", nullptr, (void *)cd_sum3);
    define(ZNCFUN_FUNCTION, "cdneg", "<qq>", nullptr, (void *)cd_negate);
    EXPECT_EQ([sendToClass("cdsum:_:_:", N(1), N(2), N(3)) longValue], 6);
    EXPECT_EQ([sendToClass("cdneg_:", N(4)) longValue], -4);
    EXPECT_EQ([sendToClass("cdneg:", N(7)) longValue], -7);

    EXPECT_TRUE([ZNCDatum respondsToSelector:@selector(alloc)]);
    EXPECT_TRUE([ZNCDatum respondsToSelector:sel_registerName("cdsum:_:_:")]);
    EXPECT_FALSE([ZNCDatum respondsToSelector:sel_registerName("cdmissing:")]);
    // A name defined after a miss is found: the cache follows the registry.
    SEL late = sel_registerName("cdlate:");
    EXPECT_FALSE([ZNCDatum respondsToSelector:late]);
    define(ZNCFUN_FUNCTION, "cdlate", "<qq>", nullptr, (void *)cd_negate);
    EXPECT_TRUE([ZNCDatum respondsToSelector:late]);
    EXPECT_EQ([sendToClass("cdlate:", N(2)) longValue], -2);
    std::string unknown = raised([] { sendToClass("cdmissing:", N(1)); });
    EXPECT_NE(unknown.find("cdmissing:"), std::string::npos) << unknown;
}

TEST_F(CDatum, IdentitiesKeepWholeRegisters) {
    long word = 0x123456789abcL;
    EXPECT_EQ(ZNCDatum_Identity1(word), word);
    EXPECT_EQ(ZNCDatum_Identity7(word, 1, 2, 3, 4, 5, 6), word);
}

} // namespace
