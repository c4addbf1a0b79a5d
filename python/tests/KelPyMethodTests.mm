// Printed forms of method objects made for super and ex sends (Python code
// reaches those only through helpers of the module).
#include "KelPyTestSupport.h"
#include "send/KelPySend.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string printed(PyObject *value) {
    PyObject *text = PyObject_Repr(value);
    std::string result = text && PyUnicode_Check(text) ? PyUnicode_AsUTF8(text) : "<error>";
    Py_XDECREF(text);
    PyErr_Clear();
    return result;
}

TEST(KelPyMethodObjects, PrintedFormsWithAClassAndAnIndex) {
    ASSERT_TRUE(KelPyTest_Module());
    id pool = [NSAutoreleasePool new];
    id object = [[NSObject new] autorelease];
    PyObject *target = KelPy_WrapperForIdOrError(object);
    ASSERT_TRUE(target);
    std::string prefix = printed(target) + ".";
    Class cls = [NSObject class];
    struct Case {
        Class cls;
        int index;
        const char *before, *after; // uncached, then with the selector cached
    } cases[] = {
        {cls, 0, "NSObject::foo(...)", "msg_send_super(NSObject,'foo', ...)"},
        {cls, -2, "NSObject::2::foo(...)", "msg_send_ex(NSObject,2,'foo', ...)"},
        {object_getClass(cls), -1, "#NSObject::1::foo(...)", "msg_send_ex(#NSObject,1,'foo', ...)"},
        {Nil, 0, "foo(...)", "msg_send('foo', ...)"},
    };
    for (const Case &c : cases) {
        PyObject *method = KelPyMethod_New(target, c.cls, "foo", c.index);
        ASSERT_TRUE(method);
        EXPECT_EQ(printed(method), prefix + c.before);
        PyObject *two = PyLong_FromLong(2);
        ASSERT_EQ(PyObject_SetAttrString(method, "argc", two), 0);
        Py_DECREF(two);
        EXPECT_EQ(printed(method), prefix + c.after);
        EXPECT_EQ(KelPyMethod_Selector(method, 5), sel_registerName("foo")); // cached
        Py_DECREF(method);
    }
    // A call object of a C function: no target, no class.
    PyObject *function = KelPyMethod_New(nullptr, Nil, "strlen", 0);
    EXPECT_NE(printed(function).find("CFun.strlen(...)"), std::string::npos) << printed(function);
    EXPECT_EQ(KelPyMethod_Selector(function, 0), nullptr);
    Py_DECREF(function);
    Py_DECREF(target);
    [pool release];
}

} // namespace
