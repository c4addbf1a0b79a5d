// Python errors and Objective-C exceptions turned into each other, and the
// report of a Python error as text.
#include "KelPyTestSupport.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

static id sRaised;

@interface KelPyErrFixture : NSObject
@end

@implementation KelPyErrFixture
- (void)raiseNamed:(NSString *)name {
    [sRaised release];
    sRaised = [[NSException exceptionWithName:name reason:@"on request" userInfo:nil] retain];
    [sRaised raise];
}
- (void)raiseException:(NSException *)exception {
    [exception raise];
}
@end

namespace {

class KelPyErrors : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(KelPyTest_Module());
        pool_ = [NSAutoreleasePool new];
        names_ = KelPyTest_Run("import sys\n"
                               "def f(): raise ValueError('boom')\n"
                               "def a(): b()\n"
                               "def b(): c()\n"
                               "def c(): d()\n"
                               "def d(): f()\n");
        ASSERT_TRUE(names_);
    }
    void TearDown() override {
        PyErr_Clear();
        Py_XDECREF(names_);
        [pool_ release];
    }
    // Runs statements in the fixture's namespace; true when they failed,
    // with the error left pending.
    bool fails(const char *code) {
        PyObject *result = PyRun_String(code, Py_file_input, names_, names_);
        Py_XDECREF(result);
        return result == nullptr && PyErr_Occurred();
    }
    std::string report(const char *code) {
        ZNDStrHolder out;
        EXPECT_TRUE(fails(code)) << code;
        KelPy_FormatError(out.get(), "<test>");
        EXPECT_FALSE(PyErr_Occurred());
        return out.c_str();
    }
    PyObject *names_ = nullptr;
    id pool_ = nil;
};

TEST_F(KelPyErrors, PythonErrorLeavesAsPythonExceptionAndComesBackWhole) {
    ASSERT_TRUE(fails("f()"));
    PyObject *type, *value, *trace;
    PyErr_Fetch(&type, &value, &trace);
    PyErr_NormalizeException(&type, &value, &trace);
    Py_INCREF(type);
    Py_INCREF(value);
    Py_INCREF(trace);
    PyErr_Restore(type, value, trace);

    id exception = KelPy_ExceptionFromError();
    EXPECT_FALSE(PyErr_Occurred());
    ASSERT_TRUE(exception);
    EXPECT_EQ([exception name], ZNPythonException);
    EXPECT_STREQ([[exception reason] UTF8String], "boom");
    NSDictionary *info = [exception userInfo];
    for (const char *key : {"exception", "value", "trace"})
        EXPECT_TRUE([info objectForKey:[NSString stringWithUTF8String:key]]) << key;

    KelPy_ErrorFromException(exception);
    PyObject *type2, *value2, *trace2;
    PyErr_Fetch(&type2, &value2, &trace2);
    EXPECT_EQ(type2, type);
    EXPECT_EQ(value2, value);
    EXPECT_EQ(trace2, trace);
    Py_XDECREF(type2);
    Py_XDECREF(value2);
    Py_XDECREF(trace2);

    // Raised again by a method that Python calls: the same Python error.
    PyDict_SetItemString(names_, "original", value);
    PyObject *wrapper = KelPy_WrapperForIdOrError(exception);
    ASSERT_TRUE(wrapper);
    PyDict_SetItemString(names_, "e", wrapper);
    Py_DECREF(wrapper);
    PyObject *ok = KelPyTest_Run("x = 1", nullptr); // keeps the module imported
    Py_XDECREF(ok);
    ASSERT_FALSE(
        fails("try:\n"
              "    KelPy.lookup('KelPyErrFixture').new().raiseException_(e)\n"
              "except ValueError as v:\n"
              "    same = v is original\n"
              "    frames = []\n"
              "    tb = v.__traceback__\n"
              "    while tb: frames.append(tb.tb_frame.f_code.co_name); tb = tb.tb_next\n"));
    EXPECT_EQ(KelPyTest_Get(names_, "same"), Py_True);
    EXPECT_NE(KelPyTest_Str(KelPyTest_Get(names_, "frames")).find("'f'"), std::string::npos);
    Py_DECREF(type);
    Py_DECREF(value);
    Py_DECREF(trace);
}

TEST_F(KelPyErrors, ObjectiveCExceptionLeavesPythonAsTheSameObject) {
    ASSERT_TRUE(fails("KelPy.lookup('KelPyErrFixture').new().raiseNamed_('Fixture')"));
    EXPECT_TRUE(PyErr_ExceptionMatches(KelPyException));
    id exception = KelPy_ExceptionFromError();
    EXPECT_EQ(exception, sRaised);
    EXPECT_FALSE(PyErr_Occurred());
}

TEST_F(KelPyErrors, ReportIsPythonsOwn) {
    std::string text = report("a()");
    EXPECT_EQ(text.rfind("Traceback (most recent call last):\n", 0), 0u) << text;
    EXPECT_NE(text.find(", in d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ValueError: boom\n"), std::string::npos) << text;
    PyObject *last = PySys_GetObject("last_type");
    EXPECT_EQ(last, PyExc_ValueError);

    text = report("try:\n    f()\nexcept ValueError as v:\n    raise KeyError('k') from v\n");
    EXPECT_NE(text.find("direct cause"), std::string::npos) << text;
    EXPECT_NE(text.find("KeyError: 'k'"), std::string::npos) << text;

    text = report("compile('x = = 1', '<text>', 'exec')");
    EXPECT_NE(text.find("    x = = 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("^\nSyntaxError: invalid syntax"), std::string::npos) << text;
}

TEST_F(KelPyErrors, TracebackLimitKeepsTheInnermostEntries) {
    struct Case {
        const char *limit;
        int files;
        bool header;
    } cases[] = {{"0", 0, false}, {"2", 2, true}, {"-3", 0, false}};
    for (const Case &c : cases) {
        PyObject *limit = PyLong_FromString(c.limit, nullptr, 10);
        PySys_SetObject("tracebacklimit", limit);
        Py_DECREF(limit);
        std::string text = report("a()");
        int files = 0;
        for (size_t at = text.find("  File "); at != std::string::npos;
             at = text.find("  File ", at + 1))
            files++;
        EXPECT_EQ(files, c.files) << c.limit << ":\n" << text;
        EXPECT_EQ(text.find("Traceback") != std::string::npos, c.header) << text;
        EXPECT_NE(text.find("ValueError: boom"), std::string::npos) << text;
        if (c.files == 2) {
            EXPECT_NE(text.find(", in f\n"), std::string::npos) << text;
            EXPECT_EQ(text.find(", in c\n"), std::string::npos) << text;
        }
    }
    PyObject *sys = PyImport_ImportModule("sys");
    PyObject_DelAttrString(sys, "tracebacklimit");
    Py_DECREF(sys);
}

TEST_F(KelPyErrors, SystemExitEndsTheProcessWithItsCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(report("raise SystemExit(3)"), ::testing::ExitedWithCode(3), "");
    EXPECT_EXIT(report("raise SystemExit('bye')"), ::testing::ExitedWithCode(1), "bye");
    EXPECT_EXIT(report("raise SystemExit"), ::testing::ExitedWithCode(0), "");
}

} // namespace
