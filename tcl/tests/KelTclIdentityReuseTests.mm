// The identity table keeps an empty entry for an object whose canonical
// value was freed, until the object is deallocated: identity, retains and
// lifetimes must read as if the entry had gone.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <string>
#include <vector>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
}

struct Held {
    Tcl_Obj *value;
    explicit Held(Tcl_Obj *v) : value(v) {
        if (v)
            Tcl_IncrRefCount(v);
    }
    ~Held() {
        if (value)
            Tcl_DecrRefCount(value);
    }
};

class IdentityReuse : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(interp(), nullptr);
        KelTclTestFreed::Start();
    }
    void TearDown() override { KelTclTestFreed::Stop(); }
};

id parsedName(const std::string &name, std::string *error) {
    Held text(Tcl_NewStringObj(name.c_str(), -1));
    ZNDStrHolder err;
    id object = KelTcl_GetIdFromObj(text.value, err.get());
    *error = err.c_str();
    return object;
}

TEST_F(IdentityReuse, ValueMadeAgainIsCanonicalAndRetainedOnce) {
    NSObject *object = [[NSObject alloc] init];
    NSUInteger before = [object retainCount];
    std::string name;
    for (int round = 0; round < 3; round++) {
        SCOPED_TRACE(round);
        {
            Held a(KelTcl_NewObjFromId(object, nullptr));
            Held b(KelTcl_NewObjFromId(object, nullptr));
            ASSERT_TRUE(a.value && b.value);
            EXPECT_EQ(KelTcl_Twin(a.value), KelTcl_Twin(b.value));
            EXPECT_EQ(KelTcl_Twin(a.value), KelTclObject_FindCanonical(object));
            EXPECT_EQ([object retainCount], before + 1);
            if (round == 0)
                name = Tcl_GetString(a.value);
            EXPECT_EQ(name, Tcl_GetString(b.value));
        }
        // Freed from C outside any command: the release waits for a safe point.
        EXPECT_EQ([object retainCount], before + 1);
        KelTcl_RunPendingReleases();
        EXPECT_EQ(KelTclObject_FindCanonical(object), nullptr);
        EXPECT_EQ([object retainCount], before);
        std::string error;
        EXPECT_EQ(parsedName(name, &error), object) << error;
        // Parsing the name attached a canonical value again, now freed.
        KelTcl_RunPendingReleases();
        EXPECT_EQ(KelTclObject_FindCanonical(object), nullptr);
    }
    [object release];
    EXPECT_TRUE(KelTclTestFreed::Contains(object));
}

TEST_F(IdentityReuse, ValueMadeAgainWhileItsReleaseWaitsTakesTheRetainBack) {
    NSObject *object = [[NSObject alloc] init];
    NSUInteger before = [object retainCount];
    for (int k = 0; k < 1000; k++)
        Held a(KelTcl_NewObjFromId(object, nullptr));
    // One release waits, not a thousand.
    EXPECT_EQ([object retainCount], before + 1);
    KelTcl_RunPendingReleases();
    EXPECT_EQ([object retainCount], before);
    [object release];
    EXPECT_TRUE(KelTclTestFreed::Contains(object));
}

TEST_F(IdentityReuse, ObjectDeallocatedAfterItsValueReadsAsIllegal) {
    NSObject *object = [[NSObject alloc] init];
    std::string name;
    {
        Held a(KelTcl_NewObjFromId(object, nullptr));
        name = Tcl_GetString(a.value);
    }
    KelTcl_RunPendingReleases();
    [object release];
    ASSERT_TRUE(KelTclTestFreed::Contains(object)); // nothing kept it alive
    EXPECT_EQ(KelTcl_HasIdEntry(object), 0);
    std::string error;
    EXPECT_EQ(parsedName(name, &error), ZNID_FAILED);
    EXPECT_EQ(error, "illegal object");

    // A new object at the freed address is registered afresh.
    std::vector<NSObject *> made;
    NSObject *reused = nil;
    for (int k = 0; k < 64 && !reused; k++) {
        NSObject *o = [[NSObject alloc] init];
        made.push_back(o);
        if ((id)o == object)
            reused = o;
    }
    if (reused) {
        Held again(KelTcl_NewObjFromId(reused, nullptr));
        ASSERT_NE(again.value, nullptr);
        EXPECT_TRUE(ZNId_Lookup(reused));
        EXPECT_EQ(KelTcl_UnwrapId(again.value, nullptr), reused);
    }
    for (NSObject *o : made)
        [o release];
}

TEST_F(IdentityReuse, TclMethodCallsNeitherKeepNorLoseTheReceiver) {
    int rc = Tcl_Eval(interp(), "class ReuseTarget NSObject {} {\n"
                                "  - (void)nothing {}\n"
                                "  - (void)stash { set ::stashed $self }\n"
                                "}");
    ASSERT_EQ(rc, TCL_OK) << Tcl_GetStringResult(interp());
    id object = [[objc_getClass("ReuseTarget") alloc] init];
    NSUInteger before = [object retainCount];
    for (int k = 0; k < 3; k++)
        [object performSelector:@selector(nothing)];
    EXPECT_EQ([object retainCount], before);
    EXPECT_EQ(KelTclObject_FindCanonical(object), nullptr);

    // Held by Tcl between calls: the later calls share its canonical value.
    [object performSelector:@selector(stash)];
    Tcl_Obj *canonical = KelTclObject_FindCanonical(object);
    ASSERT_NE(canonical, nullptr);
    EXPECT_EQ([object retainCount], before + 1);
    [object performSelector:@selector(nothing)];
    EXPECT_EQ(KelTclObject_FindCanonical(object), canonical);
    Tcl_Eval(interp(), "unset ::stashed");
    KelTcl_RunPendingReleases();
    EXPECT_EQ([object retainCount], before);

    [object release];
    EXPECT_TRUE(KelTclTestFreed::Contains(object));
}

// A release that only gives a retain back (others still retain the object)
// runs without a pool of its own; one that deallocates, or whose class has
// its own -release, still runs where what it autoreleases goes with the
// safe point.
TEST_F(IdentityReuse, ReleasesThatOnlyGiveBackAndOthers) {
    int rc = Tcl_Eval(interp(), "class ReuseOwnRelease NSObject {} {\n"
                                "  - (oneway void)release {\n"
                                "    incr ::ownReleases\n"
                                "    set ::autoreleased [[[NSObject alloc] init] autorelease]\n"
                                "    super release\n"
                                "  }\n"
                                "}\n"
                                "set ::ownReleases 0");
    ASSERT_EQ(rc, TCL_OK) << Tcl_GetStringResult(interp());
    // Shared with Objective-C: the count comes back, the object stays.
    NSObject *shared = [[NSObject alloc] init];
    NSUInteger before = [shared retainCount];
    {
        Held a(KelTcl_NewObjFromId(shared, nullptr));
        EXPECT_EQ([shared retainCount], before + 1);
    }
    KelTcl_RunPendingReleases();
    EXPECT_EQ([shared retainCount], before);
    EXPECT_FALSE(KelTclTestFreed::Contains(shared));

    // Only the value held it: the release deallocates.
    NSObject *alone = [[NSObject alloc] init];
    {
        Held a(KelTcl_NewObjFromId(alone, nullptr));
        [alone release];
        EXPECT_FALSE(KelTclTestFreed::Contains(alone));
    }
    KelTcl_RunPendingReleases();
    EXPECT_TRUE(KelTclTestFreed::Contains(alone));

    // Its own -release runs, though others retain it, and what it
    // autoreleases goes with the drain's pool.
    id own = [[objc_getClass("ReuseOwnRelease") alloc] init];
    NSAutoreleasePool *outer = [NSAutoreleasePool new];
    NSUInteger pending = [outer autoreleaseCount];
    { Held a(KelTcl_NewObjFromId(own, nullptr)); }
    KelTcl_RunPendingReleases();
    EXPECT_EQ(Tcl_GetVar(interp(), "ownReleases", TCL_GLOBAL_ONLY), std::string("1"));
    EXPECT_EQ([outer autoreleaseCount], pending) << "the drain had a pool of its own";
    [outer release];
    Tcl_Eval(interp(), "unset ::autoreleased");
    KelTcl_RunPendingReleases();
    [(NSObject *)own release];
    [shared release];
}

} // namespace
