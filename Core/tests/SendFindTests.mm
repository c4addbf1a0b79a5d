// Method lookup for sends: messages of failed lookups and forwarded messages.
#include "SendSupport.h"

#include "SendFixtures.h"

#include <objc/runtime.h>

namespace {

using namespace TL;

class SendFind : public SendTest {};

TEST_F(SendFind, FailedLookups) {
    FXSendTarget *target = [[[FXSendTarget alloc] init] autorelease];
    id bare = class_createInstance(objc_getClass("FXBareRoot"), 0);
    id answering = class_createInstance(objc_getClass("FXAnsweringRoot"), 0);
    FXForwarder *forwarder = [[[FXForwarder alloc] init] autorelease];
    std::string answeringName = ZNId_Name(answering);
    std::string targetName = ZNId_Name(target);
    std::string bareName = ZNId_Name(bare);
    struct {
        id receiver;
        const char *selector;
        Class cls;
        int index;
        std::string message;
    } cases[] = {
        {target, "who", [FXSendBase class], 0, targetName + " is not a kind of FXSendBase"},
        {target, "nothing", [FXSendTarget class], 0,
         "method -[FXSendTarget nothing] does not exist"},
        {nil, "nothing", Nil, 0, "method -[Nil nothing] does not exist"},
        {(id)[FXSendTarget class], "nothing", object_getClass((id)[FXSendTarget class]), 0,
         "method +[FXSendTarget nothing] does not exist"},
        {bare, "nothing", Nil, 0,
         bareName + " does not respond to nothing (not even to respondsToSelector:)"},
        {bare, "nothing", objc_getClass("FXBareRoot"), 2, "no method -[FXBareRoot/-2 nothing]"},
        {answering, "ghost", Nil, 0,
         answeringName + " does not respond to ghost (method description is not known)"},
        {answering, "nothing", Nil, 0, answeringName + " does not respond to nothing"},
        {forwarder, "nothing", Nil, 0,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to nothing (no method signature for -[FXForwarder nothing])"},
        {forwarder, "explode", Nil, 0,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to explode (exception in -methodSignatureForSelector: "
             "FXSignatureError: no signature today)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(findError(c.receiver, c.selector, c.cls, c.index), c.message);
    }
    object_dispose(bare);
    object_dispose(answering);
}

// The runtime's lookup of a selector name that does not register it.
extern "C" SEL sel_get_any_uid(const char *name);

TEST_F(SendFind, LookupsByNameRegisterOnlyNamesAReceiverMayTake) {
    FXSendTarget *target = [[[FXSendTarget alloc] init] autorelease];
    FXForwarder *forwarder = [[[FXForwarder alloc] init] autorelease];
    id bare = class_createInstance(objc_getClass("FXBareRoot"), 0);
    std::string targetName = ZNId_Name(target);
    struct {
        id receiver;
        Class cls;
        int index;
        bool registers;
        std::string message; // with "%" for the name
    } cases[] = {
        {target, Nil, 0, false,
         targetName + " does not respond to % (no method signature for -[FXSendTarget %])"},
        {(id)[FXSendTarget class], Nil, 0, false,
         "FXSendTarget does not respond to % (no method signature for +[FXSendTarget %])"},
        {target, [FXSendTarget class], 0, false, "method -[FXSendTarget %] does not exist"},
        {target, [FXSendBase class], 0, false, targetName + " is not a kind of FXSendBase"},
        {nil, Nil, 0, false, "method -[Nil %] does not exist"},
        {bare, objc_getClass("FXBareRoot"), 2, true, "no method -[FXBareRoot/-2 %]"},
        {forwarder, Nil, 0, true,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to % (no method signature for -[FXForwarder %])"},
    };
    int n = 0;
    for (const auto &c : cases) {
        std::string name = "kelFindNever" + std::to_string(n++);
        std::string expected;
        for (char ch : c.message)
            expected += ch == '%' ? name : std::string(1, ch);
        SCOPED_TRACE(expected);
        ZNDStrHolder err;
        ZNMethodDesc buffer;
        ZNMethodRecord *record = nullptr;
        Class cls = c.cls;
        int index = c.index;
        SEL sel = @selector(init);
        EXPECT_EQ(ZNSend_FindMethodNamed(c.receiver, &cls, name.c_str(), &sel,
                                         index ? &index : nullptr, &buffer, &record, &err),
                  nullptr);
        EXPECT_EQ(err.c_str(), expected);
        EXPECT_EQ(sel_get_any_uid(name.c_str()) != nullptr, c.registers);
        EXPECT_EQ(sel, sel_get_any_uid(name.c_str()));
    }
    object_dispose(bare);

    // Known names are found as by selector.
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    SEL sel = nullptr;
    ZNMethodDesc *desc =
        ZNSend_FindMethodNamed(forwarder, &cls, "tripled:", &sel, nullptr, &buffer, nullptr, &err);
    ASSERT_TRUE(desc) << err.c_str();
    EXPECT_TRUE(sel_isEqual(sel, @selector(tripled:)));
    EXPECT_EQ(desc->synthesized, 1);
}

TEST_F(SendFind, ForwardedMessageIsSentAndAnswered) {
    FXForwarder *forwarder = [[[FXForwarder alloc] init] autorelease];
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    ZNMethodDesc *desc =
        ZNSend_FindMethod(forwarder, &cls, @selector(tripled:), nullptr, &buffer, nullptr, &err);
    ASSERT_TRUE(desc) << err.c_str();
    EXPECT_EQ(desc->synthesized, 1);
    EXPECT_EQ(desc->imp, nullptr);
    EXPECT_TRUE(ZNType_SameTypes(desc->types, "i@:i"));
    SendOutcome out = call(ZNSEND_PLAIN, forwarder, desc, {Int(7)});
    ASSERT_EQ(out.status, 0) << out.error;
    EXPECT_TL_EQ(Int(21), out.value);
}

} // namespace
