// The declaration unparser's type and registry-entry forms and the listings.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNCFun.h>
#include <KelCore/ZNParse.h>
#include <KelCore/ZNUnparse.h>

#include "TestLangDispatch.h"

#include <objc/runtime.h>

#include <stdlib.h>
#include <string.h>

#include <string>

struct UPPoint {
    int x;
    int y;
};

@interface UPBase : NSObject {
    NSString *label;
    int counts[3];
    struct {
        int a;
        double b;
    } pair;
}
@end
@implementation UPBase
+ (id)make {
    return nil;
}
- (double)scale:(int)by with:(id)other {
    return by + (other ? 1 : 0);
}
- (void)place:(struct UPPoint)point {
    (void)point;
}
@end

namespace {

class Unparse : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }
};

std::string method(Class cls, const char *selector, int flags) {
    ZNDStrHolder text;
    Method m = class_getInstanceMethod(cls, sel_registerName(selector));
    int failed = ZNUnparse_Method(nullptr, cls, m, &text, flags);
    return std::string(failed ? "error: " : "") + text.c_str();
}

// Script methods of TestLang whose bodies are kept as their records' text;
// a body containing "opaque" makes the decompile slot report non-zero.
void *compileKept(Class, SEL, const char *, const char *, const char *body, ZNDStr *) {
    long value = atol(body);
    return TestLang_NewBody([value](TLValue **, int, TLValue **result, std::string *) {
        *result = TL::Int(value);
        return 0;
    });
}

int decompileKept(void *handle, ZNDStr *text) {
    ZNMethodRecord *record = ZNMethod_ForHandle(handle);
    const char *body = record && record->doc ? record->doc : "";
    ZNDStr_Append(text, body, -1);
    return strstr(body, "opaque") ? 1 : 0;
}

class UnparseScripts : public Unparse {
  protected:
    void SetUp() override {
        Unparse::SetUp();
        TestLang_InitMethodSupport();
        lang = TestLang_Table();
        lang->compileMethod = compileKept;
        lang->decompileMethod = decompileKept;
    }
    void TearDown() override {
        lang->compileMethod = nullptr;
        lang->decompileMethod = nullptr;
    }
    void define(const char *text, int flags) {
        ZNDStrHolder out;
        ASSERT_EQ(ZNParse_Declarations(lang, nullptr, text, nullptr, &out, flags), 0)
            << out.c_str();
    }
    ZNLang *lang = nullptr;
};

std::string type(ZNLang *lang, const char *encoding, int flags) {
    ZNDStrHolder text;
    int failed = ZNUnparse_Type(lang, encoding, &text, flags);
    return std::string(failed ? "error: " : "") + text.c_str();
}

TEST_F(Unparse, TypesInEachMode) {
    static ZNConverterTable converters;
    ZNLang *lang = ZNLang_New("UnparseTypes", &converters);
    ZNLang_RegisterType(lang, "^{UPHandle=}", "UPHandleRef", nullptr, nullptr);
    struct Case {
        const char *encoding;
        int flags;
        const char *expected;
    } cases[] = {
        {"^c", 0, "char *"},
        {"*", 0, "STR"},
        {"^{UPHandle=}", 0, "UPHandleRef"},
        {"^{UPHandle=}", 1, "struct UPHandle *"},
        {"{P=\"x\"f\"y\"f}", 0, "struct P { float x; float y; }"},
        {"{P=\"x\"f\"y\"f}", 2, "struct P {\n  float x;\n  float y;\n}"},
        {"{P=\"x\"f\"y\"f}", 8, "struct P"},
        {"{Q=\"p\"{P=\"x\"f\"y\"f}\"n\"i}", 2,
         "struct Q {\n  struct P {\n    float x;\n    float y;\n  } p;\n  int n;\n}"},
        {"{P=\"x\"f}", 2, "struct P { float x; }"},
        {"^<iii>", 0, "int (*)(int, int)"},
        {"<viiii>", 2, "void (*)(\n  int,\n  int,\n  int,\n  int)"},
        {"<viii>", 2, "void (*)(int, int, int)"},
        {"[3^i]", 0, "int *([3])"},
        {"rc", 0, "const char"},
        {"{?=}", 1, "unknown"},
        // Unions without a tag, also inside a structure; a tag alone names one.
        {"(ld)", 0, "union { long _0; double _1; }"},
        {"{?=i(ld^v{?=^v^v})^v}", 0,
         "struct { int _0; union { long _0; double _1; void *_2; struct { void *_0; void *_1; } "
         "_3; } _1; void *_2; }"},
        {"^(U)", 0, "union U *"},
        {"(U=id)", 0, "union U { int _0; double _1; }"},
        {"{?=\"a\"i\"b\"y}", 0, "error: illegal ctype `y}'\n  (while unparsing struct)"},
        {"y", 0, "error: illegal ctype `y'"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(type(lang, c.encoding, c.flags), c.expected)
            << c.encoding << " flags " << c.flags;
    // An error replaces what the text held.
    ZNDStrHolder text;
    ZNDStr_Append(&text, "before", -1);
    EXPECT_EQ(ZNUnparse_Type(lang, "y", &text, 0), 1);
    EXPECT_STREQ(text.c_str(), "illegal ctype `y'");
}

// The writer recurses once per level: text nested past the limit is
// refused, in a child so that a stack overflow shows as a failed exit.
TEST_F(Unparse, TypesNestedPastTheLimitAreRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto nested = [](int levels, const char *open, const char *inner, const char *close) {
        std::string text;
        for (int i = 0; i < levels; i++)
            text += open;
        text += inner;
        for (int i = 0; i < levels; i++)
            text += close;
        return text;
    };
    const int limit = ZNTYPE_MAX_DEPTH;
    struct Case {
        const char *open, *inner, *close;
        int levelsEach; // nesting levels of one `open`
    } shapes[] = {{"^", "i", "", 1},    {"j", "d", "", 1},    {"[2", "i", "]", 1},
                  {"{?=", "i", "}", 1}, {"(?=", "c", ")", 1}, {"<", "v", ">", 1},
                  {"^<", "v", ">", 2}};
    EXPECT_EXIT(
        {
            for (const Case &c : shapes) {
                for (int levels : {limit / 2, limit + 1, 100000}) {
                    std::string text = nested(levels, c.open, c.inner, c.close);
                    bool deep = levels * c.levelsEach > limit;
                    ZNDStrHolder out;
                    int failed = ZNType_ToCText(nullptr, text.c_str(), &out);
                    if (failed != deep || ZNType_IsValid(text.c_str()) == deep ||
                        (deep && !strstr(out.c_str(), "nested more than 256 levels deep"))) {
                        fprintf(stderr, "%s x%d: %d %.60s\n", c.open, levels, failed, out.c_str());
                        exit(1);
                    }
                }
            }
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Unparse, CompiledMethodPrototypes) {
    Class meta = object_getClass((id)[UPBase class]);
    EXPECT_EQ(method([UPBase class], "scale:with:", 0), "- (double)scale:(int)a0 with:(id)a1;\n");
    EXPECT_EQ(method([UPBase class], "scale:with:", ZNUNPARSE_DECOMPILE),
              "- (double)scale:(int)a0 with:(id)a1; /*ObjC*/\n");
    EXPECT_EQ(method(meta, "make", 0), "+ (id)make;\n");
    // Struct arguments go by name unless expanded (compiled encodings carry no
    // member names); pretty is dropped unless expanded.
    EXPECT_EQ(method([UPBase class], "place:", ZNUNPARSE_PRETTY),
              "- (void)place:(struct UPPoint)a0;\n");
    EXPECT_EQ(method([UPBase class], "place:", ZNUNPARSE_EXPAND),
              "- (void)place:(struct UPPoint { int _0; int _1; })a0;\n");
    ZNDStrHolder text;
    EXPECT_EQ(ZNUnparse_Method(nullptr, [UPBase class], nullptr, &text, 0), 1);
}

TEST_F(UnparseScripts, CommentFormsReadBackIntoTheSameMethod) {
    define("@interface UPScripted : NSObject {}\n"
           "- (long)add:(long)x to:(long)y; /* TestLang: 3 \t\n*/\n"
           "- (long)hidden; /*TestLang: opaque 4 */\n"
           "- (long)missing; /*NoSuchLang: 9 */\n"
           "@end\n",
           ZNPARSE_DEFINE_CLASSES);
    Class cls = objc_lookUpClass("UPScripted");
    ASSERT_TRUE(cls);
    const std::string add = method(cls, "add:to:", ZNUNPARSE_DECOMPILE);
    EXPECT_EQ(add, "- (long)add:(long)x to:(long)y;\n/* TestLang: 3*/\n\n");
    EXPECT_EQ(method(cls, "hidden", ZNUNPARSE_DECOMPILE),
              "- (long)hidden;\n  /*TestLang:  opaque 4  */\n\n");
    EXPECT_EQ(method(cls, "missing", ZNUNPARSE_DECOMPILE),
              "- (long)missing; /* unimplemented TestLang */\n");
    EXPECT_EQ(method(cls, "add:to:", 0), "- (long)add:(long)x to:(long)y;\n");

    // The written comment defines the method again, with the same body.
    define(("@interface UPScripted (Again)\n" + add + "@end\n").c_str(), ZNPARSE_DEFINE_CATEGORIES);
    EXPECT_EQ(method(cls, "add:to:", ZNUNPARSE_DECOMPILE), add);
    ZNMethodRecord *record = nullptr;
    ASSERT_TRUE(ZNMethod_FindNth(cls, sel_registerName("add:to:"), 0, &record));
    ASSERT_TRUE(record);
    EXPECT_STREQ(record->declared, "x y");
    // Allocated as Foundation does: the script call retains its receiver, and
    // the reference count lives in a word before the object.
    id object = [[cls alloc] init];
    SEL sel = sel_registerName("add:to:");
    EXPECT_EQ(((long (*)(id, SEL, long, long))(void (*)(void))objc_msg_lookup(object, sel))(
                  object, sel, 10, 20),
              3);
    [object release];
    // The category's list comes first and gets the higher number.
    ZNDStrHolder whole;
    ASSERT_EQ(ZNUnparse_Class(nullptr, cls, &whole, ZNUNPARSE_PRETTY | ZNUNPARSE_DECOMPILE), 0);
    const std::string rule = " -------------------------------\n";
    const std::string lists = std::string(whole.c_str());
    EXPECT_NE(lists.find("// ------------------------------- 1" + rule + add +
                         "// ------------------------------- 0" + rule + add),
              std::string::npos)
        << lists;

    // Bodies alone, with and without the comment.
    struct Case {
        ZNMethodRecord *record;
        int comment;
        const char *expected;
    } cases[] = {
        {record, 0, " 3"},
        {record, 1, "/* TestLang: 3*/"},
        {nullptr, 0, "unimplemented ObjC"},
        {nullptr, 1, "/* unimplemented ObjC */"},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_MethodBody(c.record, c.comment, &text), 0);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
}

TEST_F(UnparseScripts, MethodItemsByClassAndSelector) {
    define("@interface UPItems : NSObject {}\n"
           "- (long)sum:(long)first and:(double)second; /* TestLang: 5 */\n"
           "@end\n",
           ZNPARSE_DEFINE_CLASSES);
    Class cls = objc_lookUpClass("UPItems");
    ASSERT_TRUE(cls);
    struct Case {
        Class cls;
        const char *selector;
        int item;
        const char *expected;
        int status;
    } cases[] = {
        {cls, "sum:and:", 0, "self _cmd first second", 0},
        {cls, "sum:and:", 1, "long\tid\tSEL\tlong\tdouble", 0},
        {cls, "sum:and:", 2, " 5", 0},
        {cls, "sum:and:", 3, "TestLang", 0},
        {[UPBase class], "scale:with:", 0, "self _cmd a0 a1", 0},
        {[UPBase class], "scale:with:", 2, "/*ObjC*/", 0},
        {[UPBase class], "scale:with:", 3, "ObjC", 0},
        {[UPBase class], "make", 0, "no method -[UPBase make]", 1},
        {object_getClass((id)[UPBase class]), "scale:with:", 3, "no method +[UPBase scale:with:]",
         1},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(
            ZNUnparse_ClassMethod(nullptr, c.cls, sel_registerName(c.selector), 0, c.item, &text),
            c.status)
            << c.selector << " " << c.item;
        EXPECT_STREQ(text.c_str(), c.expected) << c.selector << " " << c.item;
    }
    // A later list index skips the script method's list.
    ZNDStrHolder text;
    EXPECT_EQ(ZNUnparse_ClassMethod(nullptr, cls, sel_registerName("sum:and:"), 1, 3, &text), 1);
}

// A protocol, a class adopting it with five live subclasses, a removed one
// and a per-object one.
class UnparseTree : public UnparseScripts {
  protected:
    void SetUp() override {
        UnparseScripts::SetUp();
        if (objc_lookUpClass("UPTree"))
            return;
        define("@protocol UPProto\n- (long)ping:(long)n;\n+ (id)maker;\n@end\n@protocol "
               "UPLonely\n@end\n",
               ZNPARSE_DEFINE_PROTOCOLS);
        define("@interface UPTree : NSObject <UPProto> { int size; }\n- (long)ping:(long)n; /* "
               "TestLang: 7 */\n@end\n"
               "@interface UPTreeA : UPTree {}\n- (long)ping:(long)n; /* TestLang: 8 */\n@end\n"
               "@interface UPTreeB : UPTree {} @end\n@interface UPTreeC : UPTree {} @end\n"
               "@interface UPTreeD : UPTree {} @end\n@interface UPTreeE : UPTree {} @end\n"
               "@interface UPTreeF : UPTree {} @end\n",
               ZNPARSE_DEFINE_CLASSES);
        ZNClass_Remove(objc_lookUpClass("UPTreeF"));
        ZNClass_Register(ZNClass_Create(objc_lookUpClass("UPTree"), "@UPTree@0x3", 0, nullptr));
    }
    std::string unparse(const char *name) {
        ZNDStrHolder text;
        Class cls = name ? objc_lookUpClass(name) : Nil;
        int failed = ZNUnparse_Class(nullptr, cls, &text, ZNUNPARSE_PRETTY);
        return std::string(failed ? "error: " : "") + text.c_str();
    }
};

TEST_F(UnparseTree, ClassTexts) {
    EXPECT_EQ(unparse("UPTree"),
              "@interface UPTree : NSObject <UPProto>\n"
              "// Subclasses: UPTreeA UPTreeB UPTreeC\n"
              "//   UPTreeD UPTreeE\n"
              "{\n  int size;\n}\n"
              "\n// Class methods: none\n"
              "\n// Instance methods\n"
              "// ------------------------------- 0 -------------------------------\n"
              "- (long)ping:(long)n;\n"
              "@end\n");
    EXPECT_EQ(unparse(nullptr), "@class Nil;");
    // A per-object class shows no class methods unless tracing.
    const char *perObject = "@interface @UPTree@0x3 : UPTree\n// Subclasses: None\n{\n}\n";
    EXPECT_EQ(unparse("@UPTree@0x3"),
              std::string(perObject) + "\n// Instance methods: none\n@end\n");
    unsigned char expert = ZNOpt_Expert;
    ZNOpt_Expert = 6;
    std::string traced = unparse("@UPTree@0x3");
    ZNOpt_Expert = expert;
    EXPECT_EQ(traced, std::string(perObject) +
                          "\n// Class methods: none\n\n// Instance methods: none\n@end\n");
    // Lists are numbered down to 0, the compiled one last.
    std::string base = unparse("UPBase");
    EXPECT_NE(base.find("\n// Class methods\n// ------------------------------- 0 ---"),
              std::string::npos)
        << base;
    EXPECT_NE(base.find("+ (id)make;\n"), std::string::npos) << base;
    EXPECT_NE(base.find("// Subclasses: None\n{\n  NSString *label;\n  int counts[3];\n"),
              std::string::npos)
        << base;
}

TEST_F(UnparseTree, ProtocolTexts) {
    struct Case {
        const char *name;
        const char *expected;
    } cases[] = {
        {"UPProto", "@protocol UPProto\n// Implemented by: UPTree\n"
                    "\n// Class methods\n+ (id)maker;\n"
                    "\n// Instance methods\n- (long)ping:(long)a0;\n@end\n"},
        {"UPLonely", "@protocol UPLonely\n// Implemented by: no one\n"
                     "\n// Class methods: none\n\n// Instance methods: none\n@end\n"},
    };
    for (const Case &c : cases) {
        Protocol *protocol = objc_getProtocol(c.name);
        ASSERT_TRUE(protocol) << c.name;
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_Protocol(nullptr, protocol, &text, ZNUNPARSE_PRETTY), 0);
        EXPECT_STREQ(text.c_str(), c.expected);
    }
    ZNDStrHolder text;
    EXPECT_EQ(ZNUnparse_Protocol(nullptr, (Protocol *)[UPBase class], &text, 0), 1);
}

// An instance, its class and its metaclass all show the class; a protocol
// object shows the protocol; nil has no text.
TEST_F(UnparseTree, ObjectsByWhatTheyStandFor) {
    id instance = [[UPBase alloc] init];
    Class cls = [UPBase class];
    std::string classText = unparse("UPBase");
    std::string protocolText;
    {
        ZNDStrHolder text;
        ASSERT_EQ(ZNUnparse_Protocol(nullptr, objc_getProtocol("UPProto"), &text, ZNUNPARSE_PRETTY),
                  0);
        protocolText = text.c_str();
    }
    struct Case {
        id object;
        const std::string &expected;
    } cases[] = {
        {instance, classText},
        {(id)cls, classText},
        {(id)object_getClass((id)cls), classText},
        {(id)objc_getProtocol("UPProto"), protocolText},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_Object(nullptr, c.object, &text, ZNUNPARSE_PRETTY), 0);
        EXPECT_EQ(text.c_str(), c.expected);
    }
    ZNDStrHolder text;
    EXPECT_EQ(ZNUnparse_Object(nullptr, nil, &text, ZNUNPARSE_PRETTY), -1);
    EXPECT_STREQ(text.c_str(), "");
    [instance release];
}

TEST_F(UnparseTree, MethodAndIvarListings) {
    Class tree = objc_lookUpClass("UPTree"), treeA = objc_lookUpClass("UPTreeA");
    struct Case {
        bool ivars;
        Class cls;
        const char *pattern;
        int flags;
        const char *expected;
    } cases[] = {
        {false, tree, "*long*", 0, "- (long)ping:(long)n;\n"},
        {false, tree, "ping:", 0, "- (long)ping:(long)n;\n"},
        {false, tree, "nothing", 0, ""},
        {false, tree, nullptr, ZNLIST_DECOMPILE, "- (long)ping:(long)n;\n/* TestLang: 7*/\n\n"},
        {false, treeA, "ping*", ZNLIST_PAIRS, "UPTreeA ping:\tUPTree ping:"},
        {false, treeA, "ping*", ZNLIST_NAMES, "ping:"},
        {false, treeA, "ping*", ZNLIST_NAMES | ZNLIST_SUPERCLASSES, "ping: ping:"},
        {false, object_getClass((id)[UPBase class]), nullptr, ZNLIST_NAMES, "make"},
        {true, [UPBase class], nullptr, ZNLIST_NAMES, "label counts pair"},
        {true, [UPBase class], "count*", 0, "int counts[3];\n"},
        {true, [UPBase class], "*NSString*", 0, "NSString *label;\n"},
        {true, treeA, nullptr, ZNLIST_PAIRS, "UPTree size\tNSObject isa"},
        {true, treeA, nullptr, ZNLIST_NAMES, ""},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        if (c.ivars)
            ZNList_Ivars(nullptr, c.cls, c.pattern, c.flags, &text);
        else
            ZNList_Methods(nullptr, c.cls, c.pattern, c.flags, &text);
        EXPECT_STREQ(text.c_str(), c.expected)
            << (c.pattern ? c.pattern : "(all)") << " flags " << c.flags;
    }
}

TEST_F(Unparse, InstanceVariables) {
    struct Case {
        const char *name;
        const char *expected;
        int status;
    } cases[] = {
        {"label", "NSString *label", 0},
        {"counts", "int counts[3]", 0},
        {"pair", "struct {\n  int a;\n  double b;\n} pair", 0},
        {"missing", "no ivar \"missing\" in class UPBase\n", 1},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_ClassIvar(nullptr, [UPBase class], c.name, &text), c.status) << c.name;
        EXPECT_STREQ(text.c_str(), c.expected) << c.name;
    }
}

TEST_F(Unparse, RegistryEntriesItemByItem) {
    static double level = 1.5;
    ZNDStrHolder err;
    ASSERT_NE(ZNCFun_Define(ZNCFUN_FUNCTION, "up_scale", "<d\"value\"d\"by\"i>", "up_scale",
                            nullptr, &err),
              nullptr)
        << err.c_str();
    ASSERT_NE(ZNCFun_Define(ZNCFUN_FUNCTION, "up_plain", "<{UPPair=\"a\"i\"b\"i}ii>", "up_plain",
                            nullptr, &err),
              nullptr);
    ASSERT_NE(ZNCFun_Define(ZNCFUN_GLOBAL, "up_level", "d", nullptr, &level, &err), nullptr);
    struct Case {
        const char *name;
        int item;
        const char *expected;
        int status;
    } cases[] = {
        {"up_scale", 0, "value by", 0},
        {"up_plain", 0, "a0 a1", 0},
        {"up_scale", 1, "double\tdouble\tint", 0},
        {"up_plain", 1, "struct UPPair {\n  int a;\n  int b;\n}\tint\tint", 0},
        {"up_level", 0, "up_level", 0},
        {"up_level", 1, "double", 0},
        {"up_scale", 2, "function", 0},
        {"up_level", 2, "global", 0},
        {"up_level", 3, "C", 0},
    };
    for (const Case &c : cases) {
        ZNDStrHolder text;
        EXPECT_EQ(ZNUnparse_CFun(nullptr, c.name, c.item, &text), c.status)
            << c.name << " " << c.item;
        EXPECT_STREQ(text.c_str(), c.expected) << c.name << " " << c.item;
    }
    ZNDStrHolder missing;
    EXPECT_EQ(ZNUnparse_CFun(nullptr, "up_never", 2, &missing), 1);
    EXPECT_NE(std::string(missing.c_str()).find("up_never"), std::string::npos) << missing.c_str();
}

TEST_F(Unparse, ListingsByPattern) {
    ZNDStrHolder err;
    Class perObject = ZNClass_Create([UPBase class], "@UPBase@0x1", 0, &err);
    ZNClass_Register(perObject);
    ZNDStrHolder classes;
    ZNList_Classes("UPBase*", &classes);
    EXPECT_STREQ(classes.c_str(), "UPBase");
    ZNList_Classes("*UPBase@*", &classes);
    EXPECT_STREQ(classes.c_str(), "UPBase");

    ZNTypedef_Define("up_word", "i", 2, nullptr);
    ZNTypedef_Define("up~two~words", "I", 2, nullptr);
    ZNDStrHolder typedefs;
    ZNList_Typedefs("up*", &typedefs);
    std::string listed = typedefs.c_str();
    EXPECT_NE(listed.find("up_word"), std::string::npos) << listed;
    EXPECT_NE(listed.find("up~two~words"), std::string::npos) << listed;

    NSObject *object = [[[UPBase alloc] init] autorelease];
    ZNId_Register(object);
    ZNId_Register([UPBase class]);
    ZNDStrHolder objects;
    ZNList_Objects("*UPBase*", &objects);
    char expected[64];
    snprintf(expected, sizeof expected, "@UPBase@%lx", (unsigned long)object);
    std::string shown = objects.c_str();
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
    EXPECT_NE((" " + shown + " ").find(" UPBase "), std::string::npos) << shown;

    static int value;
    ZNCFun_Define(ZNCFUN_GLOBAL, "up_list_global", "i", nullptr, &value, nullptr);
    ZNCFun_Define(ZNCFUN_CONSTANT, "up_list_constant", "i", "3", nullptr, nullptr);
    ZNDStrHolder all, globals, options, starred, stars, everything;
    ZNList_CFuns(0, "up_list_*", &all);
    ZNList_CFuns(ZNCFUN_GLOBAL, "up_list_*", &globals);
    ZNList_CFuns(0, "_cf_*", &options);
    ZNList_CFuns(0, "*", &starred);
    ZNList_CFuns(0, "**", &stars);
    ZNList_CFuns(0, nullptr, &everything);
    EXPECT_NE(std::string(all.c_str()).find("up_list_constant"), std::string::npos);
    EXPECT_STREQ(globals.c_str(), "up_list_global");
    EXPECT_NE(std::string(options.c_str()).find("_cf_Expert"), std::string::npos)
        << options.c_str();
    EXPECT_EQ(std::string(options.c_str()).find("up_list_"), std::string::npos);
    // Options are left out of a listing of everything only.
    for (ZNDStr *listing : {&starred, &stars, &everything}) {
        std::string names = ZNDStr_String(listing) ? ZNDStr_String(listing) : "";
        EXPECT_EQ(names.find("_cf_"), std::string::npos);
        EXPECT_NE(names.find("up_list_global"), std::string::npos);
    }
    for (const char *pattern : {"_cf_Exp*", "*Expert*", "*_Expert", "_cf_?xpert"}) {
        ZNDStrHolder some;
        ZNList_CFuns(ZNCFUN_GLOBAL, pattern, &some);
        EXPECT_STREQ(some.c_str(), "_cf_Expert") << pattern;
    }
}

} // namespace
