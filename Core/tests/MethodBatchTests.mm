// Method batches: installing them as method lists, bodies, placeholders,
// lookups by list index, and protocols.
#include "MethodTestSupport.h"

#include "LogCapture.h"
#include "MethodFixtures.h"
#include "OwnProcess.h"
#include "send/ZNClosures.h"
#include "ZNRuntimeMethods.h"

#include <stdio.h>

using namespace methodtest;

namespace {
class MethodBatch : public MethodTest {};

Class subclassChain(Class root, int length, const char *prefix) {
    Class cls = root;
    for (int i = 1; i <= length; i++) {
        char name[64];
        snprintf(name, sizeof name, "%s%d", prefix, i);
        Class next = objc_allocateClassPair(cls, name, 0);
        objc_registerClassPair(next);
        cls = next;
    }
    return cls;
}

long compiledBody(id, SEL) { return 77; }
} // namespace

TEST(RuntimeLayer, MethodSelfTestPasses) {
    KelCore_Init();
    EXPECT_EQ(ZNRt_MethodSelfTest(), 0);
}

TEST_F(MethodBatch, InstalledMethodsAnswerThroughTheTrampolineOfTheirDepth) {
    Class sub = [FXMethodSub class];
    Class meta = object_getClass((id)sub);
    int lists = ZNRt_MethodListCount(sub);
    ZNMethodBatch *batch =
        install(sub, &script, nullptr,
                {{"znGreet", "q16@0:8", handle(1)}, {"znPending", "q16@0:8", nullptr}});
    ZNMethodBatch *classBatch =
        install(meta, &script, nullptr, {{"znClassGreet", "q16@0:8", handle(2)}});

    id object = [[FXMethodSub new] autorelease];
    EXPECT_TRUE(responds(object, "znGreet"));
    EXPECT_TRUE(responds(object, "znPending"));
    EXPECT_FALSE(responds([[FXMethodBase new] autorelease], "znGreet"));
    EXPECT_EQ(batch->depth, 2);      // FXMethodSub: two links above
    EXPECT_EQ(classBatch->depth, 3); // its metaclass: three
    EXPECT_EQ(classBatch->trampoline, (IMP)script.trampolines[3]);
    EXPECT_EQ(impOf(meta, "znClassGreet"),
              ZNClosure_ForRecord(ZNMethod_ForHandle(handle(2)), &script, 3));
    EXPECT_EQ(ZNRt_MethodListCount(sub), lists + 1);

    SEL greet = sel_registerName("znGreet");
    ZNMethodRecord *record = ZNMethod_Record(sub, greet, 0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->batch, batch);
    EXPECT_STREQ(record->signature, "q16@0:8");
    EXPECT_STREQ(record->declared, "");
    EXPECT_EQ(ZNMethod_ForHandle(handle(1)), record);
    EXPECT_EQ(ZNMethod_ListIndex(record), 0);
    Method method = class_getInstanceMethod(sub, greet);
    EXPECT_EQ(method_getImplementation(method), ZNClosure_ForRecord(record, &script, 2));
    EXPECT_EQ(batch->trampoline, (IMP)script.trampolines[2]);
    EXPECT_STREQ(method_getTypeEncoding(method), "q16@0:8");
    EXPECT_EQ(retains, 2);

    char key[64];
    snprintf(key, sizeof key, "%lx:znGreet", (unsigned long)(uintptr_t)sub);
    EXPECT_STREQ(ZNMethod_Key(sub, greet), key);
    EXPECT_STREQ(ZNMethod_Key(Nil, greet), "0:znGreet");
    EXPECT_STREQ(ZNMethod_Key((Class)(uintptr_t)0xfedcba9876543210ull, nullptr),
                 "fedcba9876543210:<null selector>");
}

TEST_F(MethodBatch, ClassesDeeperThanTheTrampolinesAreRefused) {
    Class deepest = subclassChain([NSObject class], 32, "FXDeep"); // depths 1 ... 32
    Class lastServed = class_getSuperclass(deepest);               // depth 31
    ZNMethodBatch *served =
        install(lastServed, &script, nullptr, {{"znDeep", "q16@0:8", handle(1)}});
    EXPECT_EQ(served->trampoline, (IMP)script.trampolines[31]);
    EXPECT_TRUE(responds([[lastServed new] autorelease], "znDeep"));

    struct Case {
        Class cls;
        const char *what;
    } cases[] = {{deepest, "class at depth 32"},
                 {object_getClass((id)lastServed), "metaclass at depth 32"}};
    for (const Case &c : cases) {
        releases = 0;
        ZNMethodBatch *batch = ZNMethodBatch_New(c.cls, &script, nullptr);
        ZNMethod_SetHandle(
            ZNMethod_NewRecord(sel_registerName("znTooDeep"), "q16@0:8", nullptr, batch),
            handle(2));
        ZNDStrHolder err;
        EXPECT_EQ(ZNMethodBatch_Install(batch, &err), 1) << c.what;
        EXPECT_STREQ(err.c_str(), "too deep") << c.what;
        EXPECT_EQ(releases, 1) << c.what; // the batch and its record were freed
        EXPECT_EQ(ZNMethod_ForHandle(handle(2)), nullptr) << c.what;
        EXPECT_FALSE(class_respondsToSelector(c.cls, sel_registerName("znTooDeep"))) << c.what;
    }
}

TEST_F(MethodBatch, PlaceholderRaisesUntilABodyIsBound) {
    Class base = [FXMethodBase class];
    ZNMethodBatch *batch =
        install(base, &script, nullptr,
                {{"znLater", "q16@0:8", nullptr}, {"znBig", "{?=[4q]}16@0:8", nullptr}});
    install(object_getClass((id)base), &script, nullptr, {{"znLaterClass", "q16@0:8", nullptr}});
    id object = [[FXMethodBase new] autorelease];

    EXPECT_EQ(raisedReason([&] { send(object, "znLater"); }),
              "instance method not implemented: Class=FXMethodBase, selector=znLater");
    EXPECT_EQ(raisedReason([&] { send((id)base, "znLaterClass"); }),
              "class method not implemented: Class=FXMethodBase, selector=znLaterClass");
    // A structure returned in memory moves self and _cmd one register on.
    SEL big = sel_registerName("znBig");
    EXPECT_EQ(raisedReason([&] {
                  FXBigResult result =
                      impCast<FXBigResult (*)(id, SEL)>(objc_msg_lookup(object, big))(object, big);
                  (void)result;
              }),
              "instance method not implemented: Class=FXMethodBase, selector=znBig");
    id raised = ZNGuard([&] { send(object, "znLater"); });
    EXPECT_STREQ([[(NSException *)raised name] UTF8String], "NSGenericException");

    ZNMethodRecord *record = ZNMethod_Record(base, sel_registerName("znLater"), 0);
    ASSERT_NE(record, nullptr);
    ZNMethod_SetHandle(record, handle(1));
    IMP body = ZNClosure_ForRecord(record, &script, batch->depth);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(impOf(base, "znLater"), body);
    EXPECT_EQ(objc_msg_lookup(object, sel_registerName("znLater")), body); // dispatch sees it

    ZNMethod_SetHandle(record, handle(2)); // rebinding releases the old body
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(ZNMethod_ForHandle(handle(1)), nullptr);
    EXPECT_EQ(ZNMethod_ForHandle(handle(2)), record);
    EXPECT_EQ(impOf(base, "znLater"), ZNClosure_ForRecord(record, &script, batch->depth));

    ZNMethod_SetHandle(record, nullptr); // unbound: the placeholder again
    EXPECT_EQ(releases, 2);
    EXPECT_EQ(raisedReason([&] { send(object, "znLater"); }),
              "instance method not implemented: Class=FXMethodBase, selector=znLater");
}

// The Objective-C table's lists stay with the class for good.
TEST_F(MethodBatch, ObjectiveCTableInstallsHandlesAsImplementations) {
    KEL_TEST_OWN_PROCESS();
    FakeLang objc("ObjC");
    Class base = [FXMethodBase class];
    ZNMethodBatch *batch = ZNMethodBatch_New(base, &objc, nullptr);
    ZNMethod_SetHandle(
        ZNMethod_NewRecord(sel_registerName("znCompiled"), "q16@0:8", nullptr, batch),
        (void *)(long (*)(id, SEL))compiledBody);
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethodBatch_Install(batch, &err), 0);
    EXPECT_EQ(send([[FXMethodBase new] autorelease], "znCompiled"), 77);
    EXPECT_EQ(ZNMethod_Record(base, sel_registerName("znCompiled"), 0), nullptr); // no bookkeeping
    EXPECT_EQ(ZNMethod_ForHandle((void *)(long (*)(id, SEL))compiledBody), nullptr);
}

TEST_F(MethodBatch, ListIndicesFollowTheRuntimeOrder) {
    Class base = [FXMethodBase class];
    SEL shared = @selector(shared);
    id object = [[FXMethodBase new] autorelease];

    // The category's list is consulted before the class's own (other
    // tests may have added lists of their own in front).
    ZNMethodRecord *record = (ZNMethodRecord *)1;
    Method category = ZNMethod_FindNth(base, shared, 0, &record);
    ASSERT_NE(category, nullptr);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(impCast<int (*)(id, SEL)>(method_getImplementation(category))(object, shared), 2);
    int categoryList = ZNMethod_Locate(base, category, nullptr);
    Method own = ZNMethod_FindNth(base, shared, categoryList + 1, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(impCast<int (*)(id, SEL)>(method_getImplementation(own))(object, shared), 1);
    int entry = -1;
    int ownList = ZNMethod_Locate(base, own, &entry);
    EXPECT_LT(categoryList, ownList);
    EXPECT_EQ(ZNMethod_FindNth(base, shared, ownList + 1, nullptr), nullptr);

    ZNMethodBatch *first = install(base, &script, nullptr, {{"shared", "i16@0:8", handle(1)}});
    ZNMethodBatch *second = install(base, &script, nullptr, {{"shared", "i16@0:8", handle(2)}});
    ZNMethodRecord *newest = ZNMethod_ForHandle(handle(2));
    ZNMethodRecord *older = ZNMethod_ForHandle(handle(1));
    EXPECT_EQ(ZNMethod_ListIndex(newest), 0);
    EXPECT_EQ(ZNMethod_ListIndex(older), 1);
    EXPECT_EQ(ZNMethod_Record(base, shared, 0), newest);
    EXPECT_EQ(ZNMethod_Record(base, shared, 1), older);
    EXPECT_EQ(ZNMethod_Record(base, shared, 2), nullptr);
    ZNMethod_FindNth(base, shared, 1, &record);
    EXPECT_EQ(record, older);
    EXPECT_EQ(ZNMethod_Locate(base, ZNMethod_FindNth(base, shared, 2, nullptr), nullptr),
              categoryList + 2);
    EXPECT_EQ(ZNMethod_Locate(base, own, &entry), ownList + 2);

    LogCapture log;
    EXPECT_EQ(ZNMethod_Record((Class)object, shared, 0), nullptr); // an instance is no class
    EXPECT_TRUE(log.contains("Assertion failed"));
    ZNMethodBatch_Remove(second);
    ZNMethodBatch_Remove(first);
}

TEST_F(MethodBatch, ProtocolsAreAdoptedWithTheBatchAndLeaveWithIt) {
    Class base = [FXMethodBase class];
    Protocol *adopted = FXAdoptedProtocolObject();
    int owner = 0;
    ZNMethodBatch *batch = ZNMethodBatch_New(base, &script, &owner);
    ZNMethodBatch_AddProtocol(batch, adopted);
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethodBatch_Install(batch, &err), 0); // protocols alone make a batch
    EXPECT_TRUE(class_conformsToProtocol(base, adopted));
    ZNMethod_RemoveOwner(&owner);
    EXPECT_FALSE(class_conformsToProtocol(base, adopted));
}

TEST_F(MethodBatch, ToProtocolMakesMethodDescriptions) {
    Protocol *empty = FXEmptyProtocolObject();
    Protocol *adopted = FXAdoptedProtocolObject();
    ZNMethodBatch *batch = ZNMethodBatch_New([FXMethodBase class], &script, nullptr);
    ZNMethod_NewRecord(sel_registerName("znFirst"), "v16@0:8", nullptr, batch);
    ZNMethod_NewRecord(sel_registerName("znSecond:"), "v20@0:8i16", nullptr, batch);
    ZNMethodBatch_AddProtocol(batch, adopted);
    ZNMethodBatch_ToProtocol(batch, empty, 0);

    struct objc_method_description d =
        protocol_getMethodDescription(empty, sel_registerName("znSecond:"), YES, YES);
    EXPECT_STREQ(d.types, "v20@0:8i16");
    EXPECT_STREQ(sel_getName(d.name), "znSecond:");
    EXPECT_NE(protocol_getMethodDescription(empty, sel_registerName("znFirst"), YES, YES).types,
              nullptr);
    EXPECT_EQ(protocol_getMethodDescription(empty, sel_registerName("znFirst"), YES, NO).types,
              nullptr);
    EXPECT_TRUE(protocol_conformsToProtocol(empty, adopted));

    LogCapture log;
    batch = ZNMethodBatch_New([FXMethodBase class], &script, nullptr);
    ZNMethod_NewRecord(sel_registerName("znThird"), "v16@0:8", nullptr, batch);
    ZNMethodBatch_ToProtocol(batch, empty, 0); // a list was there already
    EXPECT_TRUE(log.contains("Assertion failed"));
    EXPECT_NE(protocol_getMethodDescription(empty, sel_registerName("znThird"), YES, YES).types,
              nullptr);
}

TEST_F(MethodBatch, FreeingAnInstalledBatchRemovesIt) {
    ZNMethodBatch *batch =
        install([FXMethodBase class], &script, nullptr, {{"znFreed", "q16@0:8", handle(1)}});
    LogCapture log;
    ZNMethodBatch_Free(batch);
    EXPECT_TRUE(log.contains("Assertion failed"));
    EXPECT_FALSE(responds([[FXMethodBase new] autorelease], "znFreed"));
    EXPECT_EQ(ZNMethod_ForHandle(handle(1)), nullptr);
    EXPECT_EQ(releases, 1);
}

TEST_F(MethodBatch, RecordLookupsOfASendSiteFollowEveryChange) {
    // The same look-up, as a send site repeats it, after each change: the
    // record found, its owner and its list index are always the current ones.
    Class base = [FXMethodBase class], sub = [FXMethodSub class];
    SEL greet = sel_registerName("znGreet");
    id object = [[FXMethodSub new] autorelease];
    struct Found {
        ZNMethodRecord *record;
        Class owner;
        int index;
        IMP imp;
    };
    auto find = [&] {
        ZNMethodDesc buffer;
        Found found = {nullptr, Nil, 0, nullptr};
        ZNDStrHolder err;
        ZNMethodDesc *desc = ZNSend_FindMethod(object, &found.owner, greet, &found.index, &buffer,
                                               &found.record, &err);
        found.imp = desc ? desc->imp : nullptr;
        return found;
    };
    auto expectFound = [&](const char *step, int body, Class owner, int index) {
        for (int repeat = 0; repeat < 2; repeat++) {
            Found found = find();
            EXPECT_EQ(found.record, ZNMethod_ForHandle(handle(body))) << step << repeat;
            EXPECT_EQ(found.owner, owner) << step << repeat;
            EXPECT_EQ(found.index, index) << step << repeat;
            EXPECT_EQ(found.imp, impOf(sub, "znGreet")) << step << repeat;
        }
    };
    install(sub, &script, nullptr, {{"znGreet", "q16@0:8", handle(1)}});
    expectFound("defined", 1, sub, 0);
    install(sub, &script, nullptr, {{"znOther", "q16@0:8", handle(3)}});
    expectFound("another list in front", 1, sub, 1);
    install(sub, &script, nullptr, {{"znGreet", "q16@0:8", handle(2)}});
    expectFound("redefined", 2, sub, 0);
    ZNDStrHolder err;
    ASSERT_EQ(ZNMethod_Remove(ZNMethod_ForHandle(handle(2)), &err), 0) << err.c_str();
    expectFound("redefinition removed", 1, sub, 1);
    install(base, &script, nullptr, {{"znGreet", "q16@0:8", handle(4)}});
    ASSERT_EQ(ZNMethod_Remove(ZNMethod_ForHandle(handle(1)), &err), 0) << err.c_str();
    expectFound("inherited", 4, base, 0);
}
