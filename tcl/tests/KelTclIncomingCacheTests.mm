// What incoming calls of Tcl methods keep from call to call (the per
// signature plan, the proc's _cmd value, the thread's entered closure) must
// follow redefinition, removal and interpreter deletion.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <string>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelTcl/KelTcl.h>

namespace {

Tcl_Interp *newInterp() { return KelTclTest_NewInterp(); }

Tcl_Interp *interp() {
    static Tcl_Interp *shared = newInterp();
    return shared;
}

std::string eval(const char *script, Tcl_Interp *in = interp()) {
    if (Tcl_Eval(in, script) != TCL_OK)
        ADD_FAILURE() << script << ": " << Tcl_GetStringResult(in);
    return Tcl_GetStringResult(in);
}

id instanceOf(const char *className) { return [[objc_getClass(className) alloc] init]; }

// Looked up on every call, as compiled code does after a change.
template <class R, class... A> R send(id receiver, const char *selector, A... args) {
    SEL sel = sel_registerName(selector);
    R (*imp)(id, SEL, A...) = (R(*)(id, SEL, A...))(void *)objc_msg_lookup(receiver, sel);
    return imp(receiver, sel, args...);
}

TEST(TclIncomingCaches, RedefinedRemovedAndReshapedMethodsAreUsedAtOnce) {
    // In a category, so that no class interface fixes the signatures.
    eval("class Reshaped NSObject {} {}\n"
         "category Reshaped {\n"
         "  - (int)value { return 1 }\n"
         "  - (double)scale:(double)x { expr {$x * 2} }\n"
         "}");
    id object = instanceOf("Reshaped");
    EXPECT_EQ(send<int>(object, "value"), 1);
    EXPECT_DOUBLE_EQ(send<double>(object, "scale:", 1.25), 2.5);

    eval("category Reshaped { - (int)value { return 2 } }");
    EXPECT_EQ(send<int>(object, "value"), 2);
    // Removing the newest definition (its proc name has a suffix) brings the
    // previous one back.
    eval("foreach c [info commands] {\n"
         "  if {[string first {-[Reshaped value]/} $c] == 0} { rename $c {} }\n"
         "}");
    EXPECT_EQ(send<int>(object, "value"), 1);
    eval("rename {-[Reshaped value]} {}; rename {-[Reshaped scale:]} {}");
    EXPECT_FALSE([object respondsToSelector:sel_registerName("value")]);

    // Another return type, and an argument that moves from a floating-point
    // register to an integer one: the old layout would read the wrong place.
    eval("category Reshaped {\n"
         "  - (double)value { return 0.5 }\n"
         "  - (double)scale:(int)x { expr {$x * 3} }\n"
         "}");
    EXPECT_DOUBLE_EQ(send<double>(object, "value"), 0.5);
    EXPECT_DOUBLE_EQ(send<double>(object, "scale:", 7), 21.0);
}

TEST(TclIncomingCaches, KeptSelectorValueIsNeverChangedByABody) {
    eval("class Appender NSObject {} {\n"
         "  - (int)grow { append _cmd xx; string length $_cmd }\n"
         "  - (id)name { return $_cmd }\n"
         "}");
    id object = instanceOf("Appender");
    EXPECT_EQ(send<int>(object, "grow"), 6);
    EXPECT_EQ(send<int>(object, "grow"), 6);
    id name = send<id>(object, "name");
    EXPECT_STREQ([[name description] UTF8String], "name");
}

TEST(TclIncomingCaches, MethodsOfADeletedInterpreterGiveWayToNewOnes) {
    Tcl_Interp *first = newInterp();
    eval("class Reborn NSObject {} {\n"
         "  - (id)who { return $_cmd }\n"
         "  - (int)n { return 1 }\n"
         "}",
         first);
    id object = instanceOf("Reborn");
    EXPECT_EQ(send<int>(object, "n"), 1);
    EXPECT_STREQ([[send<id>(object, "who") description] UTF8String], "who");
    Tcl_DeleteInterp(first);
    EXPECT_FALSE([object respondsToSelector:sel_registerName("n")]);

    Tcl_Interp *second = newInterp();
    eval("category Reborn {\n"
         "  - (id)who { return \"[string length $_cmd]\" }\n"
         "  - (int)n { return 2 }\n"
         "}",
         second);
    EXPECT_EQ(send<int>(object, "n"), 2);
    EXPECT_STREQ([[send<id>(object, "who") description] UTF8String], "3");
    Tcl_DeleteInterp(second);
}

} // namespace

namespace {

// Calls a method taking `sizeof...(I)` int arguments, all 1.
template <class R, size_t... I> R sendOnes(id receiver, SEL sel, std::index_sequence<I...>) {
    R(*imp)
    (id, SEL, decltype((void)I, 1)...) =
        (R(*)(id, SEL, decltype((void)I, 1)...))(void *)objc_msg_lookup(receiver, sel);
    return imp(receiver, sel, ((void)I, 1)...);
}

template <class R, size_t N> double callOnes(id receiver, const std::string &selector) {
    return (double)sendOnes<R>(receiver, sel_registerName(selector.c_str()),
                               std::make_index_sequence<N>());
}

template <class R, size_t... N>
double callOnesWith(size_t count, id receiver, const std::string &selector,
                    std::index_sequence<N...>) {
    double result = -1;
    ((N == count ? (void)(result = callOnes<R, N>(receiver, selector)) : (void)0), ...);
    return result;
}

TEST(TclIncomingCaches, ManySignaturesInTurnEachKeepTheirOwnLayout) {
    // More distinct signatures than the shared plan slots, called in
    // interleaved rounds, so that slots are taken over again and again.
    struct Kind {
        const char *ctype;
        double (*call)(size_t, id, const std::string &);
    };
    const Kind kinds[] = {
        {"int",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<int>(n, o, s, std::make_index_sequence<12>());
         }},
        {"double",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<double>(n, o, s, std::make_index_sequence<12>());
         }},
        {"short",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<short>(n, o, s, std::make_index_sequence<12>());
         }},
        {"long long",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<long long>(n, o, s, std::make_index_sequence<12>());
         }},
        {"float",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<float>(n, o, s, std::make_index_sequence<12>());
         }},
        {"char",
         [](size_t n, id o, const std::string &s) {
             return callOnesWith<char>(n, o, s, std::make_index_sequence<12>());
         }},
    };
    std::string script = "class ManyShapes NSObject {} {\n";
    for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; k++)
        for (size_t n = 0; n < 12; n++) {
            // - (int)k0n3:(int)a0 :(int)a1 :(int)a2 { expr {$a0 + $a1 + $a2 + 10} }
            std::string proto = std::string("- (") + kinds[k].ctype + ")k" + std::to_string(k) +
                                "n" + std::to_string(n);
            std::string sum;
            for (size_t a = 0; a < n; a++) {
                proto += std::string(a ? " " : "") + ":(int)a" + std::to_string(a);
                sum += "$a" + std::to_string(a) + " + ";
            }
            script += "  " + proto + " { expr {" + sum + std::to_string(10 + k) + "} }\n";
        }
    script += "}";
    eval(script.c_str());
    id object = instanceOf("ManyShapes");
    for (int round = 0; round < 2; round++)
        for (size_t n = 0; n < 12; n++)
            for (size_t k = 0; k < sizeof kinds / sizeof kinds[0]; k++) {
                std::string selector = "k" + std::to_string(k) + "n" + std::to_string(n);
                for (size_t a = 0; a < n; a++)
                    selector += ":";
                EXPECT_EQ(kinds[k].call(n, object, selector), (double)(n + 10 + k)) << selector;
            }
}

} // namespace
