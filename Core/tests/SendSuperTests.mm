// Super and ex targets with each language's failure texts, the super send
// with its pool, and the layout of the send trace.
#include "SendSupport.h"

#include "SendFixtures.h"

#include <KelCore/Bridge/ZNSendSuper.h>
#include <KelCore/Bridge/ZNSendTrace.h>

#include <objc/runtime.h>

#include <string>
#include <vector>

namespace {

class SendSuper : public SendTest {};

TEST_F(SendSuper, TargetsOutsideAMethodAndReceiversOfAnotherKind) {
    struct {
        unsigned how;
        const char *outside;
        const char *outsideEx;
    } frames[] = {
        {ZNSUPER_WORDS_NAMED, "cannot call super outside method", "cannot call ex outside method"},
        {ZNSUPER_WORDS_CLASS, "cannot call super outside method", "cannot call ex outside method"},
        {ZNSUPER_WORDS_ENTRY, "invoked outside method", "invoked outside method"},
    };
    for (const auto &row : frames) {
        for (int ex = 0; ex < 2; ex++) {
            ZNDStrHolder err;
            id receiver = nil;
            Class cls = Nil;
            int index = -7;
            EXPECT_EQ(ZNSend_FrameTarget(ex, row.how, &receiver, &cls, &index, err.get()),
                      ZNSUPER_NO_FRAME);
            EXPECT_STREQ(err.c_str(), ex ? row.outsideEx : row.outside);
            EXPECT_EQ(index, -7); // nothing written
        }
    }

    FXSendTarget *target = [[[FXSendTarget alloc] init] autorelease];
    std::string name = ZNId_Name(target);
    struct {
        id receiver;
        Class cls;
        unsigned how;
        const char *message; // null: passes
        Class start;
    } kinds[] = {
        {target, [FXSendBase class], ZNSUPER_WORDS_NAMED, " is not kind of FXSendBase", Nil},
        {target, [FXSendBase class], ZNSUPER_WORDS_CLASS, "FXSendTarget is not kind of FXSendBase",
         Nil},
        {target, [FXSendBase class], ZNSUPER_WORDS_ENTRY,
         "receiver is not a kind of class FXSendBase", Nil},
        // A class receiver starts in the metaclass when asked to.
        {(id)[FXSendDerived class], [FXSendTarget class], ZNSUPER_WORDS_ENTRY | ZNSUPER_META_START,
         "receiver is not a kind of metaclass FXSendTarget", Nil},
        {(id)[FXSendDerived class], [FXSendBase class], ZNSUPER_WORDS_CLASS | ZNSUPER_META_START,
         nullptr, object_getClass((id)[FXSendBase class])},
        {(id)[FXSendDerived class], object_getClass((id)[FXSendTarget class]), ZNSUPER_WORDS_NAMED,
         " is not kind of #FXSendTarget", Nil},
        {target, [NSObject class], ZNSUPER_WORDS_NAMED, nullptr, [NSObject class]},
        {nil, [FXSendBase class], ZNSUPER_WORDS_NAMED, nullptr, [FXSendBase class]},
    };
    for (const auto &row : kinds) {
        ZNDStrHolder err;
        Class cls = row.cls;
        int fault = ZNSend_CheckSuperTarget(row.receiver, &cls, row.how, err.get());
        if (!row.message) {
            EXPECT_EQ(fault, 0) << err.c_str();
            EXPECT_EQ(cls, row.start);
            continue;
        }
        EXPECT_EQ(fault, ZNSUPER_NOT_KIND);
        std::string expected = row.message;
        if (expected[0] == ' ')
            expected = ZNId_Name(row.receiver) + expected;
        EXPECT_EQ(std::string(err.c_str()), expected);
    }
}

TEST_F(SendSuper, SuperSendRunsTheSuperclassMethodInsideAPool) {
    FXSendDerived *derived = [[[FXSendDerived alloc] init] autorelease];
    ZNSendPool pool;
    void *values[2] = {nullptr, nullptr};
    void *result = nullptr;
    id exception = nil;
    ZNDStrHolder err;
    ASSERT_EQ(ZNSend_CallSuper(err.get(), lang, derived, [FXSendBase class], @selector(who), 0,
                               &pool, 2, values, &result, &exception, 0, 0),
              0)
        << err.c_str();
    EXPECT_NE(pool.pool, nil);
    if (id used = ZNSend_PoolEnd(&pool, 0))
        ZNSend_ReleasePool(used);
    TL::Holder value(static_cast<TLValue *>(result));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->i, 3); // the category's, over the base

    // A method nobody has: the lookup's message, and no pool to end.
    ZNDStrHolder err2;
    EXPECT_EQ(ZNSend_CallSuper(err2.get(), lang, derived, [FXSendBase class], @selector(nothing), 0,
                               &pool, 2, values, &result, &exception, 0, 0),
              1);
    EXPECT_NE(std::string(err2.c_str()).find("nothing"), std::string::npos) << err2.c_str();
    EXPECT_EQ(pool.pool, nil);
    EXPECT_EQ(ZNSend_PoolEnd(&pool, 1), nil);
}

std::vector<std::string> traced;

void collect(const char *text, int length, void *context) {
    EXPECT_EQ(context, &traced);
    traced.emplace_back(text, (size_t)length);
}

void quoted(ZNDStr *line, void *value, void *) {
    ZNDStr_VAppend(line, "'", static_cast<const char *>(value), "'", (char *)nullptr);
}

TEST_F(SendSuper, TraceLines) {
    traced.clear();
    const ZNTraceLayout stars = {'*', 1, " [", "]  ", collect};
    const ZNTraceLayout indented = {' ', 2, "[", "]\n", collect};
    const char *args[] = {"a", "b"};
    ZNSend_TraceSend(&stars, 2, "obj ", "join:with:", 2, (void *const *)args, quoted, &traced);
    ZNSend_TraceResult(&stars, 0, 0, 0, "ab", &traced);
    ZNSend_TraceResult(&stars, 0, 1, 1, "no", &traced);
    ZNSend_TraceSend(&indented, 1, "<X: 0x1> ", "length", 0, nullptr, quoted, &traced);
    ZNSend_TraceResult(&indented, 1, 1, -1, "bad", &traced);
    ZNSend_TraceResult(&indented, 0, 0, -1, "3", &traced);
    std::vector<std::string> expected = {"** [obj join:with: 'a' 'b']  ", "--> (0) ab\n",
                                         "--> [ERROR] (1) no\n",          "  [<X: 0x1> length]\n",
                                         "  --> [ERROR]: bad\n",          "--> 3\n"};
    EXPECT_EQ(traced, expected);
}

} // namespace
