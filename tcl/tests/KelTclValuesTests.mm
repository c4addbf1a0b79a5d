// C-level behaviour of object values, the converters and selector values.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>
#include <objc/runtime.h>

#include <cstring>
#include <string>

#include <KelCore/KelCore.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

#include "LogCapture.h"

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
}

std::string eval(const char *script, int *code = nullptr) {
    int rc = Tcl_Eval(interp(), script);
    if (code)
        *code = rc;
    return Tcl_GetStringResult(interp());
}

struct Held {
    Tcl_Obj *value;
    explicit Held(Tcl_Obj *v) : value(v) {
        if (v)
            Tcl_IncrRefCount(v);
    }
    ~Held() {
        if (value)
            Tcl_DecrRefCount(value);
    }
    const char *text() const { return Tcl_GetString(value); }
};

class TclValues : public testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(interp(), nullptr); }
};

TEST_F(TclValues, OneCanonicalValuePerObjectRetainedOnce) {
    NSObject *object = [[NSObject alloc] init];
    NSUInteger before = [object retainCount];
    {
        Held a(KelTclObject_New(object, nullptr));
        Held b(KelTcl_NewObjFromId(object, nullptr));
        ASSERT_TRUE(a.value && b.value);
        EXPECT_NE(a.value, b.value);
        EXPECT_EQ(KelTcl_Twin(a.value), KelTcl_Twin(b.value));
        EXPECT_EQ(KelTcl_Twin(a.value), KelTclObject_FindCanonical(object));
        EXPECT_EQ([object retainCount], before + 1);
        EXPECT_EQ(KelTcl_UnwrapId(b.value, nullptr), object);
    }
    // The last value gone: the canonical value released the object at the
    // next safe point.
    KelTcl_RunPendingReleases();
    EXPECT_EQ(KelTclObject_FindCanonical(object), nullptr);
    EXPECT_EQ([object retainCount], before);
    [object release];
}

TEST_F(TclValues, TypeChangeKeepsTheObjectOnTheSameValue) {
    NSObject *object = [[NSObject alloc] init];
    Held v(KelTclObject_New(object, nullptr));
    [object release]; // only the canonical value holds it now
    int n = 0;
    Tcl_ListObjLength(nullptr, v.value, &n); // frees the object's representation
    EXPECT_EQ(n, 1);
    EXPECT_EQ(KelTcl_UnwrapId(v.value, nullptr), object); // alive, re-attached
}

TEST_F(TclValues, GeneratedClassesShowAsTheirSuperclass) {
    Class generated = objc_allocateClassPair([NSObject class], "@KTGenerated@1", 0);
    ASSERT_TRUE(generated);
    objc_registerClassPair(generated);
    id instance = [[generated alloc] init]; // its reference count before it, as Foundation's
    Held value(KelTclObject_New(instance, nullptr));
    char expected[64];
    snprintf(expected, sizeof expected, "@NSObject@%lx", (unsigned long)(uintptr_t)instance);
    EXPECT_STREQ(value.text(), expected);
    Held cls(KelTclObject_New(generated, nullptr));
    EXPECT_STREQ(cls.text(), "NSObject");
    unsigned char expert = ZNOpt_Expert;
    ZNOpt_Expert = 1;
    Held shown(KelTclObject_New(generated, nullptr));
    EXPECT_STREQ(shown.text(), "@KTGenerated@1");
    // Descriptions show the per-object class to experts; an instance's word
    // names the class it was made from whatever the option.
    char described[80];
    snprintf(described, sizeof described, "<@KTGenerated@1:0x%lx>",
             (unsigned long)(uintptr_t)instance);
    EXPECT_STREQ([KelTclObject_Description(instance) UTF8String], described);
    Held remade(Tcl_DuplicateObj(value.value));
    Tcl_InvalidateStringRep(remade.value);
    EXPECT_STREQ(remade.text(), expected);
    ZNOpt_Expert = 0;
    snprintf(described, sizeof described, "<NSObject:0x%lx>", (unsigned long)(uintptr_t)instance);
    EXPECT_STREQ([KelTclObject_Description(instance) UTF8String], described);
    ZNOpt_Expert = expert;
}

TEST_F(TclValues, AutoConvertMakesStringsAndWarnsOnNames) {
    Held hello(Tcl_NewStringObj("hello", -1));
    id s = KelTcl_AutoConvertId(hello.value, nullptr);
    ASSERT_TRUE([s isKindOfClass:[NSString class]]);
    EXPECT_STREQ([s UTF8String], "hello");
    unsigned char warn = ZNOpt_Warn;
    ZNOpt_Warn = 1;
    LogCapture log;
    Held name(Tcl_NewStringObj("NSObject", -1));
    EXPECT_EQ(KelTcl_AutoConvertId(name.value, nullptr), (id)[NSObject class]);
    ZNOpt_Warn = warn;
    EXPECT_TRUE(log.contains("do you mean [NSObject] or [@ NSObject]?  (assuming [NSObject])"))
        << log.text();
}

TEST_F(TclValues, NilTest) {
    for (const char *word : {"nil", "NIL", "0x0", "0", "NULL", ""}) {
        Held v(Tcl_NewStringObj(word, -1));
        EXPECT_TRUE(KelTcl_IsNilValue(v.value)) << word;
    }
    for (const char *word : {"00", "null", "NSObject"}) {
        Held v(Tcl_NewStringObj(word, -1));
        EXPECT_FALSE(KelTcl_IsNilValue(v.value)) << word;
    }
    EXPECT_TRUE(KelTcl_IsNilValue(KelTcl_InitNullDatum()));
}

/* ---- Converters ---- */

struct AllScalars {
    char c;
    unsigned char C;
    short s;
    unsigned short S;
    int i;
    unsigned int I;
    long l;
    unsigned long L;
    long long q;
    unsigned long long Q;
    float f;
    double d;
    BOOL B;
};

std::string fetchText(void *address, const char *type, unsigned long flags = 0) {
    ZNDStrHolder err;
    Tcl_Obj *value = nullptr;
    if (ZNCValue_Fetch(err.get(), KelTcl_Lang, &value, address, type, flags))
        return "error: " + std::string(err.c_str());
    Held held(value);
    if (!value)
        return "(none)";
    int length = 0;
    const char *text = Tcl_GetStringFromObj(value, &length);
    return std::string(text, (size_t)length);
}

std::string store(const char *text, void *address, const char *type, unsigned long flags = 0) {
    ZNDStrHolder err;
    Held value(Tcl_NewStringObj(text, -1));
    if (ZNCValue_Store(err.get(), KelTcl_Lang, value.value, address, type, flags))
        return err.c_str();
    return "";
}

TEST_F(TclValues, ScalarsConvertAtTheirRealWidths) {
    const char *type = @encode(AllScalars);
    AllScalars a = {-128,      255,
                    -32768,    65535,
                    INT32_MIN, 2147483648u,
                    INT64_MIN, 18446744073709551615ul,
                    INT64_MAX, 9223372036854775808ull,
                    1.5f,      -2.25,
                    YES};
    EXPECT_EQ(fetchText(&a, type),
              "-128 255 -32768 65535 -2147483648 2147483648 -9223372036854775808 "
              "18446744073709551615 9223372036854775807 9223372036854775808 1.5 -2.25 1");
    AllScalars b;
    memset(&b, 0x55, sizeof b);
    ASSERT_EQ(store("-1 200 -2 60000 -3 4000000000 -4 18446744073709551615 -5 "
                    "18446744073709551614 0.5 3.25 true",
                    &b, type),
              "");
    EXPECT_EQ(b.c, -1);
    EXPECT_EQ(b.C, 200);
    EXPECT_EQ(b.s, -2);
    EXPECT_EQ(b.S, 60000);
    EXPECT_EQ(b.i, -3);
    EXPECT_EQ(b.I, 4000000000u);
    EXPECT_EQ(b.l, -4);
    EXPECT_EQ(b.L, 18446744073709551615ul);
    EXPECT_EQ(b.q, -5);
    EXPECT_EQ(b.Q, 18446744073709551614ull);
    EXPECT_EQ(b.f, 0.5f);
    EXPECT_EQ(b.d, 3.25);
    EXPECT_EQ(b.B, YES);
}

TEST_F(TclValues, IntegerEdgeCases) {
    int i = 0;
    EXPECT_EQ(store("true", &i, "i"), "expected integer but got \"true\"");
    // A register-sized slot holds the letter's value extended to 64 bits.
    struct {
        const char *text, *type;
        int64_t slot;
    } promoted[] = {
        {"-1", "l", -1}, {"-1", "c", -1}, {"65535", "S", 65535}, {"-1", "I", 0xffffffffLL}};
    for (auto &row : promoted) {
        int64_t slot = 0x5555;
        EXPECT_EQ(store(row.text, &slot, row.type, ZNCONV_PROMOTED), "") << row.type;
        EXPECT_EQ(slot, row.slot) << row.type;
        EXPECT_EQ(fetchText(&slot, row.type, ZNCONV_PROMOTED),
                  row.text[0] == '-' && row.type[0] == 'I' ? "4294967295" : row.text)
            << row.type;
    }
}

TEST_F(TclValues, CharArraysAndStrings) {
    char four[4] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(fetchText(four, "[4c]"), std::string("ab\0c", 4));
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(store("abcdef", buffer, "[4c]"), "");
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(store("hi", buffer, "[4c]"), "");
    EXPECT_EQ(std::string(buffer, 4), std::string("hi\0d", 4));

    char *text = (char *)"set";
    ZNDStrHolder err;
    ASSERT_EQ(ZNCValue_Store(err.get(), KelTcl_Lang, KelTcl_InitNullDatum(), &text, "*", 0), 0);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(fetchText(&text, "*"), "^v@0x0");
}

TEST_F(TclValues, ObjectsSelectorsAndInterpPointers) {
    id object = nil;
    EXPECT_EQ(store("NSObject", &object, "#"), "");
    EXPECT_EQ(object, (id)[NSObject class]);
    SEL sel = nullptr;
    EXPECT_EQ(store("setObject:forKey:", &sel, ":"), "");
    EXPECT_STREQ(sel_getName(sel), "setObject:forKey:");
    EXPECT_EQ(fetchText(&sel, ":"), "setObject:forKey:");
    EXPECT_EQ(store("NULL", &sel, ":"), "");
    EXPECT_EQ(sel, nullptr);
    EXPECT_EQ(store("no good", &sel, ":"), "expected selector but got \"no good\"");
    // A value given for a Tcl_Interp * must be an interpreter object.
    NSObject *plain = [[[NSObject alloc] init] autorelease];
    Held value(KelTclObject_New(plain, nullptr));
    Tcl_Interp *slot = nullptr;
    ZNDStrHolder err;
    EXPECT_EQ(ZNCValue_Store(err.get(), KelTcl_Lang, value.value, &slot, "^{?=*^?i}", 0), 1);
    EXPECT_NE(std::string(err.c_str()).find("not a Tcl interp"), std::string::npos) << err.c_str();
}

TEST_F(TclValues, PointersRoundTripAsData) {
    int target = 7;
    int *pointer = &target;
    char expected[64];
    snprintf(expected, sizeof expected, "^i@0x%lx", (unsigned long)(uintptr_t)&target);
    EXPECT_EQ(fetchText(&pointer, "^i"), expected);
    int *back = nullptr;
    EXPECT_EQ(store(expected, &back, "^i"), "");
    EXPECT_EQ(back, &target);
    EXPECT_EQ(store("NULL", &back, "^i"), "");
    EXPECT_EQ(back, nullptr);
    EXPECT_NE(store("12", &back, "^i").find("expected pointer"), std::string::npos);
}

TEST_F(TclValues, SelectorWords) {
    for (const char *word : {"", "0", "0x0", "NULL"}) {
        Held v(Tcl_NewStringObj(word, -1));
        SEL sel = (SEL)1;
        EXPECT_EQ(KelTcl_GetSelectorFromObj(nullptr, v.value, &sel), TCL_OK) << word;
        EXPECT_EQ(sel, nullptr) << word;
    }
    for (const char *word : {"a b", "a:b", "set:x"}) {
        Held v(Tcl_NewStringObj(word, -1));
        EXPECT_EQ(KelTcl_GetSelectorFromObj(nullptr, v.value, nullptr), TCL_ERROR) << word;
    }
    Held at(Tcl_NewStringObj("@", -1));
    SEL sel = nullptr;
    EXPECT_EQ(KelTcl_GetSelectorFromObj(nullptr, at.value, &sel), TCL_OK);
    EXPECT_STREQ(sel_getName(sel), "@");
}

TEST_F(TclValues, SendBadInputGivesTclErrors) {
    int code = 0;
    eval("[NSObject new] performSelector: NULL", &code);
    EXPECT_EQ(code, TCL_ERROR);
    std::string big(600, 'a');
    std::string script = "[NSObject new] " + big + ": 1 b: 2";
    std::string msg = eval(script.c_str(), &code);
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(msg.find("too long"), std::string::npos) << msg;
}

} // namespace
