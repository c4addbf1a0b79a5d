// An object's values from sends and from Objective-C calling Tcl are its
// canonical value itself: one Tcl_Obj per object.  Tcl may change such a
// value's type, and scripts may run while values are still being made;
// neither may lose the object, keep it too long or free a value in use.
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

class SharedValue : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(interp(), nullptr);
        KelTclTestFreed::Start();
    }
    void TearDown() override {
        KelTcl_RunPendingReleases();
        KelTclTestFreed::Stop();
    }
    void eval(const std::string &script) {
        ASSERT_EQ(Tcl_Eval(interp(), script.c_str()), TCL_OK)
            << script << ": " << Tcl_GetStringResult(interp());
    }
    std::string result() { return Tcl_GetStringResult(interp()); }
    Tcl_Obj *var(const char *name) { return Tcl_GetVar2Ex(interp(), name, nullptr, 0); }
    id objectOf(const char *name) { return KelTcl_UnwrapId(var(name), nullptr); }
};

// An array Tcl holds with one object no script has seen yet; the array
// gives its retain up: the object's values decide its life from here.
id arrayWithFreshObject(Tcl_Interp *interp, const char *name) {
    NSMutableArray *array = [[NSMutableArray alloc] init];
    NSObject *object = [[NSObject alloc] init];
    [array addObject:object];
    [object release];
    Tcl_SetVar2Ex(interp, name, nullptr, KelTcl_NewObjFromId(array, nullptr), 0);
    [array release];
    return object;
}

TEST_F(SharedValue, ResultsOfOneObjectAreOneValue) {
    arrayWithFreshObject(interp(), "::sv_a");
    eval("set ::sv_o [$::sv_a objectAtIndex: 0]; set ::sv_again [$::sv_a lastObject]");
    Tcl_Obj *held = var("::sv_o");
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(KelTcl_Twin(held), held) << "a send's result is the canonical value";
    EXPECT_EQ(var("::sv_again"), held);
    // A copy (Tcl's duplicate of a shared value) is a twin of its own.
    eval("set ::sv_copy $::sv_o; lappend ::sv_copy x; llength $::sv_o");
    eval("$::sv_o self");
    EXPECT_EQ(result(), Tcl_GetString(var("::sv_again")));
    eval("unset ::sv_o ::sv_a ::sv_again ::sv_copy");
}

// A result's value is kept a while after Tcl lets it go, so that the next
// result of the object is the same value; the object's release still runs
// at the first safe point after Tcl let the value go: the next send, or
// idle time (also for a value that a variable held through an idle time).
TEST_F(SharedValue, KeptResultsGoAtTheNextSafePointOrIdleTime) {
    auto runIdle = [] {
        while (Tcl_DoOneEvent(TCL_IDLE_EVENTS | TCL_DONT_WAIT)) {
        }
    };
    id object = arrayWithFreshObject(interp(), "::sv_a");
    eval("$::sv_a lastObject; $::sv_a lastObject; set ::sv_x 1");
    EXPECT_FALSE(KelTclTestFreed::Contains(object));
    eval("$::sv_a removeAllObjects");
    EXPECT_TRUE(KelTclTestFreed::Contains(object)) << "released at the end of the next send";

    KelTclTestFreed::Clear();
    object = arrayWithFreshObject(interp(), "::sv_a");
    NSMutableArray *array = objectOf("::sv_a");
    eval("$::sv_a lastObject; set ::sv_x 1");
    [array removeAllObjects];
    EXPECT_FALSE(KelTclTestFreed::Contains(object));
    runIdle();
    EXPECT_TRUE(KelTclTestFreed::Contains(object)) << "released at idle time";

    KelTclTestFreed::Clear();
    object = arrayWithFreshObject(interp(), "::sv_a");
    array = objectOf("::sv_a");
    eval("set ::sv_v [$::sv_a lastObject]");
    [array removeAllObjects];
    runIdle();
    EXPECT_FALSE(KelTclTestFreed::Contains(object)) << "a variable holds it";
    eval("unset ::sv_v");
    runIdle();
    EXPECT_TRUE(KelTclTestFreed::Contains(object)) << "released at the idle time after the unset";
    eval("unset ::sv_a ::sv_x");
}

// Each script changes the type of the only value of the object (or copies
// it): the value still names the object and holds its one retain.
TEST_F(SharedValue, TypeChangesKeepTheObject) {
    const char *changes[] = {
        "llength $::sv_v",
        "string length $::sv_v",
        "lindex $::sv_v 0",
        "$::sv_v self",
        "expr {[string index $::sv_v 0] eq {@}}",
        "append ::sv_copy $::sv_v",
        "set ::sv_copy $::sv_v; lappend ::sv_copy x",
    };
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        KelTclTestFreed::Clear(); // the last round's object may have left its address
        id object = arrayWithFreshObject(interp(), "::sv_a");
        eval("set ::sv_v [$::sv_a lastObject]; set ::sv_word [string range $::sv_v 0 end]\n"
             "$::sv_a removeAllObjects; unset ::sv_a");
        ASSERT_EQ(objectOf("::sv_v"), object);
        NSUInteger retains = [object retainCount];
        eval(std::string("set ::sv_copy {}; ") + change);
        KelTcl_RunPendingReleases();
        EXPECT_EQ([object retainCount], retains);
        ASSERT_FALSE(KelTclTestFreed::Contains(object));
        EXPECT_EQ(objectOf("::sv_v"), object);
        eval("$::sv_v self");
        EXPECT_EQ(result(), Tcl_GetString(var("::sv_word")));
        eval("unset ::sv_v ::sv_word ::sv_copy");
    }
}

// A value whose type changed, once nothing but the bridge holds it, lets
// its object go within a few sends, also when the bridge had held no such
// value since the sends before.
TEST_F(SharedValue, TypeChangedValuesGoAfterSends) {
    eval("set ::sv_s [NSObject new]");
    for (const char *change : {"llength $::sv_v", "string length $::sv_v"}) {
        SCOPED_TRACE(change);
        KelTclTestFreed::Clear();
        eval("$::sv_s self; $::sv_s self; $::sv_s self");
        id object = arrayWithFreshObject(interp(), "::sv_a");
        eval("set ::sv_v [$::sv_a lastObject]; $::sv_a removeAllObjects; unset ::sv_a");
        eval(change);
        eval("unset ::sv_v");
        for (int send = 0; send < 4 && !KelTclTestFreed::Contains(object); send++)
            eval("$::sv_s self");
        EXPECT_TRUE(KelTclTestFreed::Contains(object)) << "still held after four sends";
    }
    eval("unset ::sv_s");
}

// A mutable object's text made before a change stays with the values that
// have it; a new result reads the object as it is now.
TEST_F(SharedValue, NewResultsOfDescribedObjectsReadThemAnew) {
    eval("set ::sv_d [NSMutableDictionary new]\n"
         "$::sv_d setObject: [NSMutableString stringWithCString: a] forKey: k\n"
         "set ::sv_t [$::sv_d objectForKey: k]; set ::sv_text \"$::sv_t\"\n"
         "[$::sv_d objectForKey: k] appendString: b\n"
         "set ::sv_n [$::sv_d objectForKey: k]");
    EXPECT_EQ(std::string(Tcl_GetString(var("::sv_text"))), "a");
    EXPECT_EQ(std::string(Tcl_GetString(var("::sv_n"))), "ab");
    EXPECT_EQ(objectOf("::sv_n"), objectOf("::sv_t"));
    eval("$::sv_d release; unset ::sv_d ::sv_t ::sv_text ::sv_n");
}

// Converting a later argument of a Tcl method runs a script -retain that
// drops the only Tcl value of an earlier argument: the method still gets it.
TEST_F(SharedValue, ScriptsBetweenArgumentsCannotFreeAnEarlierOne) {
    eval("class SVMeddler NSObject {} { - (id)retain { unset -nocomplain ::sv_held; super retain } "
         "}\n"
         "class SVPair NSObject {} {\n"
         "  - (id)first:(id)a second:(id)b { return <$a> }\n"
         "}");
    eval("set ::sv_held [[NSObject new] autorelease]\n"
         "set ::sv_word [string range $::sv_held 0 end]");
    id first = [objectOf("::sv_held") retain];
    id meddler = [[objc_getClass("SVMeddler") alloc] init];
    id pair = [[objc_getClass("SVPair") alloc] init];
    id answer = [pair performSelector:@selector(first:second:) withObject:first withObject:meddler];
    EXPECT_EQ(var("::sv_held"), nullptr) << "the -retain ran";
    std::string word = Tcl_GetString(var("::sv_word"));
    EXPECT_EQ(std::string([[answer description] UTF8String]), "<" + word + ">");
    KelTcl_RunPendingReleases();
    [pair release];
    [meddler release];
    EXPECT_FALSE(KelTclTestFreed::Contains(first));
    [first release];
    KelTcl_RunPendingReleases();
    EXPECT_TRUE(KelTclTestFreed::Contains(first));
    eval("unset ::sv_word");
}

// Objective-C calling a Tcl method with an object Tcl holds passes that
// value; with one Tcl does not hold, the value goes with the call.
TEST_F(SharedValue, IncomingArgumentsShareOrLeaveNothing) {
    eval("class SVKeep NSObject {} {\n"
         "  - (void)look:(id)o { set ::sv_seen <$o>; return }\n"
         "  - (void)keep:(id)o { set ::sv_kept $o; return }\n"
         "}");
    id keeper = [[objc_getClass("SVKeep") alloc] init];
    NSObject *loose = [[NSObject alloc] init];
    NSUInteger before = [loose retainCount];
    [keeper performSelector:@selector(look:) withObject:loose];
    KelTcl_RunPendingReleases();
    EXPECT_EQ([loose retainCount], before);
    [keeper performSelector:@selector(keep:) withObject:loose];
    KelTcl_RunPendingReleases();
    EXPECT_EQ([loose retainCount], before + 1);
    Tcl_Obj *kept = var("::sv_kept");
    ASSERT_NE(kept, nullptr);
    [keeper performSelector:@selector(keep:) withObject:loose];
    EXPECT_EQ(var("::sv_kept"), kept);
    eval("unset ::sv_kept ::sv_seen");
    KelTcl_RunPendingReleases();
    EXPECT_EQ([loose retainCount], before);
    [loose release];
    EXPECT_TRUE(KelTclTestFreed::Contains(loose));
    [keeper release];
}

// An argument whose canonical value Tcl holds hidden (a variable holds a
// twin of it, or its value was used as a command) comes as a twin, and the next call may hand the
// same twin out again: its text is the object's as it is now, a twin a
// script keeps is never handed out again, and the object's release still
// runs at the first safe point after Tcl let its last value go.
TEST_F(SharedValue, IncomingTwinsAreHandedOutAgainSafely) {
    eval("class SVTwins NSObject {} {\n"
         "  - (void)look:(id)o { set ::sv_seen <$o>; return }\n"
         "  - (void)stash:(id)o name:(id)n { set ::$n $o; return }\n"
         "}");
    id twins = [[objc_getClass("SVTwins") alloc] init];
    // A described object: its text changes between two calls.
    eval("set ::sv_m [NSMutableString stringWithCString: a]; $::sv_m length");
    NSMutableString *text = objectOf("::sv_m");
    [twins performSelector:@selector(look:) withObject:text];
    EXPECT_EQ(std::string(Tcl_GetString(var("::sv_seen"))), "<a>");
    [text appendString:@"b"];
    [twins performSelector:@selector(look:) withObject:text];
    EXPECT_EQ(std::string(Tcl_GetString(var("::sv_seen"))), "<ab>");

    // Two variables keep the values of two calls: the value a script kept
    // is not handed out again.
    NSObject *object = [[NSObject alloc] init];
    NSUInteger before = [object retainCount];
    Tcl_SetVar2Ex(interp(), "::sv_h", nullptr, KelTcl_NewObjFromId(object, nullptr), 0);
    [twins performSelector:@selector(look:) withObject:object];
    [twins performSelector:@selector(stash:name:) withObject:object withObject:@"sv_one"];
    [twins performSelector:@selector(look:) withObject:object];
    [twins performSelector:@selector(stash:name:) withObject:object withObject:@"sv_two"];
    EXPECT_EQ(objectOf("::sv_one"), object);
    EXPECT_EQ(objectOf("::sv_two"), object);
    EXPECT_NE(var("::sv_one"), var("::sv_two"));
    EXPECT_EQ(std::string(Tcl_GetString(var("::sv_one"))), Tcl_GetString(var("::sv_two")));

    // Tcl lets go of every value: the retain comes back at the next safe point.
    eval("unset ::sv_one ::sv_two ::sv_h");
    KelTcl_RunPendingReleases();
    EXPECT_EQ([object retainCount], before);
    [object release];
    EXPECT_TRUE(KelTclTestFreed::Contains(object));
    eval("unset ::sv_m ::sv_seen");
    [twins release];
}

} // namespace
