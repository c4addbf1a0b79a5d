// Type and selector values read at the C level: what a word stands for,
// and which words are refused.
#include <gtest/gtest.h>

#include "KelTclTestSupport.h"

#include <KelTcl/KelTclTypes.h>
#include <KelTcl/KelTclValues.h>

#include <objc/runtime.h>

#include <cstring>
#include <string>

namespace {

Tcl_Interp *interp() {
    static Tcl_Interp *shared = KelTclTest_NewInterp();
    return shared;
}

// A value of the text, held for the length of the scope.
struct Word {
    Tcl_Obj *obj;
    explicit Word(const char *text) : obj(Tcl_NewStringObj(text, -1)) { Tcl_IncrRefCount(obj); }
    explicit Word(Tcl_Obj *value) : obj(value) { Tcl_IncrRefCount(obj); }
    ~Word() { Tcl_DecrRefCount(obj); }
    Word(const Word &) = delete;
    Word &operator=(const Word &) = delete;
};

TEST(TclSelectorWords, NullWordsStandForNoSelector) {
    for (const char *text : {"", "0", "0x0", "NULL"}) {
        Word w(text);
        SEL sel = (SEL)1;
        ASSERT_EQ(TCL_OK, KelTcl_GetSelectorFromObj(interp(), w.obj, &sel)) << text;
        EXPECT_EQ(nullptr, sel) << text;
        const char *name = "x";
        ASSERT_EQ(TCL_OK, KelTcl_GetSelectorNameFromObj(interp(), w.obj, &name));
        EXPECT_EQ(nullptr, name) << text;
        EXPECT_STREQ(text, Tcl_GetString(w.obj)); // the word keeps its text
    }
}

TEST(TclSelectorWords, IllegalNamesAreRefusedLegalOnesRegistered) {
    for (const char *text : {"a b", "a:b", "with:and", ":x", "a:b:c", " x"}) {
        Word w(text);
        SEL sel = nullptr;
        EXPECT_EQ(TCL_ERROR, KelTcl_GetSelectorFromObj(interp(), w.obj, &sel)) << text;
        EXPECT_EQ("expected selector but got \"" + std::string(text) + "\"",
                  Tcl_GetStringResult(interp()));
        EXPECT_EQ(nullptr, KelTcl_NewSelectorObj(text)) << text;
    }
    for (const char *text : {"@", "count", "a:", "a:b:c:", "a::"}) {
        Word w(text);
        SEL sel = nullptr;
        ASSERT_EQ(TCL_OK, KelTcl_GetSelectorFromObj(interp(), w.obj, &sel)) << text;
        ASSERT_NE(nullptr, sel) << text;
        EXPECT_STREQ(text, sel_getName(sel));
    }
    Word made(KelTcl_NewSelectorObjForSel(nullptr));
    EXPECT_STREQ("", Tcl_GetString(made.obj));
}

TEST(TclTypeValues, NewTypeObjTakesOneWholeValidEncoding) {
    ASSERT_NE(nullptr, interp()); // Tcl and the bridge started
    for (const char *bad : {"", "ii", "i ", "^", "[4i", "{x=i", "i0", "??", "b", "[-1i]"})
        EXPECT_EQ(nullptr, KelTcl_NewTypeObj(bad, nullptr)) << bad;
    EXPECT_EQ(nullptr, KelTcl_NewTypeObj(nullptr, nullptr));
    Word q(KelTcl_NewTypeObj("?", nullptr));
    EXPECT_STREQ("unknown", Tcl_GetString(q.obj));
    Word named(KelTcl_NewTypeObj("^c", "my text"));
    const char *encoding = nullptr;
    ASSERT_EQ(TCL_OK, KelTcl_GetTypeFromObj(interp(), named.obj, &encoding));
    EXPECT_STREQ("^c", encoding);
    EXPECT_STREQ("my text", Tcl_GetString(named.obj));
}

TEST(TclTypeValues, DeeplyNestedEncodingsAreRefusedWideOnesNot) {
    ASSERT_NE(nullptr, interp()); // Tcl and the bridge started
    std::string chain256 = std::string(256, '^') + "i", chain257 = std::string(257, '^') + "i";
    std::string mixed; // pointers to structures holding pointers
    for (int i = 0; i < 100; i++)
        mixed += "^{?=i^";
    mixed += "i" + std::string(100, '}');
    std::string wide = "{?=";
    for (int i = 0; i < 3000; i++)
        wide += "^i";
    wide += "}";
    Word ok(KelTcl_NewTypeObj(chain256.c_str(), nullptr));
    EXPECT_EQ(size_t(4 + 256), strlen(Tcl_GetString(ok.obj))); // "int " and the stars
    EXPECT_EQ(nullptr, KelTcl_NewTypeObj(chain257.c_str(), nullptr));
    EXPECT_EQ(nullptr, KelTcl_NewTypeObj(mixed.c_str(), nullptr));
    Word many(KelTcl_NewTypeObj(wide.c_str(), nullptr));
    EXPECT_NE(nullptr, strstr(Tcl_GetString(many.obj), "int *_2999;"));
}

TEST(TclTypeValues, FirstOfAListAndDuplicates) {
    ASSERT_NE(nullptr, interp()); // Tcl and the bridge started
    Word first(KelTcl_NewTypeObjFirst("{_NSRange=QQ}i@", nullptr));
    const char *encoding = nullptr;
    ASSERT_EQ(TCL_OK, KelTcl_GetTypeFromObj(interp(), first.obj, &encoding));
    EXPECT_STREQ("{_NSRange=QQ}", encoding);
    EXPECT_STREQ("NSRange", Tcl_GetString(first.obj));
    EXPECT_EQ(nullptr, KelTcl_NewTypeObjFirst("[x", nullptr));
    EXPECT_EQ(nullptr, KelTcl_NewTypeObjFirst("", nullptr));
    // A duplicate owns its own copy: the first one may go.
    Tcl_Obj *copy = Tcl_DuplicateObj(first.obj);
    Word held(copy);
    ASSERT_EQ(TCL_OK, KelTcl_GetTypeFromObj(interp(), copy, &encoding));
    EXPECT_STREQ("{_NSRange=QQ}", encoding);
}

TEST(TclTypeValues, BadTextLeavesTheWordAsItWas) {
    ASSERT_NE(nullptr, interp()); // Tcl and the bridge started
    Word w("int int");
    Tcl_ListObjAppendElement(nullptr, w.obj, Tcl_NewStringObj("int", -1)); // a list now
    const Tcl_ObjType *before = w.obj->typePtr;
    EXPECT_EQ(TCL_ERROR, KelTcl_GetTypeFromObj(interp(), w.obj, nullptr));
    EXPECT_EQ(before, w.obj->typePtr);
    EXPECT_EQ(TCL_ERROR, KelTcl_GetTypeFromObj(nullptr, w.obj, nullptr)); // no interpreter
    EXPECT_EQ(TCL_ERROR, KelTcl_GetTypeFromObj(interp(), nullptr, nullptr));
}

} // namespace
