// The constructor map and the selector map.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "CategoryFixtures.h"
#include "LogCapture.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

std::string tableFile(const std::string &name, const std::string &text) {
    const char *home = getenv("KEL_TEST_HOME");
    std::string path = std::string(home ? home : "/tmp") + "/" + name;
    FILE *f = fopen(path.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    return path;
}

std::string name(SEL sel) { return sel ? sel_getName(sel) : "(null)"; }

Class makeClass(Class superclass, const char *className) {
    Class cls = objc_allocateClassPair(superclass, className, 0);
    objc_registerClassPair(cls);
    return cls;
}

id answer(id self, SEL) { return self; }

class Maps : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

} // namespace

TEST_F(Maps, ConstructorsOfTheClassThenOfItsSuperclasses) {
    Class base = makeClass([NSObject class], "FXConBase");
    Class hidden = makeClass(base, "@FXConBase@7f00");
    makeClass(hidden, "FXConLeaf");
    std::string path = tableFile("con.map", "# test constructors\n"
                                            "FXConBase +make -initWithValue: makeWith:and:\n"
                                            "@FXConBase@7f00 +hiddenWith:\n");
    ZNDStrHolder err;
    ASSERT_EQ(ZNConMap_LoadFile(path.c_str(), &err), 0) << err.c_str();

    struct Case {
        const char *className;
        int count;
        const char *expected;
        BOOL isClassMethod;
    } cases[] = {
        {"FXConBase", 0, "make", YES},          {"FXConBase", 1, "initWithValue:", NO},
        {"FXConBase", 2, "makeWith:and:", YES}, // no sign: a class method
        {"FXConLeaf", 2, "makeWith:and:", YES}, // found in the superclass
        {"FXConLeaf", 1, "initWithValue:", NO}, // the '@' class is passed over
        {"FXConBase", 3, "(null)", NO},         {"FXConUnknown", 0, "(null)", NO},
    };
    for (const Case &c : cases) {
        BOOL isClassMethod = 7;
        SEL sel = ZNConMap_Find(c.className, c.count, &isClassMethod);
        EXPECT_EQ(name(sel), c.expected) << c.className << "/" << c.count;
        if (sel) {
            EXPECT_EQ(isClassMethod, c.isClassMethod) << c.className << "/" << c.count;
        }
    }
    unsigned char expert = ZNOpt_Expert;
    ZNOpt_Expert = 1;
    EXPECT_EQ(name(ZNConMap_Find("FXConLeaf", 1, nullptr)), "hiddenWith:");
    ZNOpt_Expert = expert;

    ZNDStrHolder list;
    ZNConMap_List("FXConBase", &list);
    EXPECT_STREQ(list.c_str(), "+makeWith:and: -initWithValue: +make ");
}

TEST_F(Maps, SameArgumentCountWarnsAndTheNewerWins) {
    LogCapture log;
    ZNConMap_Add("FXConTwice", sel_registerName("withA:b:"), YES);
    ZNConMap_Add("FXConTwice", sel_registerName("withA:b:"), YES); // already there: nothing
    EXPECT_FALSE(log.contains("constructor with"));
    ZNConMap_Add("FXConTwice", sel_registerName("initWithC:d:"), NO);
    EXPECT_TRUE(log.contains("WARNING: constructor with 2 arguments exists for class FXConTwice "
                             "(old=+withA:b:, new=-initWithC:d:)"))
        << log.text();
    BOOL isClassMethod = YES;
    EXPECT_EQ(name(ZNConMap_Find("FXConTwice", 2, &isClassMethod)), "initWithC:d:");
    EXPECT_FALSE(isClassMethod);

    std::string path = tableFile("badcon.map", "FXConBad +not-a-selector\n");
    ZNDStrHolder err;
    EXPECT_EQ(ZNConMap_LoadFile(path.c_str(), &err), 1);
    EXPECT_EQ(std::string(err.c_str()), path + ":1: bad selector 'not-a-selector'");
}

TEST_F(Maps, CoreConstructorMapLoadsCleanly) {
    LogCapture log;
    BOOL isClassMethod = NO;
    EXPECT_EQ(name(ZNConMap_Find("NSMutableArray", 1, &isClassMethod)), "arrayWithCapacity:");
    EXPECT_TRUE(isClassMethod);
    EXPECT_EQ(name(ZNConMap_Find("NSMutableArray", 2, nullptr)), "arrayWithObjects:count:");
    EXPECT_EQ(name(ZNConMap_Find("NSMutableString", 0, nullptr)), "string");
    EXPECT_EQ(name(ZNConMap_Find("NSObject", 0, nullptr)), "new");
    EXPECT_FALSE(log.contains("WARNING")) << log.text();
    // Every selector of the map names a real method of its class.
    const char *checks[][2] = {{"NSArray", "arrayWithObjects:count:"},
                               {"NSDictionary", "dictionaryWithObject:forKey:"},
                               {"NSString", "stringWithString:"},
                               {"NSDate", "dateWithTimeIntervalSinceNow:"}};
    for (auto &check : checks)
        EXPECT_TRUE([objc_lookUpClass(check[0]) respondsToSelector:sel_registerName(check[1])])
            << check[1];
}

TEST_F(Maps, SelectorKeysAndAmbiguity) {
    ZNSelMap_Add(sel_registerName("fxSetObject:forKey:"));
    ZNSelMap_Add(sel_registerName("fxValue:"));
    EXPECT_EQ(name(ZNSelMap_Lookup("fxSetObjectForKey", 2)), "fxSetObject:forKey:");
    EXPECT_EQ(name(ZNSelMap_Lookup("fxValue", -1)), "fxValue:");
    EXPECT_EQ(name(ZNSelMap_Lookup("fxValue", 0)), "(null)");

    LogCapture log;
    ZNSelMap_AddKey("fxAmbig", sel_registerName("fxFirst:"));
    ZNSelMap_AddKey("fxAmbig", sel_registerName("fxFirst:")); // same selector: not again
    EXPECT_EQ(name(ZNSelMap_Lookup("fxAmbig", 1)), "fxFirst:");
    EXPECT_FALSE(log.contains("ambiguous")) << log.text();
    ZNSelMap_AddKey("fxAmbig", sel_registerName("fxSecond:"));
    ZNSelMap_AddKey("fxAmbig", sel_registerName("fxNone"));
    EXPECT_EQ(name(ZNSelMap_Lookup("fxAmbig", 1)), "fxFirst:"); // the oldest
    EXPECT_TRUE(
        log.contains("ambiguous selectors for \"fxAmbig(1)\": \"fxSecond:\" vs \"fxFirst:\""))
        << log.text();
    EXPECT_EQ(name(ZNSelMap_Lookup("fxAmbig", 0)), "fxNone");

    testing::internal::CaptureStdout();
    ZNSelMap_DumpAmbiguous();
    std::string dump = testing::internal::GetCapturedStdout();
    EXPECT_NE(dump.find("[fxAmbig] fxNone fxSecond: fxFirst:\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("fxValue"), std::string::npos) << dump;
}

TEST_F(Maps, SelectorMapFiles) {
    std::string path =
        tableFile("test.selmap", "fxKeyAsWritten +fxOne: -fxTwo:with:\nfxPlain fxThree\n");
    ZNDStrHolder err;
    ASSERT_EQ(ZNSelMap_LoadFile(path.c_str(), &err), 0) << err.c_str();
    EXPECT_EQ(name(ZNSelMap_Lookup("fxKeyAsWritten", 1)), "fxOne:");
    EXPECT_EQ(name(ZNSelMap_Lookup("fxKeyAsWritten", 2)), "fxTwo:with:");
    EXPECT_EQ(name(ZNSelMap_Lookup("fxPlain", 0)), "fxThree");

    // The core's own map: colon-free keys of real selectors.
    const char *framework = ZNKelSys_FrameworkPath("KelCore");
    ASSERT_NE(framework, nullptr);
    LogCapture log;
    ASSERT_EQ(
        ZNSelMap_LoadFile((std::string(framework) + "/Resources/KelCore.selmap").c_str(), &err), 0)
        << err.c_str();
    EXPECT_EQ(name(ZNSelMap_Lookup("initWithFrame", 1)), "initWithFrame:");
    EXPECT_EQ(name(ZNSelMap_Lookup("setObjectForKey", 2)), "setObject:forKey:");
    EXPECT_FALSE(log.contains("ambiguous")) << log.text();
}

TEST_F(Maps, ScriptNames) {
    Class cls = makeClass([NSObject class], "FXScriptNames");
    class_addMethod(cls, sel_registerName("fxOnlyByCollect:with:"), (IMP)answer, "@@:@@");
    class_addMethod(cls, sel_registerName("fxOwn:two:"), (IMP)answer, "@@:@@");
    id receiver = class_createInstance(cls, 0);
    ZNSelMap_AddKey("initWithFrame", sel_registerName("initWithFrame:"));

    struct Case {
        id receiver;
        const char *direct;
        const char *key;
        int count;
        const char *expected;
    } beforeCollecting[] = {
        {nil, "ignored", "initWithFrame", 1, "initWithFrame:"}, // the map wins
        {nil, "value", "value", 0, "value"},
        {nil, "fxSingle:", "fxSingle", 1, "fxSingle:"},
        {receiver, "fx:colon:", "fx:colon", 2, "fx:colon:"},            // a key with ':'
        {receiver, "fxlower:case:", "fxlowercase", 2, "fxlower:case:"}, // no upper case
        {receiver, "fxOwn:two:", "fxOwnTwo", 2, "fxOwn:two:"},          // the receiver has it
    };
    for (const Case &c : beforeCollecting)
        EXPECT_EQ(name(ZNSel_ForScriptName(c.receiver, nullptr, c.direct, c.key, c.count)),
                  c.expected)
            << c.key;
    // None of those collected.
    EXPECT_EQ(name(ZNSelMap_Lookup("fxOnlyByCollectWith", 2)), "(null)");

    // The map is stale: a name it does not know makes it collect.
    EXPECT_EQ(
        name(ZNSel_ForScriptName(nil, nullptr, "fxOnlyByCollect:with:", "fxOnlyByCollectWith", 2)),
        "fxOnlyByCollect:with:");
    EXPECT_EQ(name(ZNSelMap_Lookup("fxOnlyByCollectWith", 2)), "fxOnlyByCollect:with:");

    // Fresh and without the option: no second collection, and no direct guess without a receiver.
    class_addMethod(cls, sel_registerName("fxAfter:collect:"), (IMP)answer, "@@:@@");
    EXPECT_EQ(name(ZNSel_ForScriptName(nil, nullptr, "fxAfter:collect:", "fxAfterCollect", 2)),
              "(null)");
    EXPECT_EQ(name(ZNSel_ForScriptName(receiver, nullptr, "fxOther:name:", "fxOtherName", 2)),
              "fxOther:name:");
    ZNSelMap_Invalidate();
    EXPECT_EQ(name(ZNSel_ForScriptName(nil, nullptr, nullptr, "fxAfterCollect", 2)),
              "fxAfter:collect:");

    ZNHashTable table;
    ZNHash_Init(&table, ZNHASH_ONE_WORD_KEYS);
    ZNSelMap_Enumerate(&table);
    EXPECT_NE(ZNHash_FindEntry(&table, (const void *)sel_registerName("fxAfter:collect:")),
              nullptr);
    EXPECT_GT(ZNHash_Count(&table), 1000u);
    ZNHash_Delete(&table);
}

TEST_F(Maps, EnumeratorHooksOfALanguageTable) {
    ZNLang lang = {};
    ZNSelMap_SetEnumerators(&lang, YES);
    ASSERT_NE(lang.categoryHooks.second, nullptr);
    ASSERT_NE(lang.protocolHooks.second, nullptr);
    EXPECT_EQ(lang.categoryHooks.first, nullptr);

    typedef void (*ProtocolFunction)(void *, Protocol *);
    [FXCatAdopter class]; // loads the fixture protocols
    ((ProtocolFunction)lang.protocolHooks.second)(nullptr, objc_getProtocol("FXCatOuter"));
    EXPECT_EQ(name(ZNSelMap_Lookup("outerClassValue", 0)), "outerClassValue");

    ZNSelMap_SetEnumerators(&lang, NO);
    EXPECT_EQ(lang.categoryHooks.second, nullptr);
    EXPECT_EQ(lang.protocolHooks.second, nullptr);
}
