// Methods written in Tcl, called by compiled Objective-C code.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstdio>
#include <string>
#include <utility>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/Bridge/ZNMethod.h>
#include <KelCore/ZNType.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

namespace {

Tcl_Interp *newInterp() { return KelTclTest_NewInterp(); }

Tcl_Interp *interp() {
    static Tcl_Interp *shared = newInterp();
    return shared;
}

std::string eval(const char *script, int *code = nullptr, Tcl_Interp *in = interp()) {
    int rc = Tcl_Eval(in, script);
    if (code)
        *code = rc;
    else if (rc != TCL_OK)
        ADD_FAILURE() << script << ": " << Tcl_GetStringResult(in);
    return Tcl_GetStringResult(in);
}

id instanceOf(const char *className) { return [[objc_getClass(className) alloc] init]; }

template <class R, class... A> R send(id receiver, const char *selector, A... args) {
    SEL sel = sel_registerName(selector);
    R (*imp)(id, SEL, A...) = (R(*)(id, SEL, A...))(void *)objc_msg_lookup(receiver, sel);
    return imp(receiver, sel, args...);
}

TEST(TclMethods, ClassWithIvarsAnswersCompiledCallers) {
    ZNTypedef_Define("NSRange", @encode(NSRange), 1, nullptr);
    eval("class Counter NSObject {int tally; double scale;} {\n"
         "  - (id)bump { $self setValue: [NSNumber numberWithInt: [expr {[$self count] + 1}]]"
         " forKey: tally; return $self }\n"
         "  - (int)count { [$self valueForKey: tally] intValue }\n"
         "  - (long)compare:(id)other { expr {[$self count] < [$other count] ? -1 :"
         " [$self count] > [$other count] ? 1 : 0} }\n"
         "  - (long long)negative { return -5000000000 }\n"
         "  - (NSRange)range { list 3 [expr {[$self count] + 10}] }\n"
         "}");
    Class cls = objc_getClass("Counter");
    ASSERT_NE(cls, Nil);
    ASSERT_NE(class_getInstanceVariable(cls, "tally"), nullptr);
    ASSERT_NE(class_getInstanceVariable(cls, "scale"), nullptr);

    id a = instanceOf("Counter"), b = instanceOf("Counter"), c = instanceOf("Counter");
    EXPECT_EQ([a performSelector:@selector(bump)], a);
    [b performSelector:@selector(bump)];
    [b performSelector:@selector(bump)];
    EXPECT_EQ(send<int>(b, "count"), 2);
    EXPECT_EQ(*(int *)((char *)b + ivar_getOffset(class_getInstanceVariable(cls, "tally"))), 2);

    // A Tcl comparison that answers -1 must stay negative in 64 bits.
    EXPECT_EQ(send<long>(c, "compare:", a), -1L);
    EXPECT_EQ(send<long long>(c, "negative"), -5000000000LL);
    NSArray *sorted =
        [[NSArray arrayWithObjects:b, c, a, nil] sortedArrayUsingSelector:@selector(compare:)];
    EXPECT_EQ([sorted objectAtIndex:0], c);
    EXPECT_EQ([sorted objectAtIndex:1], a);
    EXPECT_EQ([sorted objectAtIndex:2], b);

    NSRange range = send<NSRange>(b, "range");
    EXPECT_EQ(range.location, 3u);
    EXPECT_EQ(range.length, 12u);
}

TEST(TclMethods, TclErrorBecomesExceptionAndBackAnError) {
    eval("class Failing NSObject {} {\n"
         "  - (id)fail { return -code error \"it failed\" }\n"
         "  - (id)loop { break }\n"
         "}");
    id object = instanceOf("Failing");
    id failure = ZNGuard([&] { [object performSelector:@selector(fail)]; });
    ASSERT_NE(failure, nil);
    EXPECT_STREQ([[(NSException *)failure reason] UTF8String], "it failed");
    failure = ZNGuard([&] { [object performSelector:@selector(loop)]; });
    ASSERT_NE(failure, nil);
    EXPECT_EQ(std::string([[(NSException *)failure reason] UTF8String])
                  .rfind("invoked \"break\" outside of a loop", 0),
              0u);

    // Tcl -> compiled code -> Tcl method: the error comes back as a Tcl error.
    int code = 0;
    std::string text = eval("set o [Failing new]\n"
                            "[NSArray arrayWithObject: $o] makeObjectsPerformSelector: fail",
                            &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_EQ(text, "it failed");
}

TEST(TclMethods, DefiningInAClassOfDepth32IsTooDeep) {
    // NSObject has depth 0: the 32nd subclass below it has depth 32.
    eval("set super NSObject\n"
         "for {set k 1} {$k <= 32} {incr k} { class Deep$k $super {}; set super Deep$k }");
    eval("category Deep31 { - (int)depth { return 31 } }");
    id object = instanceOf("Deep31");
    EXPECT_EQ(send<int>(object, "depth"), 31);
    int code = 0;
    EXPECT_EQ(eval("category Deep32 { - (int)depth { return 32 } }", &code), "too deep");
    EXPECT_EQ(code, TCL_ERROR);
    // The class method of Deep31 lives in a metaclass of depth 32.
    EXPECT_EQ(eval("category Deep31 { + (int)depth { return 0 } }", &code), "too deep");
}

TEST(TclMethods, DeletingTheInterpreterRemovesItsMethods) {
    Tcl_Interp *other = newInterp();
    eval("class Doomed NSObject {} { - (int)answer { return 42 } }", nullptr, other);
    id object = instanceOf("Doomed");
    EXPECT_EQ(send<int>(object, "answer"), 42);
    Tcl_DeleteInterp(other);
    EXPECT_FALSE([object respondsToSelector:sel_registerName("answer")]);
    EXPECT_EQ(class_getInstanceMethod(objc_getClass("Doomed"), sel_registerName("answer")),
              nullptr);
}

TEST(TclMethods, AutoloadScriptDefinesClassForObjcGetClass) {
    eval("set ::auto_index(AutoLoaded) {class AutoLoaded NSObject {} {"
         " - (int)seven { return 7 } }}");
    void *saved = ZNLang_SetCurrent(KelTcl_Lang, interp());
    Class cls = objc_getClass("AutoLoaded");
    ZNLang_SetCurrent(KelTcl_Lang, saved);
    ASSERT_NE(cls, Nil);
    EXPECT_EQ(send<int>([[cls alloc] init], "seven"), 7);
    EXPECT_EQ(eval("::keltcl::class_load NoSuchClassAnywhere"), "nil");
}

TEST(TclMethods, DecompiledBodyIsTheBodyAsWritten) {
    const char *body = "\n    set x 1\n    return $x\n  ";
    std::string script = std::string("class Source NSObject {} { - (int)value {") + body + "} }";
    eval(script.c_str());
    ZNMethodRecord *record = ZNMethod_Record(objc_getClass("Source"), sel_registerName("value"), 0);
    ASSERT_NE(record, nullptr);
    ZNDStrHolder text;
    EXPECT_EQ(KelTcl_Lang->decompileMethod(record->handle, text.get()), 0);
    EXPECT_STREQ(text.c_str(), body);
    // The error line counts from the body's first line, head or not.
    int code = 0;
    eval("class Lines NSObject {} { - (id)fail {\n\n  error boom\n} }\n"
         "catch {[Lines new] fail}; set ::errorInfo",
         &code);
    EXPECT_NE(std::string(Tcl_GetStringResult(interp())).find("(method \"-[Lines fail]\" line 3)"),
              std::string::npos)
        << Tcl_GetStringResult(interp());
}

TEST(TclMethods, ExtendedObjectGetsItsOwnClassOnce) {
    Tcl_Interp *in = interp();
    NSObject *object = [[NSObject alloc] init];
    Tcl_Obj *value = KelTcl_NewObjFromId(object, nullptr);
    Tcl_SetVar2Ex(in, "target", nullptr, value, 0);
    eval("extend $target { - (int)one { return 1 } }");
    Class first = object_getClass(object);
    char expected[64];
    snprintf(expected, sizeof expected, "@NSObject@%lx", (unsigned long)(uintptr_t)object);
    EXPECT_STREQ(class_getName(first), expected);
    eval("extend $target { - (int)two { return 2 } }");
    EXPECT_EQ(object_getClass(object), first);
    EXPECT_EQ(send<int>(object, "one") + send<int>(object, "two"), 3);
    EXPECT_FALSE([[[NSObject alloc] init] respondsToSelector:sel_registerName("one")]);
}

// An implementation compiled code looked up once runs the newest body
// after a redefinition, and fails cleanly once the method is gone, also
// when the body itself redefines or removes its method.
TEST(TclMethods, HeldImplementationFollowsRedefinitionAndRemoval) {
    eval("class Held NSObject {} {\n"
         "  - (int)value { return 1 }\n"
         "  - (int)step { category Held { - (int)step { return 20 } }; return 10 }\n"
         "  - (int)gone { forget Held gone; return 30 }\n"
         "}");
    id object = instanceOf("Held");
    auto held = [&](const char *name) {
        SEL sel = sel_registerName(name);
        return std::make_pair((int (*)(id, SEL))(void *)objc_msg_lookup(object, sel), sel);
    };
    auto value = held("value"), step = held("step"), gone = held("gone");
    EXPECT_EQ(value.first(object, value.second), 1);
    eval("category Held { - (int)value { return 2 } }");
    EXPECT_EQ(value.first(object, value.second), 2);
    EXPECT_EQ(eval("[Held new] value"), "2");
    EXPECT_EQ(step.first(object, step.second), 10);
    EXPECT_EQ(step.first(object, step.second), 20);
    EXPECT_EQ(gone.first(object, gone.second), 30);
    EXPECT_FALSE([object respondsToSelector:gone.second]);
    // Forgetting the newest definition brings the first back, then none is left.
    eval("forget Held value");
    EXPECT_EQ(value.first(object, value.second), 1);
    eval("forget Held value");
    id failure = ZNGuard([&] { value.first(object, value.second); });
    ASSERT_NE(failure, nil);
    EXPECT_STREQ([[(NSException *)failure reason] UTF8String],
                 "unknown method description for value");
    [object release];
}

// A class made at run time below a Tcl class, with an instance variable
// named as a word of an inherited body: the body sees it, and instances of
// the Tcl class keep the plain local.
TEST(TclMethods, InheritedBodiesSeeIvarsOfClassesMadeAtRunTime) {
    eval("class Levelled NSObject {} {\n"
         "  - (int)level { if {[catch {set level} v]} { return -1 }; return $v }\n"
         "}");
    id plain = instanceOf("Levelled");
    EXPECT_EQ(send<int>(plain, "level"), -1);
    Class made = objc_allocateClassPair(objc_getClass("Levelled"), "LevelledAtRunTime", 0);
    ASSERT_NE(made, Nil);
    ASSERT_TRUE(class_addIvar(made, "level", sizeof(int), 2, @encode(int)));
    objc_registerClassPair(made);
    id later = [[made alloc] init];
    *(int *)((char *)later + ivar_getOffset(class_getInstanceVariable(made, "level"))) = 9;
    EXPECT_EQ(send<int>(later, "level"), 9);
    EXPECT_EQ(send<int>(plain, "level"), -1);
    Tcl_SetVar2Ex(interp(), "later", nullptr, KelTcl_NewObjFromId(later, nullptr), 0);
    EXPECT_EQ(eval("list [$later level] [[Levelled new] level] [$later level]"), "9 -1 9");
    [later release];
    [plain release];
}

} // namespace
