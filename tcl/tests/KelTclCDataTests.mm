// C-level behaviour of the C datum values: the functions other parts of
// the bridge read words through, and who owns an ampersand word's copy.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#import <Foundation/Foundation.h>

#include <cstring>
#include <string>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelTcl/KelTcl.h>
#include <KelTcl/KelTclValues.h>

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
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
    Held(const Held &) = delete;
    Held &operator=(const Held &) = delete;
};

class TclCData : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(interp(), nullptr);
        ASSERT_EQ(Tcl_Eval(interp(), "::keltcl::defun labs [::keltcl::fun {long (*)(long)} labs]"),
                  TCL_OK)
            << Tcl_GetStringResult(interp());
    }
};

TEST_F(TclCData, NameOfWordStripsTheCNamespace) {
    struct Case {
        const char *word;
        int qualified;
        const char *name;
    } cases[] = {
        {"labs", 0, "labs"},       {"c::labs", 0, "labs"},   {"::c::labs", 0, "labs"},
        {"::c::a::b", 0, nullptr}, {"::c::a::b", 1, "a::b"}, {"c::", 0, nullptr},
        {"1abc", 0, nullptr},      {"", 0, nullptr},         {"x::c::labs", 0, nullptr},
    };
    for (const Case &c : cases) {
        Held word(Tcl_NewStringObj(c.word, -1));
        const char *name = KelTcl_CFunNameOfWord(word.value, c.qualified);
        if (c.name)
            EXPECT_STREQ(name, c.name) << c.word;
        else
            EXPECT_EQ(name, nullptr) << c.word;
    }
}

TEST_F(TclCData, NewCFunObjMakesNamedAndBoundValues) {
    Held named(KelTcl_NewCFunObj(nullptr, "labs"));
    ASSERT_NE(named.value, nullptr);
    EXPECT_STREQ(Tcl_GetString(named.value), "labs");
    EXPECT_EQ(KelTcl_NewCFunObj(nullptr, "no_such_registered_name"), nullptr);
    EXPECT_EQ(KelTcl_NewCFunObj("i", "labs"), nullptr);
    Held bound(KelTcl_NewCFunObj("<\"?\"l\"?\"l>", "labs"));
    ASSERT_NE(bound.value, nullptr);
    EXPECT_STREQ(Tcl_GetString(bound.value), "<\"?\"l\"?\"l>@labs");
    ZNCFunEntry *entry = KelTcl_GetCFunEntry(interp(), bound.value);
    ASSERT_NE(entry, nullptr) << Tcl_GetStringResult(interp());
    EXPECT_EQ(entry->address, (void *)&labs);
    EXPECT_EQ(entry->kind, ZNCFUN_FUNCTION);
}

TEST_F(TclCData, PointerReadingResolvesNamesAndRefusesConstants) {
    ASSERT_EQ(Tcl_Eval(interp(), "::keltcl::defconst cdataAnswer int 42"), TCL_OK);
    Held global(Tcl_NewStringObj("NSArgc", -1));
    const char *type = nullptr;
    void *address = nullptr;
    int kind = 0;
    ASSERT_EQ(KelTcl_GetPointerFromObj(nullptr, global.value, &type, &address, &kind), TCL_OK);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(kind, ZNCFUN_GLOBAL);
    Held constant(Tcl_NewStringObj("cdataAnswer", -1));
    EXPECT_EQ(KelTcl_GetPointerFromObj(interp(), constant.value, &type, &address, &kind),
              TCL_ERROR);
    EXPECT_STREQ(Tcl_GetStringResult(interp()), "expected pointer but got \"cdataAnswer\"");
    Held text(Tcl_NewStringObj("not a pointer", -1));
    EXPECT_EQ(KelTcl_GetPointerFromObj(nullptr, text.value, nullptr, nullptr, nullptr), TCL_ERROR);
}

// The copy of an ampersand word lives as long as any value made from it:
// a duplicate or an offset outlives the original.
TEST_F(TclCData, AmpersandCopyOutlivesTheOriginal) {
    Tcl_Obj *original = Tcl_NewStringObj("&hello", -1);
    Tcl_IncrRefCount(original);
    const char *type = nullptr;
    void *address = nullptr;
    ASSERT_EQ(KelTcl_GetPointerFromObj(nullptr, original, &type, &address, nullptr), TCL_OK);
    EXPECT_STREQ(type, "[6c]");
    EXPECT_STREQ(static_cast<const char *>(address), "hello");
    EXPECT_NE(address, (void *)(Tcl_GetString(original) + 1));
    Held copy(Tcl_DuplicateObj(original));
    Tcl_Obj *words[3] = {Tcl_NewStringObj("::keltcl::offset", -1), original, Tcl_NewIntObj(0)};
    for (Tcl_Obj *w : words)
        Tcl_IncrRefCount(w);
    ASSERT_EQ(Tcl_EvalObjv(interp(), 3, words, 0), TCL_OK) << Tcl_GetStringResult(interp());
    Held moved(Tcl_GetObjResult(interp()));
    Tcl_ResetResult(interp());
    for (Tcl_Obj *w : words)
        Tcl_DecrRefCount(w);
    Tcl_DecrRefCount(original);
    void *copied = nullptr, *offset = nullptr;
    ASSERT_EQ(KelTcl_GetPointerFromObj(nullptr, copy.value, nullptr, &copied, nullptr), TCL_OK);
    ASSERT_EQ(KelTcl_GetPointerFromObj(nullptr, moved.value, nullptr, &offset, nullptr), TCL_OK);
    EXPECT_STREQ(static_cast<const char *>(copied), "hello");
    EXPECT_STREQ(static_cast<const char *>(offset), "hello");
}

} // namespace
