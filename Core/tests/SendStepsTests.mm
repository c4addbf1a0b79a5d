// A language's send steps around the one entry: the bridge's own run
// first, then its work just before the call and inside the send's pool.
#include "SendSupport.h"

#include <KelCore/Bridge/ZNDirectSend.h>
#include <KelCore/Bridge/ZNSendSuper.h>

#include <objc/runtime.h>

#include <string>
#include <vector>

static int ssAlive = 0;

@interface SSTracked : NSObject
@end
@implementation SSTracked
- (id)init {
    if ((self = [super init]))
        ssAlive++;
    return self;
}
- (void)dealloc {
    ssAlive--;
    [super dealloc];
}
@end

@interface SSBase : NSObject
- (int)one;
- (int)two;
@end
@implementation SSBase
- (int)one {
    return 1;
}
- (int)two {
    return 2;
}
// Autoreleases an object and answers the number of objects alive.
- (int)made {
    [[[SSTracked alloc] init] autorelease];
    return ssAlive;
}
- (int)raises {
    [NSException raise:NSRangeException format:@"raised on request"];
    return 0;
}
@end

@interface SSDerived : SSBase
@end
@implementation SSDerived
- (int)one {
    return 10;
}
@end

namespace {

// What the steps saw, in order.
struct Seen {
    std::vector<std::string> steps;
    int direct = -1;                // what the direct step answers
    const char *foundSel = nullptr; // with -1: the method it hands back
    bool poolAtBefore = false;      // a pool or place was open before the call
    int aliveAfter = -1;            // objects alive in the after step
    int failedAfter = -1;
    bool exceptionAfter = false;
    void *wordAtDirect = nullptr; // the word the direct step was shown
    void *wordAfter = nullptr;
};
Seen *seen = nullptr;

bool poolOpen(const ZNSendPool *pool) { return pool->pool || pool->markPool; }

int directStep(ZNSendStage *stage, ZNDirectMethod *found, ZNDStr *err) {
    seen->steps.push_back(std::string("direct ") + sel_getName(stage->selector));
    if (seen->direct > 0)
        ZNDStr_Append(err, "the bridge's failure", -1);
    if (seen->direct < 0 && seen->foundSel) {
        Class cls = stage->cls ? stage->cls : object_getClass(stage->receiver);
        Method method = class_getInstanceMethod(cls, sel_registerName(seen->foundSel));
        found->desc = ZNMethodDesc{method_getName(method), method_getTypeEncoding(method),
                                   method_getImplementation(method), 0};
        found->found = 1;
        found->entry = nullptr;
        found->depth = 0;
        found->record = nullptr;
    }
    seen->wordAtDirect = stage->word;
    if (!stage->word)
        stage->word = seen;
    return seen->direct;
}

void beforeStep(ZNSendStage *stage) {
    seen->steps.push_back(std::string("before ") + sel_getName(stage->desc->selector));
    seen->poolAtBefore = poolOpen(stage->pool);
    if (!stage->word)
        stage->word = &seen->steps;
}

void afterStep(ZNSendStage *stage) {
    seen->steps.push_back("after");
    seen->aliveAfter = ssAlive;
    seen->failedAfter = stage->failed;
    seen->exceptionAfter = stage->exception != nil;
    seen->wordAfter = stage->word;
}

class SendSteps : public SendTest {
  protected:
    void SetUp() override {
        SendTest::SetUp();
        seen = &state;
        ZNSendSteps steps = {directStep, beforeStep, afterStep};
        ZNLang_SetSendSteps(lang, &steps);
    }
    void TearDown() override {
        ZNLang_SetSendSteps(lang, nullptr);
        seen = nullptr;
    }

    int send(id receiver, const char *selector, int *result, id *exception = nullptr) {
        void *values[2] = {nullptr, nullptr};
        void *out = nullptr;
        ZNDStrHolder err;
        int failed = ZNSend_CallCached(err.get(), lang, receiver, sel_registerName(selector), 2,
                                       values, &out, exception, 0, 0);
        TL::Holder value(static_cast<TLValue *>(out));
        *result = value ? value->i : -1;
        error = err.c_str();
        return failed;
    }

    Seen state;
    std::string error;
};

TEST_F(SendSteps, PlainSendAsksTheBridgeFirstThenRunsItsStepsInsideThePool) {
    SSBase *object = [[[SSBase alloc] init] autorelease];
    int result = 0;
    ASSERT_EQ(send(object, "made", &result), 0) << error;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(state.steps, (std::vector<std::string>{"direct made", "before made", "after"}));
    EXPECT_TRUE(state.poolAtBefore);
    // The object the method autoreleased is still there in the after step
    // and went with the pool; the word the first step set reached it.
    EXPECT_EQ(state.aliveAfter, 1);
    EXPECT_EQ(ssAlive, 0);
    EXPECT_EQ(state.wordAfter, &state);
    EXPECT_EQ(state.failedAfter, 0);

    // A method the bridge ran itself: its result, no call and no pool.
    state = Seen{};
    state.direct = 1;
    id exception = @"untouched";
    EXPECT_EQ(send(object, "one", &result, &exception), 1);
    EXPECT_EQ(error, "the bridge's failure");
    EXPECT_EQ(exception, nil);
    EXPECT_EQ(state.steps, std::vector<std::string>{"direct one"});
    state = Seen{};
    state.direct = 0;
    EXPECT_EQ(send(object, "one", &result), 0);
    EXPECT_EQ(state.steps, std::vector<std::string>{"direct one"});

    // A method the bridge found is the one sent.
    state = Seen{};
    state.foundSel = "two";
    ASSERT_EQ(send(object, "one", &result), 0) << error;
    EXPECT_EQ(result, 2);
    EXPECT_EQ(state.steps, (std::vector<std::string>{"direct one", "before two", "after"}));
}

TEST_F(SendSteps, MethodKnownToHaveNoRecordSkipsTheBridgesRun) {
    SSBase *object = [[[SSBase alloc] init] autorelease];
    int result = 0;
    ASSERT_EQ(send(object, "one", &result), 0) << error;
    // Cached by the core's own find: it may be a script's, so the bridge is asked again.
    state = Seen{};
    ASSERT_EQ(send(object, "one", &result), 0) << error;
    EXPECT_EQ(state.steps, (std::vector<std::string>{"direct one", "before one", "after"}));
    // Kept as found with its record looked up (none): the bridge is not asked.
    SEL one = sel_registerName("one"); // the selector the sends use
    Method method = class_getInstanceMethod([SSBase class], one);
    ZNMethodDesc desc = {one, method_getTypeEncoding(method), method_getImplementation(method), 0};
    ASSERT_NE(ZNSend_CacheMethod(object, one, &desc, 1, nullptr), nullptr);
    state = Seen{};
    ASSERT_EQ(send(object, "one", &result), 0) << error;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(state.steps, (std::vector<std::string>{"before one", "after"}));
}

TEST_F(SendSteps, AfterStepSeesTheExceptionWhichGoesWithThePoolWhenNotAskedFor) {
    SSBase *object = [[[SSBase alloc] init] autorelease];
    int result = 0;
    id exception = nil;
    EXPECT_EQ(send(object, "raises", &result, &exception), 1);
    EXPECT_TRUE(state.exceptionAfter);
    EXPECT_EQ(state.failedAfter, 1);
    EXPECT_NE(exception, nil); // kept past the pool for the caller
    EXPECT_STREQ([[exception name] UTF8String], "NSRangeException");
    state = Seen{};
    EXPECT_EQ(send(object, "raises", &result, nullptr), 1);
    EXPECT_TRUE(state.exceptionAfter);
}

TEST_F(SendSteps, SuperSendAsksTheBridgeAndRunsItsStepsBeforeThePoolEnds) {
    SSDerived *object = [[[SSDerived alloc] init] autorelease];
    void *values[2] = {nullptr, nullptr};
    for (const char *foundSel : {(const char *)nullptr, "two"}) {
        state = Seen{};
        state.foundSel = foundSel;
        ZNSendPool pool;
        void *out = nullptr;
        id exception = nil;
        ZNDStrHolder err;
        ASSERT_EQ(ZNSend_CallSuper(err.get(), lang, object, [SSBase class], @selector(one), 0,
                                   &pool, 2, values, &out, &exception, 0, 0),
                  0)
            << err.c_str();
        EXPECT_TRUE(poolOpen(&pool));
        if (id used = ZNSend_PoolEnd(&pool, 0))
            ZNSend_ReleasePool(used);
        TL::Holder value(static_cast<TLValue *>(out));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->i, foundSel ? 2 : 1); // the superclass's, or what the bridge found
        std::string sent = std::string("before ") + (foundSel ? foundSel : "one");
        EXPECT_EQ(state.steps, (std::vector<std::string>{"direct one", sent, "after"}));
    }
}

// A bridge that fills the stage itself: its word is there from the first
// step, for plain and super sends alike, and the entry fills the rest.
TEST_F(SendSteps, StagedSendsShowTheBridgesWordFromTheFirstStep) {
    SSDerived *object = [[[SSDerived alloc] init] autorelease];
    void *values[2] = {nullptr, nullptr};
    int marker = 0;
    for (bool super : {false, true}) {
        state = Seen{};
        void *out = nullptr;
        ZNSendStage stage;
        stage.lang = lang;
        stage.thread = ZNThread_State();
        stage.receiver = object;
        stage.selector = @selector(one);
        stage.cls = super ? [SSBase class] : Nil;
        stage.index = 0;
        stage.count = 2;
        stage.values = values;
        stage.outResult = &out;
        stage.word = &marker;
        // Left as a caller's stack leaves them: the entry's to fill.
        stage.failed = 7;
        stage.exception = object;
        ZNDStrHolder err;
        id exception = nil;
        int failed;
        if (super) {
            ZNSendPool pool;
            failed = ZNSend_CallSuperStaged(err.get(), &stage, &pool, &exception, 0, 0);
            if (id used = ZNSend_PoolEnd(&pool, failed))
                ZNSend_ReleasePool(used);
        } else {
            failed = ZNSend_CallStaged(err.get(), &stage, &exception, 0, 0);
        }
        ASSERT_EQ(failed, 0) << err.c_str();
        TL::Holder value(static_cast<TLValue *>(out));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->i, super ? 1 : 10);
        EXPECT_EQ(state.wordAtDirect, &marker);
        EXPECT_EQ(state.wordAfter, &marker);
        EXPECT_EQ(state.failedAfter, 0);
        EXPECT_FALSE(state.exceptionAfter);
        EXPECT_EQ(state.steps, (std::vector<std::string>{"direct one", "before one", "after"}));
    }
}

} // namespace
