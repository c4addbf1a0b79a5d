// The direct path of a bridge's sends: the script method a send runs found
// as the runtime would dispatch to it, each case where the send goes
// through the runtime instead, and the lifetime rule of the bridges'
// caches of a send's argument strings.
#include "SendSupport.h"

#include "TestLangSend.h"

#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNTextCache.h>

#include <objc/runtime.h>

#include <string>

namespace {

// The bodies' references the direct cache and the finds hold, and the takes.
int sRefs = 0;
int sTakes = 0;
bool sRefuse = false;
bool sNoBody = false;

void keep(void *) { sRefs++; }
void drop(void *) { sRefs--; }
const ZNDirectKind kKind = {keep, drop, nullptr, drop};

int take(ZNMethodRecord *record, void *, void **outBody) {
    sTakes++;
    if (sRefuse)
        return -1;
    *outBody = sNoBody ? nullptr : record->handle;
    if (*outBody)
        keep(*outBody);
    return 0;
}

int sevenCompiled(id, SEL) { return 7; }

TLBody returns(long long value) {
    return [value](TLValue **, int, TLValue **result, std::string *) {
        *result = TL::Int(value);
        return 0;
    };
}

class DirectSend : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        sRefs = sTakes = 0;
        sRefuse = sNoBody = false;
    }
    void TearDown() override {
        ZNDirect_Clear(&kKind);
        ZNMethod_RemoveOwner(this);
        EXPECT_EQ(sRefs, 0);
    }

    Class define(Class superclass, const std::string &name, std::vector<TLMethod> methods) {
        std::string error;
        Class cls = TestLang_DefineClass(superclass, name.c_str(), methods, this, &error);
        EXPECT_TRUE(cls) << error;
        return cls;
    }

    int find(id receiver, SEL selector, ZNDirectMethod *out, std::string *error = nullptr,
             Class cls = Nil, int index = 0, ZNLang *language = nullptr) {
        ZNDStrHolder err;
        int rc = ZNDirect_FindMethod(&kKind, language ? language : lang, take, nullptr, receiver,
                                     cls, index, selector, out, err.get());
        if (error)
            *error = err.c_str();
        if (out->body)
            drop(out->body);
        return rc;
    }
};

// The skeleton's class and send, and the find that runs the same method
// from then on without a look-up.
TEST_F(DirectSend, PlainSendsFindTheScriptMethodOnceAndKeepIt) {
    Class cls =
        define([NSObject class], "DSPlain",
               {{"twice:", "q@:q", [](TLValue **args, int, TLValue **result, std::string *) {
                     *result = TL::Int(args[2]->i * 2);
                     return 0;
                 }}});
    id object = [[(id)cls alloc] init];
    SEL twice = sel_registerName("twice:");
    TL::Holder result;
    std::string error;
    TL::Holder argument(TL::Int(21));
    ASSERT_EQ(TestLang_Send(object, twice, {argument.get()}, &result, &error), 0) << error;
    EXPECT_EQ(TL::Repr(result.get()), "42");

    ZNDirectMethod method;
    ASSERT_EQ(find(object, twice, &method), 0);
    ZNMethodRecord *record = ZNMethod_Record(cls, twice, 0);
    ASSERT_TRUE(record);
    EXPECT_EQ(method.body, record->handle);
    EXPECT_EQ(method.owner, cls);
    EXPECT_EQ(method.desc.imp, class_getMethodImplementation(cls, twice));
    EXPECT_EQ(sTakes, 1);
    ASSERT_EQ(find(object, twice, &method), 0);
    EXPECT_EQ(method.body, record->handle);
    EXPECT_EQ(sTakes, 1);
    [object release];
}

// Each send that is no script method of the language, or one the runtime
// would not run, goes through the runtime.
TEST_F(DirectSend, SendsThroughTheRuntime) {
    SEL seven = sel_registerName("seven");
    Class cls = define([NSObject class], "DSRuntime", {{"seven", "q@:", returns(7)}});
    id object = [[(id)cls alloc] init];
    ZNLang *other = ZNLang_New("DSOther", TestLang_Converters());
    ZNDirectMethod method;
    std::string error;

    // Another language's method, and a body the bridge does not run itself.
    EXPECT_EQ(find(object, seven, &method, &error, Nil, 0, other), -1);
    EXPECT_TRUE(method.found);
    EXPECT_FALSE(method.compiled);
    sRefuse = true;
    EXPECT_EQ(find(object, seven, &method), -1);
    sRefuse = false;
    // A method the class lacks is never looked at.
    sTakes = 0;
    EXPECT_EQ(find(object, sel_registerName("dsNoSuchMethod"), &method), -1);
    EXPECT_FALSE(method.found);
    EXPECT_EQ(sTakes, 0);
    // A compiled method, kept as one that needs no record.
    ZNMethodDesc buffer;
    ZNSendCacheEntry *entry = nullptr;
    EXPECT_EQ(find(object, @selector(hash), &method), -1);
    EXPECT_TRUE(method.compiled);
    EXPECT_TRUE(ZNSend_CachedMethod(object, @selector(hash), 1, &buffer, &entry));
    // The script method again, then a compiled method in its place in the list.
    ASSERT_EQ(find(object, seven, &method), 0);
    class_replaceMethod(
        cls, seven, reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(sevenCompiled)), "q@:");
    EXPECT_EQ(find(object, seven, &method), -1);
    EXPECT_TRUE(method.found);
    EXPECT_EQ(sRefs, 0);
    [object release];
}

TEST_F(DirectSend, ARecordWithoutBodyIsNotImplemented) {
    Class cls = define([NSObject class], "DSNoBody", {{"seven", "q@:", returns(7)}});
    id object = [[(id)cls alloc] init];
    sNoBody = true;
    ZNDirectMethod method;
    std::string error;
    EXPECT_EQ(find(object, sel_registerName("seven"), &method, &error), 1);
    EXPECT_EQ(error, "TestLang method -[DSNoBody seven] is not implemented");
    [object release];
}

// A super send finds the method of the class it starts at, and is not kept.
TEST_F(DirectSend, SuperSendsStartAtTheirClass) {
    SEL who = sel_registerName("who");
    Class base = define([NSObject class], "DSBase", {{"who", "q@:", returns(1)}});
    Class leaf = define(base, "DSLeaf", {{"who", "q@:", returns(2)}});
    id object = [[(id)leaf alloc] init];
    ZNDirectMethod method;
    ASSERT_EQ(find(object, who, &method, nullptr, base), 0);
    EXPECT_EQ(method.body, ZNMethod_Record(base, who, 0)->handle);
    EXPECT_EQ(method.owner, base);
    ASSERT_EQ(find(object, who, &method), 0);
    EXPECT_EQ(method.body, ZNMethod_Record(leaf, who, 0)->handle);

    TL::Holder result;
    std::string error;
    ASSERT_EQ(TestLang_SendSuper(object, base, 0, who, {}, &result, &error), 0) << error;
    EXPECT_EQ(TL::Repr(result.get()), "1");
    ASSERT_EQ(TestLang_Send(object, who, {}, &result, &error), 0) << error;
    EXPECT_EQ(TL::Repr(result.get()), "2");
    EXPECT_NE(TestLang_SendSuper(object, leaf, 0, sel_registerName("dsNoSuchMethod"), {}, &result,
                                 &error),
              0);
    EXPECT_NE(error.find("dsNoSuchMethod"), std::string::npos) << error;
    [object release];
}

// A string given to a send and again to a send nested in it stays while
// the first runs, whatever the entry does meanwhile.
TEST(TextCache, AStringStaysWhileTheOldestSendGivenItRuns) {
    ZNTextSends sends = {};
    id string = [[NSString alloc] initWithFormat:@"%d", 12345];
    NSUInteger held = [string retainCount];
    [string retain]; // the entry's
    ZNTextUser user = {};
    ZNText_SendBegins(&sends, 1);
    ZNText_Give(&sends, &user);
    ZNText_ArgumentsDone(&sends);
    ZNText_SendBegins(&sends, 2);
    ZNText_Give(&sends, &user);
    ZNText_SendEnds(&sends, 2);
    ZNText_SendBegins(&sends, 2);
    ZNText_LetGo(&sends, string, user);
    EXPECT_EQ([string retainCount], held + 1);
    ZNText_SendEnds(&sends, 2);
    EXPECT_EQ([string retainCount], held + 1);
    ZNText_SendEnds(&sends, 1);
    EXPECT_EQ([string retainCount], held);

    // Let go of outside its user: at once.
    [string retain];
    ZNText_SendBegins(&sends, 1);
    user = {};
    ZNText_Give(&sends, &user);
    ZNText_SendEnds(&sends, 1);
    ZNText_LetGo(&sends, string, user);
    EXPECT_EQ([string retainCount], held);
    ZNText_Free(&sends);
    [string release];
}

} // namespace
