// Method lookup for sends: messages of failed lookups and forwarded messages.
#include "SendSupport.h"

#include "SendFixtures.h"

#include <objc/runtime.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Three methods in one compiled list, and a subclass that adds none.
@interface SFIndexed : NSObject
@end
@implementation SFIndexed
- (int)first {
    return 1;
}
- (int)second {
    return 2;
}
- (int)third {
    return 3;
}
@end
@interface SFIndexedChild : SFIndexed
@end
@implementation SFIndexedChild
@end

// The threads' superclass: one that no other test changes.
@interface SFThreadedBase : NSObject
@end
@implementation SFThreadedBase
- (int)second {
    return 2;
}
- (int)third {
    return 3;
}
@end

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
        bool prefixOnly = false; // the rest names an object made by the call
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
        // What the answer does, or the exception raised, is no longer the
        // lookup's business: it is the lookup's error.
        {forwarder, "notSigned", Nil, 0,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to notSigned (-methodSignatureForSelector: answered an object "
             "of class NSObject, not a method signature)"},
        {forwarder, "unreadable", Nil, 0,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to unreadable (exception in the signature's types: "
             "FXSignatureError: no types today)"},
        {forwarder, "mute", Nil, 0,
         std::string(ZNId_Name(forwarder)) +
             " does not respond to mute (exception in -methodSignatureForSelector: ?: "
             "<FXMuteException:0x",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        std::string message = findError(c.receiver, c.selector, c.cls, c.index);
        EXPECT_EQ(c.prefixOnly ? message.substr(0, c.message.size()) : message, c.message);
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

// Finds `name` for `receiver` by the plain lookup, with the record (and so
// the owner class) asked for.
struct Found {
    IMP imp = nullptr;
    const char *types = nullptr;
    Class owner = Nil;
};
Found findPlain(id receiver, const char *name) {
    ZNDStrHolder err;
    ZNMethodDesc buffer;
    Class cls = Nil;
    ZNMethodRecord *record = nullptr;
    Found found;
    if (ZNMethodDesc *desc = ZNSend_FindMethod(receiver, &cls, sel_registerName(name), nullptr,
                                               &buffer, &record, &err)) {
        found.imp = desc->imp;
        found.types = desc->types;
        found.owner = cls;
    }
    return found;
}

int twenty(id, SEL) { return 20; }
int thirty(id, SEL) { return 30; }
IMP asImp(int (*function)(id, SEL)) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

// The lookup answers what the runtime would after every kind of change to
// the lists it read before: a method added to the class or to its
// superclass, an implementation replaced in its entry, an entry removed
// from the front of a list (the entries after it move).
TEST_F(SendFind, LookupsFollowChangesToTheListsTheyRead) {
    Class base = objc_allocateClassPair([SFIndexed class], "SFIndexedBase", 0);
    objc_registerClassPair(base);
    Class leaf = objc_allocateClassPair(base, "SFIndexedLeaf", 0);
    objc_registerClassPair(leaf);
    id object = [[(id)leaf alloc] init];
    auto expectRuntimes = [&](const char *name) -> Found {
        SCOPED_TRACE(name);
        SEL sel = sel_registerName(name);
        Found found = findPlain(object, name);
        EXPECT_EQ(found.imp, class_getMethodImplementation(leaf, sel));
        Method m = class_getInstanceMethod(leaf, sel);
        EXPECT_NE(m, nullptr);
        if (m) {
            EXPECT_STREQ(found.types, method_getTypeEncoding(m));
        }
        return found;
    };
    EXPECT_EQ(expectRuntimes("third").owner, [SFIndexed class]);
    class_addMethod(base, @selector(third), asImp(twenty), "i@:");
    EXPECT_EQ(expectRuntimes("third").owner, base);
    class_addMethod(leaf, @selector(third), asImp(thirty), "i16@0:8");
    EXPECT_EQ(expectRuntimes("third").owner, leaf);
    class_replaceMethod(leaf, @selector(third), asImp(twenty), "i@:");
    EXPECT_EQ(expectRuntimes("third").imp, asImp(twenty));

    // SFIndexed's compiled list holds its three methods: removing the
    // list's first entry moves the other two down.
    unsigned count = 0;
    Method *listed = class_copyMethodList([SFIndexed class], &count);
    ASSERT_EQ(count, 3u);
    std::string names[3];
    for (unsigned k = 0; k < 3; k++)
        names[k] = sel_getName(method_getName(listed[k]));
    free(listed);
    SFIndexedChild *child = [[SFIndexedChild alloc] init];
    IMP wanted[3];
    for (int k = 0; k < 3; k++) {
        wanted[k] =
            class_getMethodImplementation([SFIndexed class], sel_registerName(names[k].c_str()));
        EXPECT_EQ(findPlain(child, names[k].c_str()).imp, wanted[k]);
    }
    ZNDStrHolder err;
    ASSERT_EQ(
        ZNMethod_RemoveSelector([SFIndexed class], sel_registerName(names[0].c_str()), 1, &err), 0)
        << err.c_str();
    EXPECT_EQ(findPlain(child, names[0].c_str()).imp, nullptr);
    EXPECT_EQ(findPlain(child, names[1].c_str()).imp, wanted[1]);
    EXPECT_EQ(findPlain(child, names[2].c_str()).imp, wanted[2]);
    [child release];
    [object release];
}

// Threads looking methods up at once, each on classes of its own and on a
// shared one, while another adds methods: every answer is the runtime's.
TEST_F(SendFind, ThreadsLookingUpAtOnce) {
    constexpr int kThreads = 4, kClasses = 8, kRounds = 200;
    std::vector<void *> classes; // words: no containers of Class
    for (int k = 0; k < kThreads * kClasses; k++) {
        std::string name = "SFThreaded" + std::to_string(k);
        Class cls = objc_allocateClassPair([SFThreadedBase class], name.c_str(), 0);
        objc_registerClassPair(cls);
        classes.push_back((void *)cls);
    }
    std::atomic<int> wrong{0};
    std::atomic<bool> adding{true};
    std::thread adder([&] {
        for (int k = 0; k < kThreads * kClasses; k++)
            class_addMethod((Class)classes[(size_t)k], @selector(second), asImp(twenty), "i@:");
        adding = false;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            NSAutoreleasePool *pool = [NSAutoreleasePool new];
            for (int round = 0; round < kRounds || adding; round++) {
                Class cls = (Class)classes[(size_t)(t * kClasses + round % kClasses)];
                id object = class_createInstance(cls, 0);
                IMP seen = findPlain(object, "second").imp;
                IMP now = class_getMethodImplementation(cls, @selector(second));
                // The adder may have added a method between the two.
                if (seen != now && seen != class_getMethodImplementation([SFThreadedBase class],
                                                                         @selector(second)))
                    wrong++;
                if (findPlain(object, "third").imp !=
                    class_getMethodImplementation(cls, @selector(third)))
                    wrong++;
                object_dispose(object);
            }
            [pool release];
        });
    for (std::thread &t : threads)
        t.join();
    adder.join();
    EXPECT_EQ(wrong.load(), 0);
    for (void *cls : classes) {
        id object = class_createInstance((Class)cls, 0);
        EXPECT_EQ(findPlain(object, "second").imp, asImp(twenty));
        object_dispose(object);
    }
}

} // namespace
