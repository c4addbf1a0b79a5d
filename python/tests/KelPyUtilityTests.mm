// The bridge's utility functions, at the C level.
#include "KelPyTestSupport.h"
#include "objects/KelPyObjects.h"

#import <Foundation/Foundation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The strings of a tuple or list.
std::vector<std::string> strings(PyObject *sequence) {
    std::vector<std::string> out;
    PyObject *fast = PySequence_Fast(sequence, "not a sequence");
    for (Py_ssize_t i = 0; fast && i < PySequence_Fast_GET_SIZE(fast); i++)
        out.push_back(PyUnicode_AsUTF8(PySequence_Fast_GET_ITEM(fast, i)));
    Py_XDECREF(fast);
    return out;
}

class KelPyUtility : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(KelPyTest_Module()); }
};

TEST_F(KelPyUtility, SplitWordsFieldsAndWords) {
    struct Case {
        const char *text;
        char separator;
        std::vector<std::string> fields;
    } cases[] = {
        {"a::b", ':', {"a", "", "b"}},
        {"a:b:", ':', {"a", "b"}}, // a separator at the end makes no empty field
        {":a", ':', {"", "a"}},
        {"", ':', {}},
        {nullptr, ':', {}},
        {"  ", 0, {}},
        {"  one two\t three\n", 0, {"one", "two", "three"}},
        {"", 0, {}},
    };
    for (const Case &c : cases) {
        for (int asList = 0; asList <= 1; asList++) {
            PyObject *result = KelPy_SplitWords(c.text, asList, c.separator);
            ASSERT_TRUE(result);
            EXPECT_TRUE(asList ? PyList_CheckExact(result) : PyTuple_CheckExact(result))
                << (c.text ? c.text : "(null)");
            EXPECT_EQ(strings(result), c.fields) << (c.text ? c.text : "(null)");
            Py_DECREF(result);
        }
    }
}

TEST_F(KelPyUtility, PairsAndStringLists) {
    PyObject *dict = KelPy_PairsToDict(" a 1  b 2 c ");
    ASSERT_TRUE(dict && PyDict_CheckExact(dict));
    EXPECT_EQ(PyDict_Size(dict), 2);
    EXPECT_EQ(KelPyTest_Str(PyDict_GetItemString(dict, "b")), "2");
    Py_DECREF(dict);
    PyObject *empty = KelPy_PairsToDict("   ");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(PyList_CheckExact(empty) && PyList_GET_SIZE(empty) == 0);
    Py_DECREF(empty);

    const char *words[] = {"x", "", "y z", nullptr};
    PyObject *list = KelPy_StringListToPython(words);
    ASSERT_TRUE(list);
    EXPECT_EQ(strings(list), (std::vector<std::string>{"x", "", "y z"}));
    Py_DECREF(list);
    EXPECT_FALSE(KelPy_StringListToPython(nullptr));
    ASSERT_TRUE(PyErr_ExceptionMatches(PyExc_ValueError));
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    EXPECT_EQ(KelPyTest_Str(value), "NULL list");
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
}

TEST_F(KelPyUtility, StringArgAndAppendStr) {
    PyObject *text = PyUnicode_FromString("h\xc3\xa9");
    EXPECT_STREQ(KelPy_StringArg(text), "h\xc3\xa9");
    ZNDStrHolder out;
    EXPECT_EQ(KelPy_AppendStr(&out, text, 1), 0);
    EXPECT_EQ(KelPy_AppendStr(&out, text, 0), 0);
    EXPECT_STREQ(out.c_str(), "h\xc3\xa9'h\xc3\xa9'");
    Py_DECREF(text);

    PyObject *number = PyLong_FromLong(3);
    EXPECT_FALSE(KelPy_StringArg(number));
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
    PyErr_Clear();
    Py_DECREF(number);
    // A lone surrogate has no UTF-8 form: a TypeError, never a crash.
    PyObject *lone = PyUnicode_DecodeUTF16("\x00\xd8", 2, "surrogatepass", nullptr);
    ASSERT_TRUE(lone);
    EXPECT_FALSE(KelPy_StringArg(lone));
    EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_TypeError));
    PyErr_Clear();
    ZNDStrHolder none;
    EXPECT_EQ(KelPy_AppendStr(&none, lone, 1), -1);
    EXPECT_FALSE(PyErr_Occurred());
    Py_DECREF(lone);
}

TEST_F(KelPyUtility, Identifiers) {
    struct Case {
        const char *text;
        int qualified;
        int expected;
    } cases[] = {
        {"", 0, 1},     {"_a1", 0, 1},  {"1a", 0, 0},      {"a b", 0, 0},
        {"a::b", 0, 0}, {"a::b", 1, 1}, {"a::b::c", 1, 0}, {"a-b", 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KelPy_IsIdentifier(c.text, c.qualified), c.expected)
            << c.text << " " << c.qualified;
    EXPECT_EQ(KelPy_VersionCode(), 50102);
}

TEST_F(KelPyUtility, WrapIndented) {
    struct Case {
        const char *text;
        const char *expected;
    } cases[] = {
        {nullptr, ""},
        {"\n", "\n"},
        {"x = 1\ny = 2", "if 1:\n\tx = 1\n\ty = 2\n"},
        {"x = 1\ny = 2\n", "if 1:\n\tx = 1\n\ty = 2\n"},
        {"", "if 1:\n\t\n"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder out;
        KelPy_WrapIndented(c.text, &out);
        EXPECT_STREQ(out.c_str(), c.expected) << (c.text ? c.text : "(null)");
    }
}

TEST_F(KelPyUtility, GlobalsAndModulePrefix) {
    // No Python code runs: the globals are those of __main__.
    PyObject *globals = KelPy_GetGlobals();
    ASSERT_TRUE(globals);
    EXPECT_EQ(globals, PyModule_GetDict(PyImport_AddModule("__main__")));
    Py_DECREF(globals);

    // Running code sees its own globals: bare once the names are imported.
    PyObject *names = KelPyTest_Run("before = repr(KelPy.nil)\n"
                                    "from KelPy import *\n"
                                    "after = repr(nil)\n"
                                    "cls = repr(class_get('NSObject'))\n");
    ASSERT_TRUE(names);
    EXPECT_EQ(KelPyTest_Str(KelPyTest_Get(names, "before")), "KelPy.nil");
    EXPECT_EQ(KelPyTest_Str(KelPyTest_Get(names, "after")), "nil");
    EXPECT_EQ(KelPyTest_Str(KelPyTest_Get(names, "cls")), "Class.NSObject");
    Py_DECREF(names);
    EXPECT_STREQ(KelPy_ModulePrefix("lookup"), "KelPy.");
}

TEST_F(KelPyUtility, ConstructorNames) {
    PyObject *names = KelPy_ConstructorNames([NSArray class]);
    ASSERT_TRUE(names && PyTuple_CheckExact(names));
    std::vector<std::string> words = strings(names);
    EXPECT_NE(std::find(words.begin(), words.end(), "+arrayWithObjects:count:"), words.end());
    for (const std::string &word : words)
        EXPECT_TRUE(word[0] == '+' || word[0] == '-') << word;
    Py_DECREF(names);
    PyObject *none = KelPy_ConstructorNames(Nil);
    ASSERT_TRUE(none);
    EXPECT_EQ(PyTuple_GET_SIZE(none), 0);
    Py_DECREF(none);
}

TEST_F(KelPyUtility, DebugDescriptions) {
    PyObject *text = PyUnicode_FromString("t");
    std::string plain = KelPy_DebugDescription(text);
    EXPECT_EQ(plain.rfind("'t'[", 0), 0u) << plain;
    Py_DECREF(text);

    NSObject *object = [[NSObject new] autorelease];
    PyObject *wrapper = KelPy_WrapperForId(object, nullptr);
    ASSERT_TRUE(wrapper);
    std::string described = KelPy_DebugDescription(wrapper);
    // repr[refcount]=identifier[retain count]: the wrapper holds one retain.
    EXPECT_NE(described.find("]=<NSObject:0x"), std::string::npos) << described;
    EXPECT_EQ(described.substr(described.size() - 3), "[2]") << described;
    std::string ofId = KelPy_DebugDescriptionOfId(object);
    EXPECT_EQ(ofId.rfind("<NSObject:0x", 0), 0u) << ofId;
    EXPECT_NE(ofId.find("[2]=<NSObject: 0x"), std::string::npos) << ofId;
    Py_DECREF(wrapper);
    std::string without = KelPy_DebugDescriptionOfId(object);
    EXPECT_EQ(without.find('='), std::string::npos) << without;
}

} // namespace
