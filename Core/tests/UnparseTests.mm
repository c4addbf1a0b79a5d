// The declaration unparser's type and registry-entry forms and the listings.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNUnparse.h>

#include <objc/runtime.h>

#include <string>

@interface UPBase : NSObject {
    NSString *label;
    int counts[3];
    struct {
        int a;
        double b;
    } pair;
}
@end
@implementation UPBase
@end

namespace {

class Unparse : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::string type(ZNLang *lang, const char *encoding, int flags) {
    ZNDStrHolder text;
    int failed = ZNUnparse_Type(lang, encoding, &text, flags);
    return std::string(failed ? "error: " : "") + text.c_str();
}

TEST_F(Unparse, TypesInEachMode) {
    static ZNConverterTable converters;
    ZNLang *lang = ZNLang_New("UnparseTypes", &converters);
    ZNLang_RegisterType(lang, "^{UPHandle=}", "UPHandleRef", nullptr, nullptr);
    struct Case {
        const char *encoding;
        int flags;
        const char *expected;
    } cases[] = {
        {"^c", 0, "char *"},
        {"*", 0, "STR"},
        {"^{UPHandle=}", 0, "UPHandleRef"},
        {"^{UPHandle=}", 1, "struct UPHandle *"},
        {"{P=\"x\"f\"y\"f}", 0, "struct P { float x; float y; }"},
        {"{P=\"x\"f\"y\"f}", 2, "struct P {\n  float x;\n  float y;\n}"},
        {"{P=\"x\"f\"y\"f}", 8, "struct P"},
        {"{Q=\"p\"{P=\"x\"f\"y\"f}\"n\"i}", 2, "struct Q {\n  struct P {\n    float x;\n    float y;\n  } p;\n  int n;\n}"},
        {"{P=\"x\"f}", 2, "struct P { float x; }"},
        {"^<iii>", 0, "int (*)(int, int)"},
        {"<viiii>", 2, "void (*)(\n  int,\n  int,\n  int,\n  int)"},
        {"<viii>", 2, "void (*)(int, int, int)"},
        {"[3^i]", 0, "int *([3])"},
        {"rc", 0, "const char"},
        {"{?=}", 1, "unknown"},
        {"{?=\"a\"i\"b\"y}", 0, "error: illegal ctype `y}'\n  (while unparsing struct)"},
        {"y", 0, "error: illegal ctype `y'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(type(lang, c.encoding, c.flags), c.expected) << c.encoding << " flags " << c.flags;
    // An error replaces what the text held.
    ZNDStrHolder text;
    ZNDStr_Append(&text, "before", -1);
    EXPECT_EQ(ZNUnparse_Type(lang, "y", &text, 0), 1);
    EXPECT_STREQ(text.c_str(), "illegal ctype `y'");
}

TEST_F(Unparse, InstanceVariables) {
    struct Case {
        const char *name;
        const char *expected;
        int status;
    } cases[] = {
        {"label", "NSString *label", 0},
        {"counts", "int counts[3]", 0},
        {"pair", "struct {\n  int a;\n  double b;\n} pair", 0},
        {"missing", "no ivar \"missing\" in class UPBase\n", 1},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_ClassIvar(nullptr, [UPBase class], c.name, &text), c.status) << c.name;
        EXPECT_STREQ(text.c_str(), c.expected) << c.name;
    }
}

TEST_F(Unparse, RegistryEntriesItemByItem) {
    static double level = 1.5;
    ZNDStrHolder err;
    ASSERT_NE(ZNCFun_Define(ZNCFUN_FUNCTION, "up_scale", "<d\"value\"d\"by\"i>", "up_scale", nullptr, &err),
              nullptr)
        << err.c_str();
    ASSERT_NE(ZNCFun_Define(ZNCFUN_FUNCTION, "up_plain", "<{UPPair=\"a\"i\"b\"i}ii>", "up_plain", nullptr, &err),
              nullptr);
    ASSERT_NE(ZNCFun_Define(ZNCFUN_GLOBAL, "up_level", "d", nullptr, &level, &err), nullptr);
    struct Case {
        const char *name;
        int item;
        const char *expected;
        int status;
    } cases[] = {
        {"up_scale", 0, "value by", 0},
        {"up_plain", 0, "a0 a1", 0},
        {"up_scale", 1, "double\tdouble\tint", 0},
        {"up_plain", 1, "struct UPPair {\n  int a;\n  int b;\n}\tint\tint", 0},
        {"up_level", 0, "up_level", 0},
        {"up_level", 1, "double", 0},
        {"up_scale", 2, "function", 0},
        {"up_level", 2, "global", 0},
        {"up_level", 3, "C", 0},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_CFun(nullptr, c.name, c.item, &text), c.status) << c.name << " " << c.item;
        EXPECT_STREQ(text.c_str(), c.expected) << c.name << " " << c.item;
    }
    ZNDStrHolder missing;
    EXPECT_EQ(ZNUnparse_CFun(nullptr, "up_never", 2, &missing), 1);
    EXPECT_NE(std::string(missing.c_str()).find("up_never"), std::string::npos) << missing.c_str();
}

TEST_F(Unparse, ListingsByPattern) {
    ZNDStrHolder err;
    Class perObject = ZNClass_Create([UPBase class], "@UPBase@0x1", 0, &err);
    ZNClass_Register(perObject);
    ZNDStrHolder classes;
    ZNList_Classes("UPBase*", &classes);
    EXPECT_STREQ(classes.c_str(), "UPBase");
    ZNList_Classes("*UPBase@*", &classes);
    EXPECT_STREQ(classes.c_str(), "UPBase");

    ZNTypedef_Define("up_word", "i", 2, nullptr);
    ZNTypedef_Define("up~two~words", "I", 2, nullptr);
    ZNDStrHolder typedefs;
    ZNList_Typedefs("up*", &typedefs);
    std::string listed = typedefs.c_str();
    EXPECT_NE(listed.find("up_word"), std::string::npos) << listed;
    EXPECT_NE(listed.find("up~two~words"), std::string::npos) << listed;

    NSObject *object = [[[UPBase alloc] init] autorelease];
    ZNId_Register(object);
    ZNId_Register([UPBase class]);
    ZNDStrHolder objects;
    ZNList_Objects("*UPBase*", &objects);
    char expected[64];
    snprintf(expected, sizeof expected, "@UPBase@%lx", (unsigned long)object);
    std::string shown = objects.c_str();
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
    EXPECT_NE((" " + shown + " ").find(" UPBase "), std::string::npos) << shown;

    static int value;
    ZNCFun_Define(ZNCFUN_GLOBAL, "up_list_global", "i", nullptr, &value, nullptr);
    ZNCFun_Define(ZNCFUN_CONSTANT, "up_list_constant", "i", "3", nullptr, nullptr);
    ZNDStrHolder all, globals, options, starred;
    ZNList_CFuns(0, "up_list_*", &all);
    ZNList_CFuns(ZNCFUN_GLOBAL, "up_list_*", &globals);
    ZNList_CFuns(0, "_cf_*", &options);
    ZNList_CFuns(0, "*", &starred);
    EXPECT_NE(std::string(all.c_str()).find("up_list_constant"), std::string::npos);
    EXPECT_STREQ(globals.c_str(), "up_list_global");
    EXPECT_NE(std::string(options.c_str()).find("_cf_Expert"), std::string::npos) << options.c_str();
    EXPECT_EQ(std::string(starred.c_str()).find("_cf_"), std::string::npos);
}

} // namespace
