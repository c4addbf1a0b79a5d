// Selector names and method signatures.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "MethodFixtures.h"
#include "TestLang.h"

#include <objc/runtime.h>

#include <string>
#include <vector>

namespace {
class Signature : public ::testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::string build(ZNLang *lang, std::vector<const char *> types, const char *before = "") {
    ZNDStrHolder out;
    ZNDStr_Append(&out, before, -1);
    int result = ZNSig_Build(lang, (int)types.size(), types.data(), &out);
    return std::to_string(result) + " " + out.c_str();
}
} // namespace

TEST(Selector, CheckNameCountsColons) {
    struct Case {
        const char *text;
        int colons;
    } cases[] = {{"setValue:forKey:", 2},
                 {"count", 0},
                 {"a9_:", 1},
                 {":", 1},
                 {"@", 0},
                 {"a:b", -1},
                 {"9abc", -1},
                 {"", -1},
                 {"a-b", -1},
                 {"a@", -1}};
    for (const Case &c : cases)
        EXPECT_EQ(ZNSel_CheckName(c.text), c.colons) << c.text;
    EXPECT_EQ(ZNSel_CheckName(nullptr), -1);
    EXPECT_EQ(ZNSel_ArgCount(sel_registerName("a:b:c:")), 3);
}

TEST(Selector, AnyMethodFindsTheSelectorInSomeClass) {
    Method method = ZNSel_AnyMethod(@selector(takeInt:char:double:));
    ASSERT_NE(method, nullptr);
    EXPECT_STREQ(sel_getName(method_getName(method)), "takeInt:char:double:");
    EXPECT_EQ(ZNSel_AnyMethod(sel_registerName("znImplementedNowhere")), nullptr);
}

TEST_F(Signature, BuildLaysArgumentsOutInWordSlots) {
    struct Case {
        std::vector<const char *> types;
        const char *expected;
    } cases[] = {
        {{"v", "@", ":"}, "0 v16@0:8"},
        {{"v", "@", ":", "i"}, "0 v20@0:8i16"},
        {{"d", "@", ":", "c", "{?=[4q]}", "d"}, "0 d64@0:8c16{?=[4q]}24d56"},
        {{"Vv", "@", ":", "r*"}, "0 Vv24@0:8r*16"},
        {{"v", "@", ":", "i", "."}, "0 v32@0:8i16.24"},
        {{"v"}, "0 v0"},
        {{"v", "@", ":", "v"}, "1 arg type cannot be void"},
        {{"v", "@", ":", "Vv"}, "1 arg type cannot be oneway"},
        {{"v", "@", ":", ".", "i"}, "1 illegal type for arg 3"},
        {{"v", "@", ":", "{Undefined}"}, "1 illegal type for arg 3"},
        {{"v", "@", "ii"}, "1 illegal type for arg 2"},
        {{"?", "@", ":"}, "1 illegal return type"},
        {{}, "1 illegal return type"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(build(nullptr, c.types), c.expected) << c.expected;
    EXPECT_EQ(build(TestLang_Table(), {"q", "@", ":", "q"}), "0 q24@0:8q16");
    // Success appends; failure replaces.
    EXPECT_EQ(build(nullptr, {"v", "@", ":"}, "sig="), "0 sig=v16@0:8");
    EXPECT_EQ(build(nullptr, {"v", "@", ":", "v"}, "old text"), "1 arg type cannot be void");
}

TEST_F(Signature, PrototypesAndMethodTypesAreRebuilt) {
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {"v59@0:8c16{S12=iii}20i32", "v44@0:8c16{S12=iii}24i40"}, // packed compiler offsets
        {"\"foo_\"v\"self\"@\"_cmd\":\"a0\"i>", "v20@0:8i16"},    // names ignored, ends at '>'
        {"v@:", "v16@0:8"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        const char *signature = ZNSig_FromPrototype(c.text, &err);
        EXPECT_STREQ(signature, c.expected) << c.text << ": " << err.c_str();
        EXPECT_EQ(ZNSig_FromPrototype(c.text, nullptr), signature) << "cached: " << c.text;
    }
    EXPECT_STREQ(ZNSig_ForMethod("v i", nullptr), "v20@0:8i16");
    EXPECT_STREQ(ZNSig_ForMethod("@", nullptr), "@16@0:8");

    ZNDStrHolder err;
    EXPECT_EQ(ZNSig_FromPrototype("v@:v", &err), nullptr);
    EXPECT_STREQ(err.c_str(), "arg type cannot be void");
    ZNDStrHolder bad;
    EXPECT_EQ(ZNSig_FromPrototype("v@:?", &bad), nullptr);
    EXPECT_STREQ(bad.c_str(), "illegal type for arg 3");
    LogCapture log;
    EXPECT_EQ(ZNSig_ForMethod("v v", nullptr), nullptr);
    EXPECT_TRUE(log.contains("cannot get signature for \"v@:v\": arg type cannot be void"))
        << log.text();
}

TEST_F(Signature, CheckExistingComparesWithTheInheritedMethod) {
    Class sub = [FXMethodSub class];
    SEL selector = @selector(shared); // other tests remove baseValue for good
    const char *existing = method_getTypeEncoding(class_getInstanceMethod(sub, selector));
    ZNDStrHolder err;
    EXPECT_TRUE(ZNSig_CheckExisting(sub, selector, "i16@0:8", &err));
    EXPECT_TRUE(ZNSig_CheckExisting(sub, sel_registerName("znNoSuchMethod"), "v16@0:8", &err));
    EXPECT_STREQ(err.c_str(), "");
    class_addMethod(sub, sel_registerName("znLong"), (IMP)(void (*)(void)) nullptr, "q16@0:8");
    EXPECT_TRUE(
        ZNSig_CheckExisting(sub, sel_registerName("znLong"), "l16@0:8", &err)); // l is q here

    EXPECT_FALSE(ZNSig_CheckExisting(sub, selector, "i24@0:8q16", &err));
    EXPECT_EQ(std::string(err.c_str()),
              std::string("method signature for -[FXMethodSub shared] i24@0:8q16 does not match ") +
                  existing);
    ZNDStrHolder classSide;
    EXPECT_FALSE(
        ZNSig_CheckExisting(object_getClass((id)sub), @selector(new), "v16@0:8", &classSide));
    EXPECT_EQ(
        std::string(classSide.c_str()).rfind("method signature for +[FXMethodSub new] v16@0:8", 0),
        0u);
}

TEST_F(Signature, FramesAreWalkedInTheRebuiltLayout) {
    Method method = class_getInstanceMethod([FXMethodBase class], @selector(takeInt:char:double:));
    EXPECT_EQ(ZNSig_ArgCount(method), 5);
    EXPECT_EQ(ZNSig_FrameSize(method), 40); // @0 :8 i16 c24 d32

    char arguments[40];
    void *frame[4] = {arguments, nullptr, nullptr, nullptr};
    const char *cursor = nullptr;
    std::vector<std::pair<char, long>> seen;
    for (void *arg = ZNSig_FirstArg(method, frame, &cursor); arg;
         arg = ZNSig_NextArg(frame, &cursor))
        seen.emplace_back(*cursor, (char *)arg - arguments);
    std::vector<std::pair<char, long>> expected = {
        {'@', 0}, {':', 8}, {'i', 16}, {'c', 24}, {'d', 32}};
    EXPECT_EQ(seen, expected);

    // '+' offsets count from the frame itself, others from its first word.
    const char *registers = "v0@+8:+16i0";
    cursor = registers;
    EXPECT_EQ(ZNSig_NextArg(frame, &cursor), (void *)&frame[1]);
    EXPECT_EQ(ZNSig_NextArg(frame, &cursor), (void *)&frame[2]);
    EXPECT_EQ(ZNSig_NextArg(frame, &cursor), (void *)arguments);
    EXPECT_EQ(ZNSig_NextArg(frame, &cursor), nullptr);
    EXPECT_EQ(ZNSig_FirstArg(nullptr, frame, &cursor), nullptr);
    EXPECT_EQ(ZNSig_FirstArg(method, nullptr, &cursor), nullptr);

    ZNDStrHolder list;
    ZNDStr_Append(&list, "v32@0:8i16.24", -1);
    // A trailing '.' ends the walk and is not counted.
    const char *varargs = list.c_str();
    cursor = varargs;
    ZNSig_NextArg(frame, &cursor);
    ZNSig_NextArg(frame, &cursor);
    EXPECT_NE(ZNSig_NextArg(frame, &cursor), nullptr);
    EXPECT_EQ(ZNSig_NextArg(frame, &cursor), nullptr);
}

TEST_F(Signature, PrototypesNameTheSelectorAndArguments) {
    Class base = [FXMethodBase class];
    Method instance = class_getInstanceMethod(base, @selector(takeInt:char:double:));
    ZNDStrHolder out;
    ASSERT_EQ(ZNSig_Prototype(base, instance, &out), 0);
    EXPECT_STREQ(out.c_str(), "<\"takeInt_char_double_\"v\"self\"@\"_cmd\":\"a0\"i\"a1\"c\"a2\"d>");
    EXPECT_STREQ(ZNSig_FromPrototype(out.c_str() + 1, nullptr), "v40@0:8i16c24d32");

    Class meta = object_getClass((id)base);
    ZNDStrHolder classSide;
    // Other tests remove +foo for good; +new stays.
    ASSERT_EQ(ZNSig_Prototype(meta, class_getInstanceMethod(meta, @selector(new)), &classSide), 0);
    EXPECT_STREQ(classSide.c_str(), "<\"new\"@\"self\"#\"_cmd\":>");
    ZNDStrHolder none;
    EXPECT_EQ(ZNSig_Prototype(base, nullptr, &none), 1);
}
