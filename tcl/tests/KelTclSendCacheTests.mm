// The caches of a send from Tcl: method lookups per class and selector,
// selector words, and the autorelease pool around a send.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <string>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

static int ktFreed = 0;
static bool ktAutorelease = false;

@interface KTTracked : NSObject
@end
@implementation KTTracked
- (void)dealloc {
    ktFreed++;
    [super dealloc];
}
@end

// Each method autoreleases one tracked object.
@interface KTMaker : NSObject
- (id)tempObject;
- (int)tempWith:(int)x;
- (int)tempCount;
- (int)tempWhenAsked;
@end
@implementation KTMaker
- (id)tempObject {
    [[[KTTracked alloc] init] autorelease];
    return self;
}
- (int)tempWith:(int)x {
    [[[KTTracked alloc] init] autorelease];
    return x;
}
- (int)tempCount {
    [[[KTTracked alloc] init] autorelease];
    return 0;
}
- (int)tempWhenAsked {
    if (ktAutorelease)
        [[[KTTracked alloc] init] autorelease];
    return 0;
}
@end

// Its deallocation autoreleases one tracked object.
@interface KTLeavesTemp : NSObject
@end
@implementation KTLeavesTemp
- (void)dealloc {
    [[[KTTracked alloc] init] autorelease];
    [super dealloc];
}
@end

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = [] {
        Tcl_Interp *i = KelTclTest_NewInterp();
        Tcl_Eval(i, "proc ktvalue {o} { $o value }");
        return i;
    }();
    return shared;
}

std::string eval(const std::string &script, int *code = nullptr) {
    int rc = Tcl_Eval(interp(), script.c_str());
    if (code)
        *code = rc;
    return Tcl_GetStringResult(interp());
}

int one(id, SEL) { return 1; }
int two(id, SEL) { return 2; }
int three(id, SEL) { return 3; }

template <class F> IMP asImp(F *function) {
    return reinterpret_cast<IMP>(reinterpret_cast<void (*)(void)>(function));
}

// A class answering -value with 1, and a subclass that inherits it.
void makeClasses(const std::string &base, const std::string &sub) {
    Class b = objc_allocateClassPair([NSObject class], base.c_str(), 0);
    class_addMethod(b, sel_registerName("value"), asImp(one), "i16@0:8");
    objc_registerClassPair(b);
    objc_registerClassPair(objc_allocateClassPair(b, sub.c_str(), 0));
}

class TclSendCache : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(interp(), nullptr); }
    void TearDown() override { eval("::keltcl::config::direct_invoke 1"); }
};

// A cached lookup gives way to a replaced method and to an override added
// to a subclass, whether or not sends may run Tcl bodies directly.
TEST_F(TclSendCache, SendsSeeReplacedAndAddedMethods) {
    for (int direct : {1, 0}) {
        SCOPED_TRACE(direct);
        std::string base = "KTCacheBase" + std::to_string(direct);
        std::string sub = "KTCacheSub" + std::to_string(direct);
        makeClasses(base, sub);
        eval("::keltcl::config::direct_invoke " + std::to_string(direct));
        eval("set kb [" + base + " new]; set ks [" + sub + " new]");
        const std::string both = "list [ktvalue $kb] [ktvalue $ks]";
        EXPECT_EQ(eval(both), "1 1");
        class_replaceMethod(objc_getClass(base.c_str()), sel_registerName("value"), asImp(two),
                            "i16@0:8");
        EXPECT_EQ(eval(both), "2 2");
        class_addMethod(objc_getClass(sub.c_str()), sel_registerName("value"), asImp(three),
                        "i16@0:8");
        EXPECT_EQ(eval(both), "2 3");
    }
}

// A Tcl method defined over a compiled one that sends have cached runs,
// directly or through the runtime.
TEST_F(TclSendCache, TclMethodDefinedLaterReplacesCachedOne) {
    makeClasses("KTCacheTclBase", "KTCacheTclSub");
    eval("set kt [KTCacheTclBase new]; set kts [KTCacheTclSub new]");
    EXPECT_EQ(eval("list [ktvalue $kt] [ktvalue $kts]"), "1 1");
    int code = 0;
    std::string msg = eval("category KTCacheTclBase { - (int)value { return 7 } }", &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(eval("list [ktvalue $kt] [ktvalue $kts]"), "7 7");
    eval("::keltcl::config::direct_invoke 0");
    EXPECT_EQ(eval("list [ktvalue $kt] [ktvalue $kts]"), "7 7");
}

// A Tcl method that one call site ran directly gives way, at the next send
// from the same site, to a new body, a compiled replacement, a subclass's
// override and its removal, and to the runtime when direct runs go off.
TEST_F(TclSendCache, DirectRunsSeeRedefinedReplacedAndRemovedTclMethods) {
    int code = 0;
    std::string msg = eval("class KTDirectBase NSObject {} { - (int)value { return 1 } }\n"
                           "class KTDirectSub KTDirectBase {} {}\n"
                           "set kd [KTDirectBase new]; set kds [KTDirectSub new]",
                           &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    const std::string both = "list [ktvalue $kd] [ktvalue $kds]";
    EXPECT_EQ(eval(both), "1 1");
    EXPECT_EQ(eval(both), "1 1");
    msg = eval("category KTDirectBase { - (int)value { return 2 } }", &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(eval(both), "2 2");
    msg = eval("category KTDirectSub { - (int)value { return 3 } }", &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(eval(both), "2 3");
    eval("::keltcl::config::direct_invoke 0");
    EXPECT_EQ(eval(both), "2 3");
    eval("::keltcl::config::direct_invoke 1");
    EXPECT_EQ(eval(both), "2 3");
    // Deleting the subclass's proc removes its method: the base's runs again.
    eval("forget KTDirectSub value");
    EXPECT_EQ(eval(both), "2 2");
    class_replaceMethod(objc_getClass("KTDirectBase"), sel_registerName("value"), asImp(one),
                        "i16@0:8");
    eval("::keltcl::config::direct_invoke 0");
    EXPECT_EQ(eval(both), "1 1");
    eval("::keltcl::config::direct_invoke 1");
    EXPECT_EQ(eval(both), "1 1");
    eval("category KTDirectBase { - (int)value { return 4 } }");
    EXPECT_EQ(eval(both), "4 4");
    // The replacement lived in a list of the Tcl definitions: all go.
    eval("forget KTDirectBase");
    msg = eval("ktvalue $kd", &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(msg.find("does not respond to value"), std::string::npos) << msg;
}

// The receiver word a direct run hands its body as self reads as a new word
// of the object would, also after the class starts describing its objects
// between two sends from one call site.
TEST_F(TclSendCache, DirectRunsGiveSelfAsANewWordReads) {
    int code = 0;
    std::string msg =
        eval("class KTShownLater NSObject {} { - (int)plainSelf { string match @* $self } }\n"
             "set kp [KTShownLater new]; proc ktplain {} { global kp; $kp plainSelf }",
             &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(eval("ktplain"), "1");
    EXPECT_EQ(eval("ktplain"), "1");
    msg = eval("category KTShownLater { - (id)tclDescription { return shown } }", &code);
    ASSERT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(eval("ktplain"), "0");
}

// A selector word's cached reading follows changes of its text; a value
// made from a selector has no text until asked and still sends.
TEST_F(TclSendCache, SelectorWordsFollowTheirText) {
    eval("set ka [NSMutableArray new]; $ka addObject: $ka; set kw objectAtIndex:");
    EXPECT_EQ(eval("expr {[$ka $kw 0] eq $ka}"), "1");
    int code = 0;
    std::string msg = eval("append kw x:; $ka $kw 0", &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(msg.find("missing space"), std::string::npos) << msg;
    msg = eval("set kw count; $ka $kw", &code);
    EXPECT_EQ(code, TCL_OK) << msg;
    EXPECT_EQ(msg, "1");

    Tcl_Obj *words[2] = {Tcl_GetVar2Ex(interp(), "ka", nullptr, 0),
                         KelTcl_NewSelectorObjForSel(sel_registerName("count"))};
    Tcl_IncrRefCount(words[0]);
    Tcl_IncrRefCount(words[1]);
    EXPECT_EQ(Tcl_EvalObjv(interp(), 2, words, 0), TCL_OK) << Tcl_GetStringResult(interp());
    EXPECT_STREQ(Tcl_GetStringResult(interp()), "1");
    Tcl_DecrRefCount(words[1]);
    Tcl_DecrRefCount(words[0]);
}

// Objects autoreleased for a send go when it ends.  A send goes without a
// pool while it is seen to autorelease nothing; such a method is checked
// again now and then.
TEST_F(TclSendCache, PoolAroundSendsThatNeedOne) {
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    eval("set km [KTMaker new]");
    for (const char *script :
         {"$km tempWith: 5", "$km tempObject", "$km tempCount", "$km tempCount"}) {
        SCOPED_TRACE(script);
        int before = ktFreed;
        int code = 0;
        std::string msg = eval(script, &code);
        ASSERT_EQ(code, TCL_OK) << msg;
        EXPECT_EQ(ktFreed - before, 1);
    }

    eval("proc ktasked {o n} { for {set k 0} {$k < $n} {incr k} { $o tempWhenAsked } }");
    eval("ktasked $km 2");
    ktAutorelease = true;
    int before = ktFreed;
    eval("ktasked $km 600");
    int atOnce = ktFreed - before;
    EXPECT_GE(atOnce, 600 - 256);
    EXPECT_LT(atOnce, 600);
    ktAutorelease = false;
    before = ktFreed;
    [outer release];
    EXPECT_EQ(ktFreed - before, 600 - atOnce);
}

// A value's release waits for the end of the next send; what the release
// autoreleases goes by the end of that send, whether the send has a pool
// of its own (an object result) or not (a quiet method of a number).
TEST_F(TclSendCache, WaitingReleasesEmptyTheirPoolsWithTheSend) {
    NSAutoreleasePool *outer = [[NSAutoreleasePool alloc] init];
    eval("set km [KTMaker new]; $km tempWhenAsked; $km tempWhenAsked");
    for (const char *send : {"$km self", "$km tempWhenAsked", "$km hash"}) {
        SCOPED_TRACE(send);
        int code = 0;
        std::string msg = eval("set kl [KTLeavesTemp new]; $kl release; unset kl", &code);
        ASSERT_EQ(code, TCL_OK) << msg;
        int before = ktFreed;
        msg = eval(send, &code);
        ASSERT_EQ(code, TCL_OK) << msg;
        EXPECT_EQ(ktFreed - before, 1);
    }
    [outer release];
}

} // namespace
