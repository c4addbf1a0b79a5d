// The KelPy converter table through the core's value conversion, per type
// letter at the 64-bit edges, and the class converters at each level.
#include <gtest/gtest.h>

#include "convert/KelPyConvertPrivate.h"
#include "interp/KelPyPrivate.h"
#include "KelPyTestSupport.h"
#include "KelPyVarFixtures.h"
#include "objects/KelPyObjects.h"

#include <KelCore/Bridge/ZNCValue.h>
#include <KelCore/ZNId.h>
#include <KelCore/ZNNil.h>
#include <KelCore/ZNOptions.h>
#include <KelCore/ZNType.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

struct Decref {
    void operator()(PyObject *o) const { Py_XDECREF(o); }
};
using Ref = std::unique_ptr<PyObject, Decref>;

const char kPrelude[] = "class IndexAndInt:\n"
                        "    def __index__(self): return 5\n"
                        "    def __int__(self): return 6\n"
                        "class IntOnly:\n"
                        "    def __int__(self): return 9\n"
                        "class Raises:\n"
                        "    def __index__(self): raise RuntimeError('no')\n";

class Conversions : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(KelPyTest_Module());
        pool_ = [NSAutoreleasePool new];
        globals_.reset(PyDict_New());
        PyDict_SetItemString(globals_.get(), "__builtins__", PyEval_GetBuiltins());
        Ref done(PyRun_String(kPrelude, Py_file_input, globals_.get(), globals_.get()));
        ASSERT_TRUE(done) << pythonError();
        saved_ = {KelPyOpt_Id2Py, KelPyOpt_Py2Id, KelPyOpt_RawReturn, KelPyOpt_AutoConvert,
                  ZNOpt_MaxRecursion};
        memset(buffer_, 0xAA, sizeof buffer_);
    }
    void TearDown() override {
        KelPyOpt_Id2Py = saved_.id2py;
        KelPyOpt_Py2Id = saved_.py2id;
        KelPyOpt_RawReturn = saved_.raw;
        KelPyOpt_AutoConvert = saved_.autoConvert;
        ZNOpt_MaxRecursion = saved_.maxRecursion;
        globals_.reset();
        PyErr_Clear();
        [pool_ release];
    }

    static std::string pythonError() {
        if (!PyErr_Occurred())
            return "no Python error";
        PyObject *type, *value, *traceback;
        PyErr_Fetch(&type, &value, &traceback);
        Ref text(value ? PyObject_Str(value) : nullptr);
        std::string result = text ? PyUnicode_AsUTF8(text.get()) : "?";
        Py_XDECREF(type);
        Py_XDECREF(value);
        Py_XDECREF(traceback);
        return result;
    }

    Ref eval(const char *text) {
        Ref value(PyRun_String(text, Py_eval_input, globals_.get(), globals_.get()));
        EXPECT_TRUE(value) << text << ": " << pythonError();
        return value;
    }

    // Python's equality and the same type (True is not 1 here).
    void expectPython(PyObject *value, const char *expected) {
        Ref want = eval(expected);
        ASSERT_TRUE(value && want);
        EXPECT_EQ(Py_TYPE(value), Py_TYPE(want.get()))
            << Py_TYPE(value)->tp_name << " for " << expected;
        EXPECT_EQ(PyObject_RichCompareBool(value, want.get(), Py_EQ), 1)
            << reprOf(value) << " is not " << expected;
    }

    static std::string reprOf(PyObject *value) {
        Ref text(PyObject_Repr(value));
        return text ? PyUnicode_AsUTF8(text.get()) : "?";
    }

    // Fetches the datum of `type` in the buffer.
    Ref fetch(const char *type, unsigned long flags = 0) {
        ZNDStrHolder err;
        PyObject *out = nullptr;
        int rc = ZNCValue_Fetch(err.get(), KelPy_Lang, &out, buffer_, type, flags);
        EXPECT_EQ(rc, 0) << type << ": " << err.c_str();
        return Ref(out);
    }

    // Stores the value of the Python expression; the message, or "" on success.
    std::string store(const char *type, const char *expression, unsigned long flags = 0) {
        Ref value = eval(expression);
        ZNDStrHolder err;
        int rc = ZNCValue_Store(err.get(), KelPy_Lang, value.get(), buffer_, type, flags);
        EXPECT_EQ(rc != 0, err.length() != 0) << type << " " << expression;
        return err.c_str();
    }

    Ref globals_;
    alignas(16) unsigned char buffer_[64];

  private:
    NSAutoreleasePool *pool_ = nil;
    struct {
        int id2py, py2id;
        unsigned char raw, autoConvert;
        int maxRecursion;
    } saved_;
};

/* ---- Integers and bool, each letter at its edges ---- */

struct FetchCase {
    const char *type;
    uint64_t bits;
    const char *expected;
};

const FetchCase kIntegerFetches[] = {
    {"c", 0x80, "-128"},
    {"c", 0x7f, "127"},
    {"C", 0xff, "255"},
    {"B", 1, "True"},
    {"B", 0, "False"},
    {"s", 0x8000, "-32768"},
    {"S", 0xffff, "65535"},
    {"i", 0x80000000u, "-2**31"},
    {"I", 0xffffffffu, "2**32 - 1"},
    {"l", 0x8000000000000000ull, "-2**63"},
    {"q", 0x7fffffffffffffffull, "2**63 - 1"},
    {"L", 0xffffffffffffffffull, "2**64 - 1"},
    {"Q", 0x100000000ull, "2**32"},
    {"Q", 0xffffffffffffffffull, "2**64 - 1"},
};

TEST_F(Conversions, IntegerFetchTakesTheLettersRealWidth) {
    for (const FetchCase &c : kIntegerFetches) {
        SCOPED_TRACE(std::string(c.type) + " " + c.expected);
        memset(buffer_, 0xAA, sizeof buffer_);
        memcpy(buffer_, &c.bits, (size_t)ZNType_Size(c.type));
        Ref value = fetch(c.type);
        expectPython(value.get(), c.expected);
        // A promoted slot reads the same low bytes.
        Ref promoted = fetch(c.type, ZNCONV_PROMOTED);
        expectPython(promoted.get(), c.expected);
    }
}

struct StoreCase {
    const char *type;
    const char *value;
    uint64_t bits;       // the letter's width of it, when stored
    const char *error;   // or the message
    unsigned long flags; // ZNCONV_PROMOTED: the whole 8-byte slot is compared
};

const char kNotInteger[] = "Python object is not an integer";
const char kNotChar[] = "Python object is not a string or integer";

const StoreCase kIntegerStores[] = {
    {"c", "'A'", 65, nullptr, 0},
    {"c", "b'\\xfe'", 0xfe, nullptr, 0},
    {"c", "-1", 0xff, nullptr, 0},
    {"C", "300", 44, nullptr, 0},
    {"c", "[]", 0, kNotChar, 0},
    {"s", "-2", 0xfffe, nullptr, 0},
    {"S", "65535", 0xffff, nullptr, 0},
    {"i", "3.7", 3, nullptr, 0},
    {"i", "IndexAndInt()", 5, nullptr, 0},
    {"i", "IntOnly()", 9, nullptr, 0},
    {"i", "'12'", 0, kNotInteger, 0},
    {"i", "Raises()", 0, kNotInteger, 0},
    {"i", "None", 0, kNotInteger, 0},
    {"I", "2**32 - 1", 0xffffffffu, nullptr, 0},
    {"l", "-2**63", 0x8000000000000000ull, nullptr, 0},
    {"q", "2**63 - 1", 0x7fffffffffffffffull, nullptr, 0},
    {"q", "-2**63 - 1", 0, kNotInteger, 0},
    {"L", "2**32", 0x100000000ull, nullptr, 0},
    {"Q", "2**64 - 1", 0xffffffffffffffffull, nullptr, 0},
    {"Q", "2**64", 0, kNotInteger, 0},
    {"Q", "10**100", 0, kNotInteger, 0},
    {"B", "5", 1, nullptr, 0},
    {"B", "False", 0, nullptr, 0},
    // Either side of one digit (30 bits), which is read in place.
    {"q", "0", 0, nullptr, 0},
    {"q", "2**30 - 1", 0x3fffffffull, nullptr, 0},
    {"q", "-(2**30 - 1)", 0xffffffffc0000001ull, nullptr, 0},
    {"q", "2**30", 0x40000000ull, nullptr, 0},
    {"q", "-2**30", 0xffffffffc0000000ull, nullptr, 0},
    {"l", "-7", 0xfffffffffffffff9ull, nullptr, 0},
    // Register-sized slots: the letter's value extended to 64 bits.
    {"c", "-1", 0xffffffffffffffffull, nullptr, ZNCONV_PROMOTED},
    {"C", "-1", 0xff, nullptr, ZNCONV_PROMOTED},
    {"S", "-1", 0xffff, nullptr, ZNCONV_PROMOTED},
    {"i", "-1", 0xffffffffffffffffull, nullptr, ZNCONV_PROMOTED},
    {"I", "2**32 - 1", 0xffffffffull, nullptr, ZNCONV_PROMOTED},
};

TEST_F(Conversions, IntegerStoreTakesTheLettersRealWidth) {
    for (const StoreCase &c : kIntegerStores) {
        SCOPED_TRACE(std::string(c.type) + " " + c.value);
        memset(buffer_, 0xAA, sizeof buffer_);
        std::string message = store(c.type, c.value, c.flags);
        if (c.error) {
            EXPECT_EQ(message, c.error);
            EXPECT_EQ(buffer_[0], 0xAA) << "a failed store wrote";
            continue;
        }
        EXPECT_EQ(message, "");
        size_t width = (c.flags & ZNCONV_PROMOTED) ? 8 : (size_t)ZNType_Size(c.type);
        uint64_t stored = 0;
        memcpy(&stored, buffer_, width);
        EXPECT_EQ(stored, c.bits);
        EXPECT_EQ(buffer_[width], 0xAA) << "wrote past the datum";
        EXPECT_FALSE(PyErr_Occurred());
    }
}

/* ---- Reals ---- */

TEST_F(Conversions, RealsBothWays) {
    float f = 1.5f;
    memcpy(buffer_, &f, sizeof f);
    expectPython(fetch("f").get(), "1.5");
    double d = 1e308;
    memcpy(buffer_, &d, sizeof d);
    expectPython(fetch("d").get(), "1e308");
    long double ld = 2.5L;
    memcpy(buffer_, &ld, sizeof ld);
    expectPython(fetch("D").get(), "2.5");

    EXPECT_EQ(store("d", "1"), "");
    memcpy(&d, buffer_, sizeof d);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(store("f", "0.25"), "");
    memcpy(&f, buffer_, sizeof f);
    EXPECT_EQ(f, 0.25f);
    EXPECT_EQ(store("d", "'1.0'"), "Python object is not a number");
    EXPECT_EQ(store("d", "2**1100"), "Python object is not a number");
    EXPECT_FALSE(PyErr_Occurred());
}

/* ---- C strings, char arrays, selectors ---- */

TEST_F(Conversions, CStringsAreUtf8WithEscapedBytes) {
    const char *text = "h\xc3\xa9";
    memcpy(buffer_, &text, sizeof text);
    expectPython(fetch("*").get(), "'h\\u00e9'");
    text = "\xff";
    memcpy(buffer_, &text, sizeof text);
    expectPython(fetch("*").get(), "'\\udcff'");
    text = nullptr;
    memcpy(buffer_, &text, sizeof text);
    expectPython(fetch("*").get(), "None");

    struct Row {
        const char *value;
        const char *bytes;
    } rows[] = {{"'h\\u00e9'", "h\xc3\xa9"}, {"'\\udcff'", "\xff"}, {"b'raw'", "raw"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value);
        ASSERT_EQ(store("*", row.value, ZNCONV_AUTORELEASE), "");
        memcpy(&text, buffer_, sizeof text);
        EXPECT_STREQ(text, row.bytes);
    }
    EXPECT_EQ(store("*", "'\\ud800'"), "Python object is not a string");
    EXPECT_EQ(store("*", "5"), "Python object is not a string");
    EXPECT_EQ(store("*", "None"), "");
    memcpy(&text, buffer_, sizeof text);
    EXPECT_EQ(text, nullptr);

    // Atoms: one lasting copy per text.
    ASSERT_EQ(store("%", "'an atom'"), "");
    const char *atom = nullptr;
    memcpy(&atom, buffer_, sizeof atom);
    ASSERT_EQ(store("%", "'an ' + 'atom'"), "");
    memcpy(&text, buffer_, sizeof text);
    EXPECT_STREQ(text, "an atom");
    EXPECT_EQ(text, atom);

    // An owned datum gets its own copy, and frees the one it held.
    char *old = strdup("old");
    memcpy(buffer_, &old, sizeof old);
    EXPECT_EQ(store("*", "'new'", ZNCONV_OWNED), "");
    char *now = nullptr;
    memcpy(&now, buffer_, sizeof now);
    EXPECT_STREQ(now, "new");
    free(now);
}

TEST_F(Conversions, CharArraysAreBytesOfTheDeclaredLength) {
    memcpy(buffer_, "ab\0d", 4);
    expectPython(fetch("[4c]").get(), "b'ab\\x00d'");

    EXPECT_EQ(store("[4c]", "'abcdef'"), "");
    EXPECT_EQ(memcmp(buffer_, "abcd", 4), 0);
    EXPECT_EQ(buffer_[4], 0xAA) << "no NUL after a full array";
    memset(buffer_, 0xAA, sizeof buffer_);
    EXPECT_EQ(store("[4C]", "b'ab'"), "");
    EXPECT_EQ(memcmp(buffer_, "ab\0", 3), 0);
    EXPECT_EQ(buffer_[3], 0xAA);
    EXPECT_EQ(store("[4c]", "[1, 2, 3, 4]"), ""); // element by element
    EXPECT_EQ(memcmp(buffer_, "\1\2\3\4", 4), 0);
    EXPECT_EQ(store("[4c]", "'\\ud800'"), "cannot get string contents");
    EXPECT_EQ(store("[4c]", "None"), "");
    EXPECT_EQ(memcmp(buffer_, "\1\2\3\4", 4), 0) << "None leaves the array";
}

TEST_F(Conversions, SelectorsByName) {
    SEL sel = sel_registerName("doIt:with:");
    memcpy(buffer_, &sel, sizeof sel);
    expectPython(fetch(":").get(), "'doIt:with:'");
    sel = nullptr;
    memcpy(buffer_, &sel, sizeof sel);
    expectPython(fetch(":").get(), "None");

    EXPECT_EQ(store(":", "'-doIt:with:'"), "");
    memcpy(&sel, buffer_, sizeof sel);
    EXPECT_STREQ(sel_getName(sel), "doIt:with:");
    EXPECT_EQ(store(":", "'+brandNewSelectorForTest'"), "");
    memcpy(&sel, buffer_, sizeof sel);
    EXPECT_STREQ(sel_getName(sel), "brandNewSelectorForTest");
    EXPECT_EQ(store(":", "5"), "cannot convert Python object to selector");
}

/* ---- Compounds and pointers ---- */

TEST_F(Conversions, StructuresAndArraysAreTuples) {
    struct {
        char c;
        int i;
    } pair = {-1, 7};
    memcpy(buffer_, &pair, sizeof pair);
    expectPython(fetch("{?=ci}").get(), "(-1, 7)");
    EXPECT_EQ(store("[3q]", "[1, 2**63 - 1, -2]"), "");
    expectPython(fetch("[3q]").get(), "(1, 2**63 - 1, -2)");
    EXPECT_NE(store("[2i]", "(1, 2**64)"), "");
}

TEST_F(Conversions, PointersToTextGoAsCopiesExceptByteArrays) {
    Ref text = eval("'hi'");
    ZNDStrHolder err;
    ASSERT_EQ(ZNCValue_Store(err.get(), KelPy_Lang, text.get(), buffer_, "^c", ZNCONV_AUTORELEASE),
              0)
        << err.c_str();
    char *pointer = nullptr;
    memcpy(&pointer, buffer_, sizeof pointer);
    EXPECT_STREQ(pointer, "hi");
    EXPECT_NE(pointer, PyUnicode_AsUTF8(text.get())) << "C may write through it";

    Ref bytes = eval("bytearray(b'xy')");
    ASSERT_EQ(ZNCValue_Store(err.get(), KelPy_Lang, bytes.get(), buffer_, "^v", 0), 0);
    memcpy(&pointer, buffer_, sizeof pointer);
    EXPECT_EQ(pointer, PyByteArray_AS_STRING(bytes.get()));

    // Other values: the core allocates the pointee and converts into it.
    EXPECT_EQ(store("^i", "-5"), "");
    int *number = nullptr;
    memcpy(&number, buffer_, sizeof number);
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(*number, -5);
    EXPECT_EQ(store("^c", "None"), "");
    memcpy(&pointer, buffer_, sizeof pointer);
    EXPECT_EQ(pointer, nullptr);
}

TEST_F(Conversions, PythonObjectPointersCountReferences) {
    const char *type = ZNLang_CTypeEncoding(KelPy_Lang, "PyObjectPtr");
    ASSERT_NE(type, nullptr);
    // The compiler's encoding of the pointer names the type too.
    EXPECT_STREQ(ZNLang_CTypeName(KelPy_Lang, @encode(PyObject *)), "PyObjectPtr");
    Ref value = eval("['a list']");
    Py_ssize_t before = Py_REFCNT(value.get());
    PyObject *slot = nullptr;
    ZNDStrHolder err;
    ASSERT_EQ(ZNCValue_Store(err.get(), KelPy_Lang, value.get(), &slot, type, ZNCONV_OWNED), 0);
    EXPECT_EQ(slot, value.get());
    EXPECT_EQ(Py_REFCNT(value.get()), before + 1);
    PyObject *out = nullptr;
    ASSERT_EQ(ZNCValue_Fetch(err.get(), KelPy_Lang, &out, &slot, type, 0), 0);
    EXPECT_EQ(out, value.get());
    Py_XDECREF(out);
    ASSERT_EQ(ZNCValue_Store(err.get(), KelPy_Lang, Py_None, &slot, type, ZNCONV_OWNED), 0);
    EXPECT_EQ(Py_REFCNT(value.get()), before);
}

TEST_F(Conversions, ClassesVoidAndUnconvertibleTypes) {
    Class cls = [NSObject class];
    memcpy(buffer_, &cls, sizeof cls);
    Ref wrapper = fetch("#");
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(Py_TYPE(wrapper.get()), &KelPyClassObject_Type);
    memset(buffer_, 0, sizeof buffer_);
    ZNDStrHolder err;
    ASSERT_EQ(ZNCValue_Store(err.get(), KelPy_Lang, wrapper.get(), buffer_, "#", 0), 0);
    EXPECT_EQ(memcmp(buffer_, &cls, sizeof cls), 0);
    NSObject *instance = [[NSObject new] autorelease];
    Ref object(KelPy_WrapperForId(instance, err.get()));
    ZNDStrHolder refused;
    EXPECT_EQ(ZNCValue_Store(refused.get(), KelPy_Lang, object.get(), buffer_, "#", 0), 1);
    EXPECT_STREQ(refused.c_str(), "expected class, but got instance");

    expectPython(fetch("v").get(), "None");
    EXPECT_EQ(store("v", "5"), "");
    EXPECT_EQ(store("jd", "1"), "cannot convert to type \"jd\"");
    ZNDStrHolder ignored;
    Ref one = eval("1");
    EXPECT_EQ(ZNCValue_Store(ignored.get(), KelPy_Lang, one.get(), buffer_, "jd",
                             ZNCONV_IGNORE_UNCONVERTIBLE),
              0);
}

/* ---- Objects: text, numbers, bool and bytes ---- */

TEST_F(Conversions, StringsKeepNulsAndPairs) {
    const unichar characters[] = {'a', 0, 0xd83d, 0xde00};
    NSString *string = [NSString stringWithCharacters:characters length:4];
    memcpy(buffer_, &string, sizeof string);
    expectPython(fetch("@").get(), "'a\\x00\\U0001F600'");

    EXPECT_EQ(store("@", "'a\\x00\\U0001F600'"), "");
    NSString *back = nil;
    memcpy(&back, buffer_, sizeof back);
    ASSERT_TRUE(ZNId_IsKindOf(back, ZNNSStringClass));
    EXPECT_TRUE([back isEqualToString:string]);
    EXPECT_EQ(store("@", "'\\ud800'"), "Python object is not a string\n  (while converting to id)");
    EXPECT_EQ(store("@", "'\\udc00x'"),
              "Python object is not a string\n  (while converting to id)");
}

TEST_F(Conversions, NumbersComeBackExact) {
    struct Row {
        NSNumber *number;
        const char *expected;
    } rows[] = {
        {[NSNumber numberWithUnsignedLongLong:UINT64_MAX], "2**64 - 1"},
        {[NSNumber numberWithLongLong:INT64_MIN], "-2**63"},
        {[NSNumber numberWithDouble:2.0], "2"},
        {[NSNumber numberWithDouble:2.5], "2.5"},
        {[NSNumber numberWithDouble:1e300], "1e300"},
        {[NSNumber numberWithBool:YES], "True"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        memcpy(buffer_, &row.number, sizeof row.number);
        expectPython(fetch("@").get(), row.expected);
    }
    struct Back {
        const char *value;
        const char *objCType;
    } backs[] = {{"2**64 - 1", "Q"}, {"-2**63", "q"}, {"2.5", "d"}};
    for (const Back &b : backs) {
        SCOPED_TRACE(b.value);
        ASSERT_EQ(store("@", b.value), "");
        NSNumber *n = nil;
        memcpy(&n, buffer_, sizeof n);
        ASSERT_TRUE(ZNId_IsKindOf(n, ZNNSNumberClass));
        EXPECT_STREQ([n objCType], b.objCType);
        expectPython(fetch("@").get(), b.value);
    }
    EXPECT_EQ(store("@", "2**64"), "Python object is not an integer\n  (while converting to id)");
}

TEST_F(Conversions, BoolAndBytesObjects) {
    ASSERT_EQ(store("@", "True"), "");
    NSNumber *n = nil;
    memcpy(&n, buffer_, sizeof n);
    EXPECT_TRUE(ZNId_IsKindOf(n, ZNNSNumberClass));
    EXPECT_TRUE([n boolValue]);
    expectPython(fetch("@").get(), "True");

    ASSERT_EQ(store("@", "b'\\x00\\xff'"), "");
    NSData *data = nil;
    memcpy(&data, buffer_, sizeof data);
    ASSERT_TRUE([data isKindOfClass:[NSData class]]);
    EXPECT_EQ([data length], 2u);
    EXPECT_EQ(memcmp([data bytes], "\0\xff", 2), 0);
}

/* ---- Levels ---- */

// What a Python value is: a wrapper, or the name of its native type.
std::string kindOf(PyObject *value) {
    if (!value)
        return "error";
    if (KelPyObject_Check(value))
        return "wrapper";
    return Py_TYPE(value)->tp_name;
}

TEST_F(Conversions, ObjectsBecomeNativeValuesFromTheirLevel) {
    Ref native = eval("['held']");
    ZNDStrHolder err;
    id proxy = KelPy_IdOrProxyForObject(native.get(), err.get());
    ASSERT_NE(proxy, ZNID_FAILED) << err.c_str();
    id objects[] = {
        @"text",
        [NSMutableString stringWithString:@"mutable"],
        [NSNumber numberWithInt:3],
        [NSArray arrayWithObject:@"x"],
        [NSDictionary dictionaryWithObject:@"v" forKey:@"k"],
        proxy,
    };
    const char *expected[5][6] = {
        {"wrapper", "wrapper", "wrapper", "wrapper", "wrapper", "wrapper"},
        {"wrapper", "wrapper", "wrapper", "wrapper", "wrapper", "list"},
        {"str", "wrapper", "int", "wrapper", "wrapper", "list"},
        {"str", "str", "int", "wrapper", "wrapper", "list"},
        {"str", "str", "int", "list", "dict", "list"},
    };
    KelPyOpt_RawReturn = 0;
    for (int level = 0; level <= 4; level++) {
        KelPyOpt_Id2Py = level;
        for (int i = 0; i < 6; i++) {
            SCOPED_TRACE("level " + std::to_string(level) + " object " + std::to_string(i));
            Ref value(KelPy_ValueFromId(objects[i], err.get()));
            EXPECT_EQ(kindOf(value.get()), expected[level][i]) << err.c_str();
        }
    }
    KelPyOpt_Id2Py = 1;
    Ref same(KelPy_ValueFromId(proxy, err.get()));
    EXPECT_EQ(same.get(), native.get()) << "a proxy gives back its own object";
}

// What an id is, by the classes the level table names.
std::string kindOfId(id object) {
    if (object == ZNID_FAILED)
        return "error";
    if (!object)
        return "nil";
    const char *names[] = {"ZNPyObject", "NSString", "NSNumber",
                           "NSData",     "NSArray",  "NSDictionary"};
    for (const char *name : names)
        if (ZNId_IsKindOf(object, objc_lookUpClass(name)))
            return name;
    return class_getName(object_getClass(object));
}

TEST_F(Conversions, ValuesBecomeObjectsFromTheirLevel) {
    const char *values[] = {"'text'", "5", "2.5", "True", "b'b'", "[1]", "(1,)", "{1: 2}", "None"};
    const char *expected[5][9] = {
        {"error", "error", "error", "error", "error", "error", "error", "error", "nil"},
        {"ZNPyObject", "ZNPyObject", "ZNPyObject", "ZNPyObject", "ZNPyObject", "ZNPyObject",
         "ZNPyObject", "ZNPyObject", "nil"},
        {"NSString", "NSNumber", "NSNumber", "NSNumber", "NSData", "ZNPyObject", "ZNPyObject",
         "ZNPyObject", "nil"},
        {"NSString", "NSNumber", "NSNumber", "NSNumber", "NSData", "ZNPyObject", "ZNPyObject",
         "ZNPyObject", "nil"},
        {"NSString", "NSNumber", "NSNumber", "NSNumber", "NSData", "NSArray", "NSArray",
         "NSDictionary", "nil"},
    };
    for (int level = 0; level <= 4; level++) {
        KelPyOpt_Py2Id = level;
        for (int i = 0; i < 9; i++) {
            SCOPED_TRACE(std::string("level ") + std::to_string(level) + " " + values[i]);
            Ref value = eval(values[i]);
            ZNDStrHolder err;
            id object = KelPy_IdFromValue(value.get(), err.get());
            EXPECT_EQ(kindOfId(object), expected[level][i]) << err.c_str();
            if (object == ZNID_FAILED) {
                EXPECT_STREQ(err.c_str(), "not an KelPy object");
            }
        }
    }
    // A wrapper gives its id at every level, 0 included.
    KelPyOpt_Py2Id = 0;
    NSObject *object = [[NSObject new] autorelease];
    ZNDStrHolder err;
    Ref wrapper(KelPy_WrapperForId(object, err.get()));
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(KelPy_IdFromValue(wrapper.get(), err.get()), object);
    // Level 0 fails an object store with the store's own line.
    EXPECT_EQ(store("@", "[1]"), "not an KelPy object\n  (while converting to id)");
}

TEST_F(Conversions, RawReturnGivesAnExistingWrapper) {
    NSString *string = [NSMutableString stringWithString:@"shared"];
    ZNDStrHolder err;
    Ref wrapper(KelPy_WrapperForId(string, err.get()));
    ASSERT_TRUE(wrapper);
    KelPyOpt_RawReturn = 1;
    Ref value(KelPy_ValueFromId(string, err.get()));
    EXPECT_EQ(value.get(), wrapper.get());
    KelPyOpt_RawReturn = 0;
    Ref text(KelPy_ValueFromId(string, err.get()));
    expectPython(text.get(), "'shared'");
    // The raw form never converts.
    Ref raw(KelPy_RawValueFromId(@"other", err.get()));
    EXPECT_TRUE(KelPyObject_Check(raw.get()));
}

/* ---- Deep forms ---- */

TEST_F(Conversions, DeepFormsFollowTheirDepth) {
    NSArray *inner = [NSArray arrayWithObjects:@"a", [NSNumber numberWithInt:1], ZNNilObject, nil];
    NSArray *outer = [NSArray
        arrayWithObjects:inner, [NSDictionary dictionaryWithObject:inner forKey:@"k"], nil];
    ZNDStrHolder err;
    Ref deep(KelPy_DeepValueFromId(outer, err.get()));
    ASSERT_TRUE(deep) << err.c_str();
    expectPython(deep.get(), "[['a', 1, None], {'k': ['a', 1, None]}]");
    Ref shallow(KelPy_ShallowValueFromId(outer, err.get()));
    ASSERT_TRUE(shallow) << err.c_str();
    ASSERT_TRUE(PyTuple_Check(shallow.get()));
    EXPECT_TRUE(KelPyObject_Check(PyTuple_GET_ITEM(shallow.get(), 0)));

    ZNOpt_MaxRecursion = 2;
    Ref tooDeep(KelPy_DeepValueFromId(outer, err.get()));
    EXPECT_FALSE(tooDeep);
    EXPECT_STREQ(err.c_str(), "recursive object structure");

    ZNDStrHolder back;
    ZNOpt_MaxRecursion = 100;
    Ref nested = eval("[('x', 2**64 - 1), {'k': None}, None, True]");
    id array = KelPy_DeepIdFromValue(nested.get(), back.get());
    ASSERT_NE(array, ZNID_FAILED) << back.c_str();
    Ref again(KelPy_DeepValueFromId(array, err.get()));
    expectPython(again.get(), "[['x', 2**64 - 1], {'k': None}, None, True]");

    Ref loop = eval("[[]]");
    PyList_Append(PyList_GET_ITEM(loop.get(), 0), loop.get());
    ZNDStrHolder recursive;
    EXPECT_EQ(KelPy_DeepIdFromValue(loop.get(), recursive.get()), ZNID_FAILED);
    EXPECT_STREQ(recursive.c_str(), "recursive Python object");
    PyList_SetSlice(PyList_GET_ITEM(loop.get(), 0), 0, 1, nullptr); // break the cycle
}

/* ---- Bound classes ---- */

TEST_F(Conversions, BoundClassesGiveTheirOwnInstancesBothWays) {
    Ref done(PyRun_String("class Bound:\n"
                          "    def __init__(self): self.made = True\n"
                          "class Refusing:\n"
                          "    def __init__(self): raise ValueError('refused')\n",
                          Py_file_input, globals_.get(), globals_.get()));
    ASSERT_TRUE(done) << pythonError();
    PyObject *bound = PyDict_GetItemString(globals_.get(), "Bound");
    KelPy_RegisterBoundClass([KPFxBound class], bound);
    ZNDStrHolder err;
    Ref cls(KelPy_ValueFromId([KPFxBound class], err.get()));
    EXPECT_EQ(cls.get(), bound);
    EXPECT_EQ(KelPy_IdFromValue(bound, err.get()), (id)[KPFxBound class]);

    KPFxBound *object = [[KPFxBound new] autorelease];
    Ref instance(KelPy_ValueFromId(object, err.get()));
    ASSERT_TRUE(instance) << err.c_str();
    EXPECT_EQ(PyObject_IsInstance(instance.get(), bound), 1);
    EXPECT_TRUE(PyObject_HasAttrString(instance.get(), "made")) << "__init__ ran";
    Ref again(KelPy_ValueFromId(object, err.get()));
    EXPECT_EQ(again.get(), instance.get());
    EXPECT_EQ(KelPy_IdFromValue(instance.get(), err.get()), object);

    // A Python-made instance gets an object of the class, bound to it.
    Ref made = eval("Bound()");
    id madeObject = KelPy_IdFromValue(made.get(), err.get());
    ASSERT_TRUE(ZNId_IsKindOf(madeObject, [KPFxBound class])) << err.c_str();
    Ref back(KelPy_ValueFromId(madeObject, err.get()));
    EXPECT_EQ(back.get(), made.get());

    // An instance that cannot be made fails with the Python error's text.
    KelPy_RegisterBoundClass([KPFxHolder class], PyDict_GetItemString(globals_.get(), "Refusing"));
    ZNDStrHolder refused;
    Ref none(KelPy_ValueFromId([[KPFxHolder new] autorelease], refused.get()));
    EXPECT_FALSE(none);
    EXPECT_NE(std::string(refused.c_str()).find("  --- ValueError('refused')"), std::string::npos)
        << refused.c_str();
    EXPECT_FALSE(PyErr_Occurred());
}

} // namespace
