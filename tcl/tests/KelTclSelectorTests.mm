// Selectors of sends: names are checked and looked up without leaving
// unknown words registered in the runtime.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <string>

#include <KelCore/KelCore.h>

// The runtime's count of registered selectors, and its lookup that does not register.
extern "C" unsigned int __objc_selector_max_index;
extern "C" SEL sel_get_any_uid(const char *name);

// Takes any message: answers it with itself.
@interface KTForwarder : NSObject
@end
@implementation KTForwarder
- (NSMethodSignature *)methodSignatureForSelector:(SEL)selector {
    (void)selector;
    return [NSMethodSignature signatureWithObjCTypes:"@@:"];
}
- (void)forwardInvocation:(NSInvocation *)invocation {
    id me = self;
    [invocation setReturnValue:&me];
}
@end

// Makes methods for the names that begin with "made" when first asked.
static id madeMethod(id self, SEL) { return self; }
@interface KTResolver : NSObject
@end
@implementation KTResolver
+ (BOOL)resolveInstanceMethod:(SEL)selector {
    if (strncmp(sel_getName(selector), "made", 4) != 0)
        return [super resolveInstanceMethod:selector];
    return class_addMethod(self, selector, (IMP)madeMethod, "@@:");
}
@end

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
}

std::string eval(const std::string &script, int *code = nullptr) {
    int rc = Tcl_Eval(interp(), script.c_str());
    if (code)
        *code = rc;
    return Tcl_GetStringResult(interp());
}

TEST(TclSelectors, UnknownWordsSentAsMessagesAreNotRegistered) {
    eval("set o [NSObject new]");
    struct Case {
        const char *script; // %s is the unknown name's stem
        const char *name;   // the selector it makes
        const char *error;  // the error after the receiver's name
    };
    const Case cases[] = {
        {"$o %s", "%s", " does not respond to %s (no method signature for -[NSObject %s])"},
        {"$o %s: 1", "%s:", " does not respond to %s: (no method signature for -[NSObject %s:])"},
        {"$o %s: 1 with: 2", "%s:with:",
         " does not respond to %s:with: (no method signature for -[NSObject %s:with:])"},
        {"msg_send $o %s:with: 1 2", "%s:with:",
         " does not respond to %s:with: (no method signature for -[NSObject %s:with:])"},
        {"NSObject %s", "%s", " does not respond to %s (no method signature for +[NSObject %s])"},
        {"msg_send_super NSObject $o %s", "%s", "method -[NSObject %s] does not exist"},
    };
    auto fill = [](const char *pattern, const std::string &stem) {
        std::string out;
        for (const char *p = pattern; *p; p++) {
            if (p[0] == '%' && p[1] == 's') {
                out += stem;
                p++;
            } else {
                out += *p;
            }
        }
        return out;
    };
    int n = 0;
    for (const Case &c : cases) {
        std::string stem = "kelNeverSeen" + std::to_string(n++);
        int code = 0;
        std::string message = eval(fill(c.script, stem), &code);
        EXPECT_EQ(code, TCL_ERROR) << c.script;
        // The receiver's name first, then the text of a missing method.
        std::string error = fill(c.error, stem);
        ASSERT_GE(message.size(), error.size()) << message;
        EXPECT_EQ(message.substr(message.size() - error.size()), error) << c.script;
        EXPECT_EQ(sel_get_any_uid(fill(c.name, stem).c_str()), nullptr) << c.script;
    }
    int code = 0;
    std::string message = eval("::keltcl::map e $o kelNeverSeenEnumerator {}", &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(message.find(" does not respond to kelNeverSeenEnumerator"), std::string::npos)
        << message;
    EXPECT_EQ(sel_get_any_uid("kelNeverSeenEnumerator"), nullptr);
    EXPECT_EQ(
        eval(
            "set r {}; ::keltcl::map e [@arr {a b}] reverseObjectEnumerator {lappend r $e}; set r"),
        "b a");

    // Known names are found as before.
    EXPECT_EQ(eval("[@ ab] stringByAppendingString: cd"), "abcd");
    EXPECT_EQ(eval("msg_send [@ ab] stringByPaddingToLength:withString:startingAtIndex: 4 . 0"),
              "ab..");

    // Many unknown words: the runtime's selectors do not grow.
    unsigned int before = __objc_selector_max_index;
    for (int k = 0; k < 1000; k++)
        eval("catch {$o kelUnknownWord" + std::to_string(k) + ": " + std::to_string(k) + "}");
    EXPECT_EQ(__objc_selector_max_index, before);
}

TEST(TclSelectors, ForwardingAndResolvingClassesStillGetNewNames) {
    int code = 0;
    std::string forwarder = eval("set f [KTForwarder new]");
    EXPECT_EQ(eval("$f kelForwardedWord", &code), forwarder);
    EXPECT_EQ(code, TCL_OK);
    EXPECT_NE(sel_get_any_uid("kelForwardedWord"), nullptr);

    std::string resolver = eval("set r [KTResolver new]");
    EXPECT_EQ(eval("$r madeOnDemand", &code), resolver);
    EXPECT_EQ(code, TCL_OK);
    EXPECT_NE(
        class_getInstanceMethod(objc_getClass("KTResolver"), sel_registerName("madeOnDemand")),
        nullptr);
}

TEST(TclSelectors, KeywordSelectorsOf500BytesOrMoreAreRefused) {
    eval("set o [NSObject new]");
    for (const char *tail : {": 1", ": 1 b: 2"}) {
        int code = 0;
        std::string longest(499 - (tail[3] ? 3 : 1), 'a');
        std::string message = eval("$o " + longest + tail, &code);
        EXPECT_EQ(code, TCL_ERROR);
        EXPECT_NE(message.find(" does not respond to aaa"), std::string::npos)
            << message.substr(0, 80);
        message = eval("$o " + longest + "a" + tail, &code);
        EXPECT_EQ(code, TCL_ERROR);
        EXPECT_EQ(message, "selector name is too long (at most 499 bytes)")
            << message.substr(0, 80);
    }
}

} // namespace
