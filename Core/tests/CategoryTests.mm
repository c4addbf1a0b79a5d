// Category records: methods of both sides, duplicates, signature checks,
// adopted protocols, classes too deep for a language, and C method tables.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "CategoryFixtures.h"
#include "LogCapture.h"
#include "OwnProcess.h"
#include "TestLangDispatch.h"

#include <objc/runtime.h>

#include <stdio.h>
#include <string>

namespace {

Class runtimeClass(const char *name, Class superclass) {
    if (Class existing = objc_lookUpClass(name))
        return existing;
    Class cls = objc_allocateClassPair(superclass, name, 0);
    objc_registerClassPair(cls);
    return cls;
}

long sendLong(id receiver, const char *selector) {
    SEL sel = sel_registerName(selector);
    return ((long (*)(id, SEL))(void (*)(void))objc_msg_lookup(receiver, sel))(receiver, sel);
}

bool responds(id receiver, const char *selector) {
    return class_respondsToSelector(object_getClass(receiver), sel_registerName(selector));
}

TLBody returning(long value) {
    return [value](TLValue **, int, TLValue **result, std::string *) {
        *result = TL::Int(value);
        return 0;
    };
}

long two(id, SEL) { return 2; }
long three(id, SEL) { return 3; }

class CategoryRecord : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        TestLang_InitMethodSupport();
        lang = TestLang_Table();
        signature = ZNSig_FromPrototype("q@:", nullptr);
        ASSERT_TRUE(signature);
    }
    void TearDown() override { ZNMethod_RemoveOwner(this); }

    int add(ZNCategoryRecord *record, const char *selector, long value, int classSide,
            std::string *error) {
        ZNDStrHolder err;
        // A refused method's body stays the caller's: duplicates get none.
        void *body = value < 0 ? nullptr : TestLang_NewBody(returning(value));
        int rc = ZNCategory_AddMethod(record, sel_registerName(selector), signature, body, "",
                                      "the doc", classSide, &err);
        *error = err.c_str();
        return rc;
    }

    ZNLang *lang = nullptr;
    const char *signature = nullptr;
};

// A native language table for ZNCategory_AddTable, until the core has its own.
ZNLang *objcLang() {
    if (ZNLang *found = ZNLang_Find("ObjC"))
        return found;
    return ZNLang_New("ObjC", ZNLang_Converters(TestLang_Table()));
}

} // namespace

TEST_F(CategoryRecord, MethodsOfBothSidesAndProtocolsInstall) {
    Class cls = runtimeClass("FXCatScripted", [NSObject class]);
    ZNCategoryRecord *record = ZNCategory_New(cls, "Script", lang, this);
    ASSERT_TRUE(record);
    std::string error;
    EXPECT_EQ(add(record, "znCatValue", 7, 0, &error), 0) << error;
    EXPECT_EQ(add(record, "znCatValue", -1, 0, &error), 1);
    EXPECT_EQ(error, "cannot define -znCatValue twice in one category");
    EXPECT_EQ(add(record, "znCatValue", 8, 1, &error), 0) << error; // the other side is free
    EXPECT_EQ(add(record, "znCatValue", -1, 1, &error), 1);
    EXPECT_EQ(error, "cannot define +znCatValue twice in one category");
    EXPECT_EQ(ZNCategory_AddMethodList(record, @protocol(FXCatOther), nullptr), 0);

    ZNDStrHolder err;
    ASSERT_EQ(ZNCategory_Install(record, &err), 0) << err.c_str();
    id object = [[(id)cls new] autorelease];
    EXPECT_EQ(sendLong(object, "znCatValue"), 7);
    EXPECT_EQ(sendLong((id)cls, "znCatValue"), 8);
    EXPECT_TRUE([(NSObject *)object conformsToProtocol:@protocol(FXCatOther)]);
    ZNMethodRecord *method = ZNMethod_Record(cls, sel_registerName("znCatValue"), 0);
    ASSERT_TRUE(method);
    EXPECT_STREQ(method->doc, "the doc");
    EXPECT_EQ(TestLang_LiveBodies(), 2);
}

TEST_F(CategoryRecord, EmptyRecordInstalls) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNCategory_Install(ZNCategory_New([FXCatSub class], nullptr, lang, this), &err), 0);
    EXPECT_STREQ(err.c_str(), "");
    ZNCategory_Free(nullptr);
}

TEST_F(CategoryRecord, SignatureMustMatchTheExistingMethodWhileChecked) {
    const char *voidSignature = ZNSig_FromPrototype("v@:", nullptr);
    ZNCategoryRecord *record = ZNCategory_New([FXCatBase class], nullptr, lang, this);
    ZNDStrHolder err;
    EXPECT_EQ(ZNCategory_AddMethod(record, sel_registerName("compiledValue"), voidSignature,
                                   nullptr, "", nullptr, 0, &err),
              1);
    EXPECT_NE(std::string(err.c_str()).find("does not match"), std::string::npos) << err.c_str();

    unsigned char saved = ZNOpt_CheckMethodDescription;
    ZNOpt_CheckMethodDescription = 0;
    EXPECT_EQ(ZNCategory_AddMethod(record, sel_registerName("compiledValue"), voidSignature,
                                   nullptr, "", nullptr, 0, nullptr),
              0);
    ZNOpt_CheckMethodDescription = saved;
    ZNCategory_Free(record);
    EXPECT_EQ(sendLong([[FXCatBase new] autorelease], "compiledValue"), 1);
}

TEST_F(CategoryRecord, ClassTooDeepForTheLanguageGetsNothing) {
    Class cls = [NSObject class]; // the test language has 32 trampolines
    for (int depth = 1; depth <= 32; depth++) {
        char name[32];
        snprintf(name, sizeof name, "FXCatDeep%d", depth);
        cls = runtimeClass(name, cls);
    }
    ZNCategoryRecord *record = ZNCategory_New(cls, "Deep", lang, this);
    std::string error;
    ASSERT_EQ(add(record, "znCatDeep", 1, 0, &error), 0);
    ASSERT_EQ(add(record, "znCatDeepClass", 1, 1, &error), 0);
    ZNDStrHolder err;
    EXPECT_EQ(ZNCategory_Install(record, &err), 1);
    EXPECT_STREQ(err.c_str(), "too deep");
    EXPECT_FALSE(responds([[(id)cls new] autorelease], "znCatDeep"));
    EXPECT_FALSE(responds((id)cls, "znCatDeepClass"));
    EXPECT_EQ(TestLang_LiveBodies(), 0);
}

// The Objective-C table's lists stay with the class for good.
TEST_F(CategoryRecord, TableOverridesCompiledMethodInWarmSubclass) {
    KEL_TEST_OWN_PROCESS();
    objcLang();
    FXCatSub *sub = [[FXCatSub new] autorelease];
    EXPECT_EQ([sub compiledValue], 1); // the subclass's dispatch table is built
    const ZNMethodTableEntry table[] = {
        {"compiledValue", "q@:", (IMP)(void (*)(void))two, "",
         nullptr}, // no prefix: instance method
        {"+znCatTableValue", "q@:", (IMP)(void (*)(void))three, "", "class side"},
        {nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(ZNCategory_AddTable([FXCatBase class], table), 0);
    EXPECT_EQ([sub compiledValue], 2);
    EXPECT_EQ(sendLong((id)[FXCatSub class], "znCatTableValue"), 3);
    EXPECT_FALSE(responds(sub, "znCatTableValue"));
    EXPECT_EQ(ZNCategory_AddTable([FXCatBase class], nullptr), 0);
}

// Before the core has started a table makes the ObjC language itself.
TEST(CategoryHooks, TableBeforeStartUpMakesTheObjCLanguage) {
    KEL_TEST_OWN_PROCESS();
    ASSERT_EQ(ZNLang_Find("ObjC"), nullptr);
    const ZNMethodTableEntry table[] = {
        {"-znCatEarly", "q@:", (IMP)(void (*)(void))two, "", nullptr}, {}};
    LogCapture log;
    EXPECT_EQ(ZNCategory_AddTable([FXCatBase class], table), 0);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    EXPECT_NE(ZNLang_Find("ObjC"), nullptr);
    EXPECT_EQ(sendLong([[FXCatBase new] autorelease], "znCatEarly"), 2);
}

TEST(CategoryHooks, BadRecordArgumentsWarn) {
    KelCore_Init();
    LogCapture log;
    ZNLang *lang = TestLang_Table();
    Class meta = object_getClass((id)[FXCatBase class]);
    EXPECT_EQ(ZNCategory_New(meta, "x", lang, lang), nullptr);
    EXPECT_EQ(ZNCategory_New(Nil, nullptr, lang, lang), nullptr); // a protocol needs a name
    EXPECT_EQ(ZNCategory_New([FXCatBase class], "x", nullptr, lang), nullptr);
    EXPECT_EQ(ZNCategory_Install(ZNCategory_New(Nil, "P", lang, lang), nullptr), 1);
    EXPECT_EQ(log.lines().size(), 4u) << log.text();
}
