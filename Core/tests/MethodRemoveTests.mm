// Removing methods: records, selectors, compiled methods, lists, owners and
// the forget operation.
#include "MethodTestSupport.h"

#include "LogCapture.h"
#include "MethodFixtures.h"
#include "OwnProcess.h"
#include "ZNRuntimeMethods.h"

#include <functional>

using namespace methodtest;

namespace {
class MethodRemove : public MethodTest {
  protected:
    void TearDown() override {
        ZNOpt_ForgetObjCOk = 0;
        ZNOpt_Expert = 0;
        MethodTest::TearDown();
    }
    int forget(id target, std::initializer_list<const char *> names, ZNDStr *err) {
        std::vector<const char *> list(names);
        return ZNMethod_Forget(&script, target, (int)list.size(), list.data(), err);
    }
};

id newBase() { return [[FXMethodBase new] autorelease]; }
id newSub() { return [[FXMethodSub new] autorelease]; }
} // namespace

TEST_F(MethodRemove, RemovedMethodsStopAnsweringAlsoInWarmSubclasses) {
    Class base = [FXMethodBase class];
    int lists = ZNRt_MethodListCount(base);
    install(base, &script, nullptr,
            {{"znGone", "q16@0:8", handle(1)}, {"znStays", "q16@0:8", handle(2)}});
    id sub = newSub();
    ASSERT_TRUE(responds(sub, "znGone")); // builds the subclass's dispatch table
    // What another thread found a moment before the removal it still reads whole.
    Method stays = class_getInstanceMethod(base, sel_registerName("znStays"));
    IMP staysImp = impOf(base, "znStays");

    ZNDStrHolder err;
    ASSERT_EQ(ZNMethod_Remove(ZNMethod_ForHandle(handle(1)), &err), 0) << err.c_str();
    EXPECT_STREQ(method_getName(stays) ? sel_getName(method_getName(stays)) : "", "znStays");
    EXPECT_STREQ(method_getTypeEncoding(stays), "q16@0:8");
    EXPECT_EQ(method_getImplementation(stays), staysImp);
    EXPECT_EQ(impOf(base, "znStays"), staysImp);
    EXPECT_FALSE(responds(sub, "znGone"));
    EXPECT_FALSE(responds(newBase(), "znGone"));
    EXPECT_EQ(class_getInstanceMethod([FXMethodSub class], sel_registerName("znGone")), nullptr);
    EXPECT_TRUE(responds(sub, "znStays"));
    EXPECT_EQ(ZNRt_MethodListCount(base), lists + 1);
    EXPECT_EQ(ZNMethod_Record(base, sel_registerName("znGone"), 0), nullptr);
    EXPECT_EQ(ZNMethod_ForHandle(handle(1)), nullptr);
    EXPECT_EQ(releases, 1);

    // The last method takes its list with it.
    ASSERT_EQ(ZNMethod_RemoveSelector(base, sel_registerName("znStays"), 0, &err), 0)
        << err.c_str();
    EXPECT_FALSE(responds(sub, "znStays"));
    EXPECT_EQ(ZNRt_MethodListCount(base), lists);
    EXPECT_EQ(releases, 2);
}

// Compiled methods, once removed, stay removed for the process: the tests
// that remove them have one of their own.
TEST_F(MethodRemove, ForgettingPlusFooLeavesMinusFoo) {
    KEL_TEST_OWN_PROCESS();
    Class base = [FXMethodBase class];
    install(base, &script, nullptr, {{"znFoo", "q16@0:8", handle(1)}});
    install(object_getClass((id)base), &script, nullptr, {{"znFoo", "q16@0:8", handle(2)}});
    ZNDStrHolder err;
    ASSERT_EQ(forget((id)base, {"+znFoo"}, &err), 0) << err.c_str();
    EXPECT_FALSE(responds((id)base, "znFoo"));
    EXPECT_TRUE(responds(newBase(), "znFoo"));

    // The same for compiled methods, once they may be forgotten.
    ZNOpt_ForgetObjCOk = 1;
    ASSERT_EQ(forget((id)base, {"+foo"}, &err), 0) << err.c_str();
    EXPECT_FALSE(responds((id)base, "foo"));
    EXPECT_EQ(send(newBase(), "foo"), 10);
    ASSERT_EQ(forget((id)base, {"-znFoo", "foo"}, &err), 0) << err.c_str();
    EXPECT_FALSE(responds(newBase(), "znFoo"));
    EXPECT_FALSE(responds(newBase(), "foo"));
}

TEST_F(MethodRemove, CompiledMethodsAreRemovableOnlyWithTheOption) {
    KEL_TEST_OWN_PROCESS();
    Class base = [FXMethodBase class];
    ZNDStrHolder err;
    EXPECT_EQ(forget((id)base, {"baseValue"}, &err), 1);
    EXPECT_STREQ(err.c_str(), "no removable method -[FXMethodBase baseValue]");
    EXPECT_TRUE(responds(newSub(), "baseValue"));

    ZNOpt_ForgetObjCOk = 1;
    ZNDStrHolder again;
    EXPECT_EQ(forget((id)base, {"baseValue"}, &again), 0) << again.c_str();
    EXPECT_FALSE(responds(newSub(), "baseValue"));
    EXPECT_EQ(forget((id)base, {"baseValue"}, &again), 1);
    EXPECT_STREQ(again.c_str(), "no method -[FXMethodBase baseValue]");
}

TEST_F(MethodRemove, BadRequestsFailWithAMessage) {
    Class base = [FXMethodBase class];
    id object = newBase();
    int list = 0;
    struct Case {
        const char *what;
        std::function<int(ZNDStr *)> run;
        std::string message;
    } cases[] = {
        {"nil target", [&](ZNDStr *e) { return forget(nil, {"foo"}, e); },
         "cannot forget methods from \"nil\""},
        {"metaclass target",
         [&](ZNDStr *e) { return forget(object_getClass((id)base), {"foo"}, e); },
         "cannot forget methods from \"#FXMethodBase\""},
        {"unknown selector",
         [&](ZNDStr *e) { return forget((id)base, {"+znNeverRegisteredAnywhere:"}, e); },
         "illegal selector \"+znNeverRegisteredAnywhere:\""},
        {"instance as class",
         [&](ZNDStr *e) { return ZNMethod_RemoveSelector((Class)object, @selector(foo), 1, e); },
         std::string(ZNId_Name(object)) + " is not a class object"},
        {"foreign list", [&](ZNDStr *e) { return ZNMethod_RemoveList(base, &list, e); },
         "no such ObjC method list in FXMethodBase"},
        {"no such script method",
         [&](ZNDStr *e) { return ZNMethod_RemoveSelector(base, @selector(shared), 0, e); },
         "no removable method -[FXMethodBase shared]"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder err;
        EXPECT_EQ(c.run(&err), 1) << c.what;
        EXPECT_EQ(std::string(err.c_str()), c.message) << c.what;
    }
    EXPECT_TRUE(responds(object, "shared"));
}

TEST_F(MethodRemove, ForgettingWithoutNamesRemovesTheLanguagesLists) {
    FakeLang other("OtherScript");
    Class base = [FXMethodBase class];
    install(base, &script, nullptr, {{"znMine", "q16@0:8", handle(1)}});
    install(object_getClass((id)base), &script, nullptr, {{"znMineToo", "q16@0:8", handle(2)}});
    ZNMethodBatch *kept = install(base, &other, nullptr, {{"znTheirs", "q16@0:8", handle(3)}});
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethod_Forget(&script, (id)base, 0, nullptr, &err), 0) << err.c_str();
    EXPECT_FALSE(responds(newBase(), "znMine"));
    EXPECT_FALSE(responds((id)base, "znMineToo"));
    EXPECT_TRUE(responds(newBase(), "znTheirs"));
    EXPECT_EQ(ZNMethod_RemoveList(base, kept->methodList, &err), 0);
    EXPECT_FALSE(responds(newBase(), "znTheirs"));
}

TEST_F(MethodRemove, RemovingAnOwnerRemovesAllItsBatches) {
    Class base = [FXMethodBase class];
    int interp = 0, otherInterp = 0;
    install(base, &script, &interp, {{"znOwned", "q16@0:8", handle(1)}});
    install(object_getClass((id)base), &script, &interp, {{"znOwnedClass", "q16@0:8", handle(2)}});
    install([FXMethodSub class], &script, &interp, {
        { "znOwnedSub", "q16@0:8", handle(3) }
    });
    install(base, &script, &otherInterp, {{"znOther", "q16@0:8", handle(4)}});

    ZNMethod_RemoveOwner(&interp);
    EXPECT_FALSE(responds(newSub(), "znOwned"));
    EXPECT_FALSE(responds((id)base, "znOwnedClass"));
    EXPECT_FALSE(responds(newSub(), "znOwnedSub"));
    EXPECT_TRUE(responds(newSub(), "znOther"));
    EXPECT_EQ(releases, 3);
    for (int i = 1; i <= 3; i++)
        EXPECT_EQ(ZNMethod_ForHandle(handle(i)), nullptr);
    ZNMethod_RemoveOwner(&interp); // forgotten: nothing left to do
    EXPECT_EQ(releases, 3);
}

TEST_F(MethodRemove, PrivateClassesShowAsTheirSuperclass) {
    Class priv = objc_allocateClassPair([FXMethodBase class], "@FXMethodBase@1a2b", 0);
    objc_registerClassPair(priv);
    id object = newBase();
    object_setClass(object, priv);
    install(priv, &script, nullptr, {{"znOwn", "q16@0:8", handle(1)}});

    ZNDStrHolder err;
    EXPECT_EQ(forget(object, {"znMissing:"}, &err), 1);
    EXPECT_STREQ(err.c_str(), "illegal selector \"znMissing:\"");
    sel_registerName("znMissing:");
    ZNDStrHolder hidden;
    EXPECT_EQ(forget(object, {"znMissing:"}, &hidden), 1);
    EXPECT_STREQ(hidden.c_str(), "no removable method -[FXMethodBase znMissing:]");
    ZNOpt_Expert = 1;
    ZNDStrHolder shown;
    EXPECT_EQ(forget(object, {"znMissing:"}, &shown), 1);
    EXPECT_STREQ(shown.c_str(), "no removable method -[@FXMethodBase@1a2b znMissing:]");

    {
        LogCapture log;
        EXPECT_EQ(forget(object, {"znOwn"}, &err), 0);
        EXPECT_FALSE(log.contains("Assertion failed"));
    }
    EXPECT_FALSE(responds(object, "znOwn"));
    LogCapture log;
    forget(newBase(), {"znOwn"}, &err); // an instance without a private class
    EXPECT_TRUE(log.contains("Assertion failed"));
}
