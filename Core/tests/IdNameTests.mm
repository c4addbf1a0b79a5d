// Object identifiers: the forms read and written, and registered lookups.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "Fixtures.h"
#include "IdFixtures.h"

#include <objc/runtime.h>
#include <stdio.h>
#include <string>

namespace {
class IdNames : public ::testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::string hex(const void *p) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "0x%lx", (unsigned long)p);
    return buffer;
}

id address(uintptr_t value) { return (id)value; }
} // namespace

TEST_F(IdNames, ParseAcceptsAndRejects) {
    id failed = ZNID_FAILED;
    id objectClass = (id)[NSObject class];
    id objectMeta = (id)object_getClass(objectClass);
    struct Case {
        const char *text;
        id expected;
    } cases[] = {
        {nullptr, nil},
        {"nil", nil},
        {"Nil", nil},
        {"NIL", failed},
        {"", failed},
        {"0x10", address(0x10)},
        {"0xABCdef", address(0xabcdef)},
        {"0x123456789abcdef0", address(0x123456789abcdef0)},
        {"0x123456789abcdef01", failed}, // a 17th digit remains
        {"0xfff more", failed},
        {"0x", failed},
        {"10", failed},
        {"NSObject", objectClass},
        {"#NSObject", objectMeta},
        {"<NSObject>", objectClass},
        {"<NSObject: 0x10>", address(0x10)},
        {"<NSObject:0x10>", address(0x10)},
        {"<NSObject@0x10>", address(0x10)},
        {"NSObject@10", address(0x10)},
        {"NSObject@0x10", address(0x10)},
        {"@NSObject@10", address(0x10)},
        {"@NSObject@0x10", address(0x10)},
        {"@Foo@0x10", failed},
        {"<Foo: 0x10>", failed},
        {"<NSObject: 10>", failed},
        {"<NSObject:  0x10>", failed},
        {"<NSObject: 0x10", failed},
        {"<NSObject: 0x10> ", failed},
        {"<NSObject", failed},
        {"NSObject ", failed},
        {" NSObject", failed},
        {"#NSObject@10", failed},
        {"NSObject@", failed},
        {"NSObject@0xq", failed},
        {"NoSuchClass", failed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZNId_ParseName(c.text), c.expected) << (c.text ? c.text : "(null)");
}

TEST_F(IdNames, ParseHexStopsAfterSixteenDigits) {
    const char *end = nullptr;
    const char *text = "0x0123456789ABCDEFab";
    EXPECT_EQ(ZNId_ParseHex(text, &end, 1), (uintptr_t)0x0123456789abcdefULL);
    EXPECT_EQ(end, text + 18);
    EXPECT_EQ(ZNId_ParseHex("ff", &end, 0), (uintptr_t)0xff);
    const char *bare = "ff";
    EXPECT_EQ(ZNId_ParseHex(bare, &end, 1), (uintptr_t)0);
    EXPECT_EQ(end, bare);
}

TEST_F(IdNames, NamesReadBack) {
    FXCounter *counter = [[FXCounter new] autorelease];
    Class cls = [FXCounter class];
    Class meta = object_getClass((id)cls);
    EXPECT_EQ(std::string(ZNId_Name(counter)), "<FXCounter:" + hex(counter) + ">");
    EXPECT_STREQ(ZNId_Name((id)cls), "FXCounter");
    EXPECT_STREQ(ZNId_Name((id)meta), "#FXCounter");
    EXPECT_STREQ(ZNId_Name(nil), "nil");
    EXPECT_STREQ(ZNId_Name((id)Nil), "nil");
    for (id object : {(id)counter, (id)cls, (id)meta, (id)nil}) {
        std::string name = ZNId_Name(object);
        EXPECT_EQ(ZNId_ParseName(name.c_str()), object) << name;
    }
    EXPECT_TRUE(
        [ZNId_ToString(counter) isEqual:[NSString stringWithUTF8String:ZNId_Name(counter)]]);
}

TEST_F(IdNames, ParsedClassesAreRegistered) {
    Class cls = [FXConformingChild class];
    EXPECT_EQ(ZNId_Find((id)cls), ZNID_FAILED);
    EXPECT_EQ(ZNId_ParseName("<FXConformingChild>"), (id)cls);
    EXPECT_EQ(ZNId_Find((id)cls), (id)cls);
    Class meta = object_getClass((id)[FXConforming class]);
    EXPECT_EQ(ZNId_ParseName("#FXConforming"), (id)meta);
    EXPECT_TRUE(ZNId_Lookup((id)meta));
}

TEST_F(IdNames, PerObjectClassShowsItsSuperclass) {
    Class own = objc_allocateClassPair([FXCounter class], "@FXCounter@1", 0);
    ASSERT_NE(own, Nil);
    objc_registerClassPair(own);
    id object = [[(id)own alloc] init];
    std::string address = hex(object);
    EXPECT_EQ(std::string(ZNId_Name(object)), "<FXCounter:" + address + ">");
    ZNOpt_Expert = 1;
    EXPECT_EQ(std::string(ZNId_Name(object)), "<@FXCounter@1:" + address + ">");
    ZNOpt_Expert = 0;
    [object release]; // passes through the per-object class disposal
    EXPECT_FALSE(ZNId_Lookup(object));
}

TEST_F(IdNames, ParseRegisteredReasons) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNId_ParseRegistered("<NSObject: 0x10>", &err), ZNID_FAILED);
    EXPECT_STREQ(err.c_str(), "object 0x10 is not registered");

    ZNDStrHolder longErr;
    std::string sixty = std::string("Unknown") + std::string(53, 'x');
    ASSERT_EQ(sixty.size(), 60u);
    EXPECT_EQ(ZNId_ParseRegistered(sixty.c_str(), &longErr), ZNID_FAILED);
    EXPECT_EQ(std::string(longErr.c_str()), "bad object name \"" + sixty.substr(0, 50) + "...\"");

    ZNDStrHolder shortErr;
    EXPECT_EQ(ZNId_ParseRegistered("junk", &shortErr), ZNID_FAILED);
    EXPECT_STREQ(shortErr.c_str(), "bad object name \"junk\"");

    EXPECT_EQ(ZNId_ParseRegistered("nil", nullptr), nil);
    EXPECT_EQ(ZNId_ParseRegistered("NSObject", nullptr), (id)[NSObject class]);
}

TEST_F(IdNames, ParseRegisteredRefusesAnObjectOfAnotherClass) {
    FXCounter *counter = [[FXCounter new] autorelease];
    ASSERT_TRUE(ZNId_Lookup(counter));
    std::string at = hex(counter);
    for (std::string text : {"<FXCounter: " + at + ">", "<NSObject:" + at + ">", "FXCounter@" + at,
                             "@NSObject@" + at.substr(2)})
        EXPECT_EQ(ZNId_ParseRegistered(text.c_str(), nullptr), (id)counter) << text;

    ZNDStrHolder err;
    std::string stale = "<NSString: " + at + ">";
    EXPECT_EQ(ZNId_ParseRegistered(stale.c_str(), &err), ZNID_FAILED);
    EXPECT_EQ(std::string(err.c_str()), "<FXCounter:" + at + "> is not a kind of NSString");
    // Plain parsing does not look at the object.
    EXPECT_EQ(ZNId_ParseName(stale.c_str()), (id)counter);
}

TEST_F(IdNames, ParseRaisesOnBadText) {
    id raised = ZNGuard([] { ZNId_Parse("<NSObject: zz>"); });
    ASSERT_NE(raised, nil);
    EXPECT_TRUE([[raised name] isEqual:NSInvalidArgumentException]);
    EXPECT_TRUE([[raised reason] isEqual:@"bad object name \"<NSObject: zz>\""]);
    EXPECT_EQ(ZNGuard([] { EXPECT_EQ(ZNId_Parse("0x20"), address(0x20)); }), nil);
}

TEST_F(IdNames, DoesNotRespondReasonIsNeverAFormat) {
    FXCounter *counter = [[FXCounter new] autorelease];
    SEL selector = sel_registerName("odd%@%s:");
    id raised = ZNGuard([&] { ZNId_RaiseDoesNotRespond(counter, selector); });
    ASSERT_NE(raised, nil);
    EXPECT_TRUE([[raised name] isEqual:@"ZNKelSysException"]);
    std::string expected = "<FXCounter:" + hex(counter) + "> does not respond to odd%@%s:";
    EXPECT_EQ(std::string([[raised reason] UTF8String]), expected);
}
