// The per-thread cache of directly run script methods: entries follow the
// runtime's current implementation and the body's life, and their
// references are balanced.
#include "SendSupport.h"

#include <KelCore/Bridge/ZNDirectCache.h>

#include <objc/runtime.h>

#include <thread>

@interface DCTarget : NSObject
@end
@implementation DCTarget
- (int)one {
    return 1;
}
@end

namespace {

// A body: a count of the references entries hold, and whether it may run.
struct Body {
    int refs = 0;
    int releasedAtEnd = 0;
    bool alive = true;
};

void keep(void *body) { static_cast<Body *>(body)->refs++; }
void drop(void *body) { static_cast<Body *>(body)->refs--; }
int alive(void *body) { return static_cast<Body *>(body)->alive; }
void dropAtEnd(void *body) {
    static_cast<Body *>(body)->refs--;
    static_cast<Body *>(body)->releasedAtEnd++;
}

const ZNDirectKind kKind = {keep, drop, alive, dropAtEnd};
const ZNDirectKind kOtherKind = {keep, drop, nullptr, nullptr};

int two(id, SEL) { return 2; }
int three(id, SEL) { return 3; }
IMP asImp(int (*function)(id, SEL)) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

class DirectCache : public SendTest {
  protected:
    void TearDown() override {
        ZNDirect_Clear(&kKind);
        ZNDirect_Clear(&kOtherKind);
    }

    // A fresh class (with a subclass) whose -one is `two`, and an instance of the subclass.
    id makeObject(const char *name, Class *cls) {
        *cls = objc_allocateClassPair([DCTarget class], name, 0);
        class_addMethod(*cls, @selector(one), asImp(two), "i@:");
        objc_registerClassPair(*cls);
        std::string childName = std::string(name) + "Child";
        Class child = objc_allocateClassPair(*cls, childName.c_str(), 0);
        objc_registerClassPair(child);
        return [[(id)child alloc] init];
    }

    static ZNMethodDesc descOf(Class cls, SEL selector) {
        Method method = class_getInstanceMethod(cls, selector);
        ZNMethodDesc desc = {selector, method_getTypeEncoding(method),
                             method_getImplementation(method), 0};
        return desc;
    }
};

TEST_F(DirectCache, EntriesAnswerUntilTheRuntimeRunsAnotherImplementation) {
    SEL one = @selector(one);
    // Each change between two sends from one call site is seen by the second.
    struct Change {
        const char *name;
        void (*apply)(Class cls, id object);
    } changes[] = {
        {"DCReplaced",
         [](Class cls, id) { class_replaceMethod(cls, @selector(one), asImp(three), "i@:"); }},
        {"DCAdded",
         [](Class, id object) {
             class_addMethod(object_getClass(object), @selector(one), asImp(three), "i@:");
         }},
        {"DCRemoved",
         [](Class cls, id) {
             ZNDStrHolder err;
             ASSERT_EQ(ZNMethod_RemoveSelector(cls, @selector(one), 1, &err), 0) << err.c_str();
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.name);
        Class cls = Nil;
        id object = makeObject(change.name, &cls);
        Body body;
        ZNMethodDesc desc = descOf(cls, one);
        ASSERT_EQ(ZNDirect_Store(&kKind, object, one, &desc, cls, 3, &body), 1);
        EXPECT_EQ(body.refs, 1);
        const ZNDirectEntry *entry = ZNDirect_Find(&kKind, object, one);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->body, &body);
        EXPECT_EQ(entry->owner, cls);
        EXPECT_EQ(entry->depth, 3);
        EXPECT_EQ(entry->desc.imp, asImp(two));
        change.apply(cls, object);
        EXPECT_EQ(ZNDirect_Find(&kKind, object, one), nullptr);
        EXPECT_EQ(body.refs, 0) << "the stale entry is dropped";
        EXPECT_EQ(ZNDirect_Find(&kKind, object, one), nullptr);
        [object release];
    }
}

TEST_F(DirectCache, ForgottenBodiesAndOtherKindsAreNotAnswered) {
    Class cls = Nil;
    id object = makeObject("DCForgotten", &cls);
    SEL one = @selector(one);
    ZNMethodDesc desc = descOf(cls, one);
    Body body;
    ASSERT_EQ(ZNDirect_Store(&kKind, object, one, &desc, cls, 0, &body), 1);
    EXPECT_EQ(ZNDirect_Find(&kOtherKind, object, one), nullptr);
    // Another receiver class, another selector.
    EXPECT_EQ(ZNDirect_Find(&kKind, cls, one), nullptr);
    EXPECT_EQ(ZNDirect_Find(&kKind, object, @selector(description)), nullptr);
    EXPECT_NE(ZNDirect_Find(&kKind, object, one), nullptr);
    body.alive = false;
    EXPECT_EQ(ZNDirect_Find(&kKind, object, one), nullptr);
    EXPECT_EQ(body.refs, 0);
    [object release];
}

TEST_F(DirectCache, StoresKeepOnlyWhatAPlainSendRunsAndBalanceReferences) {
    Class cls = Nil;
    id object = makeObject("DCStores", &cls);
    SEL one = @selector(one);
    Body first, second, other;
    ZNMethodDesc desc = descOf(cls, one);
    ZNMethodDesc stale = desc;
    stale.imp = asImp(three);
    ZNMethodDesc synthesized = desc;
    synthesized.synthesized = 1;
    EXPECT_EQ(ZNDirect_Store(&kKind, object, one, &stale, cls, 0, &first), 0);
    EXPECT_EQ(ZNDirect_Store(&kKind, object, one, &synthesized, cls, 0, &first), 0);
    EXPECT_EQ(ZNDirect_Store(&kKind, nil, one, &desc, cls, 0, &first), 0);
    EXPECT_EQ(first.refs, 0);
    // A store in a taken slot lets the old body go.
    ASSERT_EQ(ZNDirect_Store(&kKind, object, one, &desc, cls, 0, &first), 1);
    ASSERT_EQ(ZNDirect_Store(&kKind, object, one, &desc, cls, 0, &second), 1);
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(ZNDirect_Find(&kKind, object, one)->body, &second);
    ASSERT_EQ(ZNDirect_Store(&kOtherKind, object, one, &desc, cls, 0, &other), 1);
    // A clear drops only its kind's entries.
    ZNDirect_Clear(&kOtherKind);
    EXPECT_EQ(other.refs, 0);
    // (The other kind's store may have taken the same slot.)
    if (const ZNDirectEntry *entry = ZNDirect_Find(&kKind, object, one)) {
        EXPECT_EQ(entry->body, &second);
    }
    ZNDirect_Clear(&kKind);
    EXPECT_EQ(second.refs, 0);
    EXPECT_EQ(ZNDirect_Find(&kKind, object, one), nullptr);
    [object release];
}

// Each thread has its own entries; a thread's record that goes lets its
// entries go through the kind's release function.
TEST_F(DirectCache, EachThreadHasItsOwnEntries) {
    Class cls = Nil;
    id object = makeObject("DCThreads", &cls);
    SEL one = @selector(one);
    ZNMethodDesc desc = descOf(cls, one);
    Body body;
    ASSERT_EQ(ZNDirect_Store(&kKind, object, one, &desc, cls, 0, &body), 1);
    bool seenThere = true;
    std::thread([&] {
        ZNThread_Attach();
        seenThere = ZNDirect_Find(&kKind, object, one) != nullptr;
        ZNDirect_Store(&kKind, object, one, &desc, cls, 0, &body);
        ZNThread_Detach();
    }).join();
    EXPECT_FALSE(seenThere);
    EXPECT_EQ(body.releasedAtEnd, 1);
    EXPECT_EQ(body.refs, 1);
    EXPECT_NE(ZNDirect_Find(&kKind, object, one), nullptr);
    [object release];
}

} // namespace
