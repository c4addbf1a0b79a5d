// ZNPyObject: the value protocol, printed forms, calls from scripts and
// Objective-C messages answered by Python attributes, also from another
// thread while Python's thread waits in Objective-C.
#include "define/KelPyBindPrivate.h"
#include "interp/KelPyInterpPrivate.h"

#import <Foundation/Foundation.h>
#import <KelPy/ZNKelPyInterp.h>
#import <KelPy/ZNPyObject.h>

#include <KelCore/ZNException.h>

#include <gtest/gtest.h>

#include <string>

// Reads a line only after another thread has sent a message to a proxy,
// and the Python thread waits in here with the GIL given back.
@interface KelPyThreadedInteractor : NSObject {
  @public
    id target;
    id answer;
    NSConditionLock *done;
}
@end

@implementation KelPyThreadedInteractor
- (void)printOut:(NSString *)text {
    (void)text;
}
- (void)sendFromThread:(id)unused {
    (void)unused;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    answer = [[target performSelector:@selector(countOf:) withObject:@"abc"] retain];
    [done lock];
    [done unlockWithCondition:1];
    [pool release];
}
- (NSString *)readLineWithPrompt:(NSString *)prompt
                             and:(NSString *)other
                     defaultText:(NSString *)text {
    (void)prompt;
    (void)other;
    (void)text;
    done = [[NSConditionLock alloc] initWithCondition:0];
    [NSThread detachNewThreadSelector:@selector(sendFromThread:) toTarget:self withObject:nil];
    [done lockWhenCondition:1];
    [done unlock];
    [done release];
    return @"line";
}
@end

namespace {

class KelPyValue : public ::testing::Test {
  protected:
    void SetUp() override {
        pool_ = [NSAutoreleasePool new];
        interp_ = [ZNKelPyInterp getDefaultInterp];
        ASSERT_TRUE(interp_);
        [interp_ evalString:@"class Underscore:\n"
                             "    def setTitle_(self, t):\n"
                             "        self.t = t\n"
                             "        return 'set ' + t\n"
                             "class Camel:\n"
                             "    def setTitle(self, t):\n"
                             "        self.t = t\n"
                             "class TwoArgs:\n"
                             "    def setTitle_(self, a, b):\n"
                             "        pass\n"
                             "class Joiner:\n"
                             "    def setTitle_forState_(self, t, s):\n"
                             "        return t + s\n"
                             "    def countOf_(self, s):\n"
                             "        return len(s)\n"
                             "    def fail_(self, s):\n"
                             "        raise ValueError(s)\n"
                             "    def anything_with_(self, *args):\n"
                             "        return len(args)\n"];
    }
    void TearDown() override { [pool_ release]; }

    ZNPyObject *value(NSString *text) { return [interp_ evalString:text]; }
    static std::string reasonOf(id failure) {
        return failure ? [[failure reason] UTF8String] : "<nothing raised>";
    }
    static std::string nameOf(id failure) {
        return failure ? [[failure name] UTF8String] : "<nothing raised>";
    }

    NSAutoreleasePool *pool_;
    ZNKelPyInterp *interp_;
};

TEST_F(KelPyValue, SelectorsFindAttributesByUnderscoreOrCamelForm) {
    SEL setTitle = @selector(setTitle:);
    EXPECT_TRUE([value(@"Underscore()") respondsToSelector:setTitle]);
    EXPECT_TRUE([value(@"Camel()") respondsToSelector:setTitle]);
    EXPECT_FALSE([value(@"TwoArgs()") respondsToSelector:setTitle]);
    EXPECT_FALSE([value(@"Underscore()") respondsToSelector:@selector(missing:)]);
    EXPECT_TRUE([value(@"Joiner()") respondsToSelector:@selector(anything:with:)]);
    // Built-in methods have known counts: list.count takes one argument.
    EXPECT_FALSE([value(@"[1]") respondsToSelector:@selector(count)]);
    EXPECT_TRUE([value(@"[1]") respondsToSelector:@selector(count:)]);

    id result = [value(@"Underscore()") performSelector:setTitle withObject:@"x"];
    EXPECT_TRUE([result isKindOfClass:[NSString class]]);
    EXPECT_STREQ([result UTF8String], "set x");
    ZNPyObject *camel = value(@"Camel()");
    EXPECT_EQ([camel performSelector:setTitle withObject:@"y"], nil);
    id stored = [camel invokeMethod:@"__getattribute__" withArgs:[NSArray arrayWithObject:@"t"]];
    EXPECT_STREQ([[stored description] UTF8String], "y");
    result = [value(@"Joiner()") performSelector:@selector(setTitle:forState:)
                                      withObject:@"a"
                                      withObject:@"b"];
    EXPECT_STREQ([result UTF8String], "ab");
    EXPECT_FALSE(PyGILState_Check());
}

TEST_F(KelPyValue, ForwardingErrors) {
    ZNPyObject *joiner = value(@"Joiner()");
    // An invocation whose signature does not match the method's count.
    NSMethodSignature *signature = [NSMethodSignature signatureWithObjCTypes:"@@:@@"];
    NSInvocation *invocation = [NSInvocation invocationWithMethodSignature:signature];
    [invocation setSelector:@selector(countOf:)];
    [invocation setTarget:joiner];
    id failure = ZNGuard([&] { [joiner forwardInvocation:invocation]; });
    EXPECT_EQ(reasonOf(failure), "FORWARD[countOf:]: expected 1 args, got 4");

    failure = ZNGuard([&] { [joiner performSelector:@selector(fail:) withObject:@"bad"]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ([failure name], ZNPythonException);
    EXPECT_EQ(reasonOf(failure), "bad");
    failure = ZNGuard([&] { [joiner performSelector:@selector(missing:) withObject:@"x"]; });
    EXPECT_TRUE(failure);
    EXPECT_FALSE(PyGILState_Check());
    KelPyGILGuard gil;
    EXPECT_FALSE(PyErr_Occurred());
}

TEST_F(KelPyValue, PrintedForms) {
    EXPECT_STREQ([[value(@"None") description] UTF8String], "<PyObject: None>");
    EXPECT_STREQ([[value(@"None") representation] UTF8String], "");
    EXPECT_STREQ([[value(@"'a'") description] UTF8String], "<PyObject: 'a'>");
    EXPECT_STREQ([[value(@"[1, 'b']") representation] UTF8String], "[1, 'b']");
    EXPECT_STREQ([[value(@"'x'") preferredValueType] UTF8String], "pyObject");
    EXPECT_TRUE([value(@"1") isValidValueType:@"pyObject"]);
    ZNPyObject *a = value(@"Joiner()");
    EXPECT_TRUE([a isEqual:[ZNPyObject valueWithPyObjectValue:[a pyObjectValue]]]);
    EXPECT_FALSE([a isEqual:value(@"Joiner()")]);
}

TEST_F(KelPyValue, ValueProtocol) {
    ZNPyObject *three = value(@"3");
    id number = [three objectValueWithFlags:0];
    EXPECT_TRUE([number isKindOfClass:[NSNumber class]]);
    EXPECT_EQ([number intValue], 3);
    struct Case {
        unsigned int flags;
        const char *reason;
    } refused[] = {{0x1000000, "raw conversion to an object is not supported"},
                   {0x3000000, "illegal conversion type"}};
    for (const Case &c : refused) {
        id failure = ZNGuard([&] { [three objectValueWithFlags:c.flags]; });
        EXPECT_EQ(nameOf(failure), "ZNTypeConversionException");
        EXPECT_EQ(reasonOf(failure), c.reason);
    }
    id failure = ZNGuard([&] { [[ZNPyObject alloc] initForObject:@"a" flags:0x3000000]; });
    EXPECT_EQ(reasonOf(failure), "illegal conversion type");

    ZNPyObject *text = [[[ZNPyObject alloc] initForObject:@"abc" flags:0] autorelease];
    EXPECT_STREQ([[text representation] UTF8String], "'abc'");
    NSArray *items = [NSArray arrayWithObjects:[NSNumber numberWithInt:1], @"b", nil];
    ZNPyObject *deep = [[ZNPyObject alloc] initForObject:items flags:0x2000000];
    [deep autorelease];
    EXPECT_STREQ([[deep representation] UTF8String], "[1, 'b']");
    ZNPyObject *parsed = [[[ZNPyObject alloc] initForString:@"2**10"] autorelease];
    EXPECT_STREQ([[parsed representation] UTF8String], "1024");
    failure = ZNGuard([&] { [[ZNPyObject alloc] initForString:@"1 +"]; });
    EXPECT_TRUE(failure);

    int datum = 42;
    ZNPyObject *fetched = [[[ZNPyObject alloc] initForDatumType:"i" atAddress:&datum
                                                          flags:0] autorelease];
    EXPECT_STREQ([[fetched representation] UTF8String], "42");
    [value(@"-7") storeAsDatumType:"i" atAddress:&datum flags:0];
    EXPECT_EQ(datum, -7);
    failure = ZNGuard([&] { [value(@"'no'") storeAsDatumType:"i" atAddress:&datum flags:0]; });
    EXPECT_EQ(nameOf(failure), "ZNTypeConversionException");
    EXPECT_EQ(datum, -7);
    EXPECT_FALSE(PyGILState_Check());
}

TEST_F(KelPyValue, WrapGivesOneProxyPerObject) {
    ZNPyObject *joiner = value(@"Joiner()");
    id first = [ZNPyObject wrapPyObject:[joiner pyObjectValue]];
    EXPECT_TRUE([first isKindOfClass:[ZNPyObject class]]);
    EXPECT_EQ([ZNPyObject wrapPyObject:[joiner pyObjectValue]], first);
    EXPECT_EQ([first pyObjectValue], [joiner pyObjectValue]);
    EXPECT_EQ([ZNPyObject wrapPyObject:nullptr], nil);
}

TEST_F(KelPyValue, CallsFromScripts) {
    NSArray *args =
        [NSArray arrayWithObjects:[NSNumber numberWithInt:1], [NSNumber numberWithInt:2], nil];
    id sum = [value(@"lambda a, b: a + b") callWithArgs:args];
    EXPECT_EQ([sum intValue], 3);
    id keywords = [value(@"lambda **k: k['k'] + 1")
        callWithArgs:nil
         andKeywords:[NSDictionary dictionaryWithObject:[NSNumber numberWithInt:1] forKey:@"k"]];
    EXPECT_EQ([keywords intValue], 2);
    EXPECT_STREQ([[value(@"'abc'") invokeMethod:@"upper" withArgs:nil] UTF8String], "ABC");
    id failure = ZNGuard([&] { [value(@"'abc'") invokeMethod:@"nothing" withArgs:nil]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ([failure name], ZNPythonException);
    EXPECT_EQ(reasonOf(failure), "'str' object has no attribute 'nothing'");
    failure = ZNGuard([&] { [value(@"lambda: 1/0") callWithArgs:nil]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ([failure name], ZNPythonException);
    EXPECT_EQ(reasonOf(failure), "division by zero");
    EXPECT_FALSE(PyGILState_Check());
}

TEST_F(KelPyValue, KeysOfDictionariesInstancesAndSlots) {
    [interp_ evalString:@"class Keyed:\n"
                         "    def __init__(self):\n"
                         "        self.a = 1\n"
                         "class Slotted:\n"
                         "    __slots__ = ('s',)\n"];
    NSNumber *two = [NSNumber numberWithInt:2];
    ZNPyObject *keyed = value(@"Keyed()");
    EXPECT_EQ([[keyed objectForKey:@"a"] intValue], 1);
    EXPECT_EQ([keyed objectForKey:@"missing"], nil);
    [keyed setObject:two forKey:@"b"];
    EXPECT_STREQ([[[keyed _allKeys] componentsJoinedByString:@","] UTF8String], "a,b");
    // A key naming a method of the receiver's class sends it.
    EXPECT_STREQ([[keyed objectForKey:@"representation"] UTF8String],
                 [[keyed representation] UTF8String]);

    ZNPyObject *dict = value(@"{'k': 1}");
    [dict setObject:two forKey:@"j"];
    EXPECT_EQ([[dict objectForKey:@"j"] intValue], 2);
    EXPECT_STREQ([[dict representation] UTF8String], "{'k': 1, 'j': 2}");
    EXPECT_EQ([dict objectForKey:@"k"], [NSNumber numberWithInt:1]);

    // Without __dict__ the attribute itself; a refused one raises Python's error.
    ZNPyObject *slotted = value(@"Slotted()");
    [slotted setObject:two forKey:@"s"];
    EXPECT_EQ([[slotted objectForKey:@"s"] intValue], 2);
    id failure = ZNGuard([&] { [slotted setObject:two forKey:@"other"]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ([failure name], ZNPythonException);
    EXPECT_EQ(reasonOf(failure), "'Slotted' object has no attribute 'other'");
    failure = ZNGuard([&] { [slotted _allKeys]; });
    ASSERT_TRUE(failure);
    EXPECT_EQ([failure name], ZNPythonException);

    {
        KelPyGILGuard gil;
        PyObject *empty = PyDict_New();
        PyObject *key = PyUnicode_FromString("z");
        EXPECT_EQ(KelPy_PyGetKey(empty, key), nullptr);
        ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_NameError));
        ZNDStrHolder report;
        KelPyInterp_FormatPendingError(report.get());
        EXPECT_NE(std::string(report.c_str()).find("NameError: object {} has no attribute 'z'"),
                  std::string::npos)
            << report.c_str();
        Py_DECREF(key);
        Py_DECREF(empty);
    }
    EXPECT_FALSE(PyGILState_Check());
}

TEST_F(KelPyValue, ForwardingFromAThreadWhilePythonWaitsInObjectiveC) {
    KelPyThreadedInteractor *interactor = [[KelPyThreadedInteractor new] autorelease];
    interactor->target = value(@"Joiner()");
    id result = [interp_ evaluate:@"import sys\nline = sys.stdin.readline()"
                       interactor:interactor
                         debugger:nil
                            scope:nil
                       otherFlags:0];
    EXPECT_TRUE(result);
    EXPECT_EQ([interactor->answer intValue], 3);
    [interactor->answer release];
    EXPECT_STREQ([[value(@"line") representation] UTF8String], "'line'");
}

} // namespace
