// Classes with instance variables, categories with script bodies carried
// in comments, protocols, single method prototypes and ivar lists.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "TestLangDispatch.h"

#include <objc/runtime.h>

#include <malloc.h>
#include <stdlib.h>
#include <string.h>
#include <string>

namespace {

// Compiles a body "n" into a method returning the number n.
void *compileNumber(Class, SEL, const char *names, const char *, const char *body, ZNDStr *err) {
    std::string text = body;
    if (text.find("fail") != std::string::npos) {
        ZNDStr_Append(err, "body does not compile", -1);
        return nullptr;
    }
    long value = atol(text.c_str()) + (long)strlen(static_cast<const char *>(names));
    TLBody method = [value](TLValue **, int, TLValue **result, std::string *) {
        *result = TL::Int(value);
        return 0;
    };
    return TestLang_NewBody(method);
}

long sendLong(id receiver, const char *selector) {
    SEL sel = sel_registerName(selector);
    return ((long (*)(id, SEL))(void (*)(void))objc_msg_lookup(receiver, sel))(receiver, sel);
}

class ParserDefinitions : public testing::Test {
  protected:
    void SetUp() override {
        KelCore_Init();
        TestLang_InitMethodSupport();
        lang = TestLang_Table();
        lang->compileMethod = compileNumber;
    }
    void TearDown() override { lang->compileMethod = nullptr; }

    int define(const char *text, int flags, std::string *result) {
        ZNDStrHolder out;
        int rc = ZNParse_Declarations(lang, nullptr, text, nullptr, &out, flags);
        *result = out.c_str();
        return rc;
    }

    ZNLang *lang = nullptr;
};

TEST_F(ParserDefinitions, AClassGetsItsIvarsAndMethods) {
    std::string result;
    ASSERT_EQ(define("@interface PDWidget : NSObject {\n"
                     "  char tag;\n  double weight;\n  NSString *label;\n  @private int count;\n}\n"
                     "- (int)count;\n"
                     "+ (id)widgetWithLabel:(NSString *)label;\n"
                     "- (void)setX:(int)x y:(int)y; // a plain comment is no body\n"
                     "- (long)answer;\n/*TestLang: 40 */\n"
                     "@end\n",
                     ZNPARSE_DEFINE_CLASSES, &result),
              0)
        << result;
    Class cls = objc_lookUpClass("PDWidget");
    ASSERT_TRUE(cls);
    EXPECT_EQ(class_getSuperclass(cls), [NSObject class]);
    struct Expected {
        const char *name;
        const char *type;
        ptrdiff_t offset;
    } ivars[] = {
        {"tag", "c", 8}, {"weight", "d", 16}, {"label", "@'NSString'", 24}, {"count", "i", 32}};
    for (const Expected &e : ivars) {
        Ivar ivar = class_getInstanceVariable(cls, e.name);
        ASSERT_TRUE(ivar) << e.name;
        EXPECT_STREQ(ivar_getTypeEncoding(ivar), e.type);
        EXPECT_EQ(ivar_getOffset(ivar), e.offset) << e.name;
    }
    Method setter = class_getInstanceMethod(cls, sel_registerName("setX:y:"));
    ASSERT_TRUE(setter);
    EXPECT_STREQ(method_getTypeEncoding(setter), "v28@0:8i16i24");
    EXPECT_TRUE(class_getClassMethod(cls, sel_registerName("widgetWithLabel:")));
    // The comment after -answer is its TestLang body; the names "" add nothing.
    // Allocated as Foundation does: the script call retains its receiver.
    id widget = [[cls alloc] init];
    EXPECT_EQ(sendLong(widget, "answer"), 40);
    [widget release];
}

TEST_F(ParserDefinitions, ACategoryTakesBodiesFromComments) {
    std::string result;
    ASSERT_EQ(define("@interface NSObject (PDScripted)\n"
                     "- (long)fortyTwo; /* TestLang: 42*/\n"
                     "- (long)plus:(long)value; /*TestLang:1*/\n"
                     "- (long)unknownBody; /*NoSuchLang: 9 */\n"
                     "@end",
                     ZNPARSE_DEFINE_CATEGORIES, &result),
              0)
        << result;
    id object = [[NSObject new] autorelease];
    EXPECT_EQ(sendLong(object, "fortyTwo"), 42);
    // The argument names reach the compile slot: "value" adds 5.
    EXPECT_EQ(sendLong(object, "plus:"), 6);
    EXPECT_TRUE(class_getInstanceMethod([NSObject class], sel_registerName("unknownBody")));
}

TEST_F(ParserDefinitions, DefinitionFailuresAreReportedWithTheirLine) {
    std::string result;
    EXPECT_EQ(define("@interface PDOrphan : NSObject { int a; int a; } @end\n"
                     "@interface NSObject (PDBroken)\n- (long)broken; /*TestLang: fail */\n@end\n"
                     "@interface NSObject (PDNoProto) <PDMissing> @end\n"
                     "@interface PDVoid : NSObject { void v; } @end\n",
                     ZNPARSE_DEFINE_CLASSES | ZNPARSE_DEFINE_CATEGORIES, &result),
              1);
    EXPECT_EQ(result, "?:1: ivar a: duplicate declaration\n"
                      "?:4: body does not compile\n"
                      "parse error in line 5 near token \"PDMissing\"\n"
                      "?:6: ivar v: void type is illegal\n");
    // A class whose ivars failed is not left behind.
    EXPECT_FALSE(objc_lookUpClass("PDOrphan"));
    EXPECT_FALSE(objc_lookUpClass("PDVoid"));
}

TEST_F(ParserDefinitions, ProtocolsAreDefinedAndAdopted) {
    std::string result;
    ASSERT_EQ(define("@protocol PDShape - (double)area; + (id)unit; @end\n"
                     "@interface NSObject (PDShaped) <PDShape> - (double)area; @end\n",
                     ZNPARSE_DEFINE_PROTOCOLS | ZNPARSE_DEFINE_CATEGORIES, &result),
              0)
        << result;
    Protocol *shape = objc_getProtocol("PDShape");
    ASSERT_TRUE(shape);
    struct objc_method_description area =
        protocol_getMethodDescription(shape, sel_registerName("area"), YES, YES);
    ASSERT_TRUE(area.types);
    EXPECT_STREQ(area.types, "d16@0:8");
    EXPECT_TRUE(class_conformsToProtocol([NSObject class], shape));

    EXPECT_EQ(define("@interface NSObject (PDNone) - (id)x; @end @interface NoSuchClass (C) @end",
                     ZNPARSE_DEFINE_CATEGORIES, &result),
              1);
    // A name that is no class cannot start a category.
    EXPECT_EQ(result, "parse error in line 1 near token \"(\"\n");
}

// A class loader that imports the declaration of the class it is asked for.
Class importParent(const char *name) {
    if (strcmp(name, "PDAutoParent") != 0)
        return Nil;
    ZNDStrHolder result;
    if (ZNParse_Declarations(TestLang_Table(), nullptr,
                             "@interface PDAutoParent : NSObject { int inherited; } @end", nullptr,
                             &result, ZNPARSE_DEFINE_CLASSES))
        return Nil;
    return objc_lookUpClass(name);
}

TEST_F(ParserDefinitions, ASuperclassLoadedDuringTheParseMayParseItself) {
    ZNClass_AddAutoloadHandler(importParent);
    std::string result;
    int rc = define(
        "@class PDAutoParent;\n@interface PDAutoChild : PDAutoParent { int own; } - (int)own; @end",
        ZNPARSE_DEFINE_CLASSES, &result);
    ZNClass_RemoveAutoloadHandler(importParent);
    ASSERT_EQ(rc, 0) << result;
    Class child = objc_lookUpClass("PDAutoChild");
    ASSERT_TRUE(child);
    EXPECT_EQ(class_getSuperclass(child), objc_lookUpClass("PDAutoParent"));
    EXPECT_EQ(ivar_getOffset(class_getInstanceVariable(child, "own")), 12);
}

struct MethodCase {
    const char *text;
    int raw;
    const char *selector;
    const char *signature;
    const char *names;
};

TEST_F(ParserDefinitions, MethodPrototypesGiveSelectorSignatureAndNames) {
    const MethodCase cases[] = {
        {"- (void)setX:(int)x y:(int)y", 0, "-setX:y:", "v28@0:8i16i24", "x y "},
        {"+ (id)new", 0, "+new", "@16@0:8", ""},
        {"- count", 0, "-count", "@16@0:8", ""},
        {"- (const char *)cString", 0, "-cString", "r*16@0:8", ""},
        {"- (const char *)cString", 1, "-cString", "*16@0:8", ""},
        {"- (oneway void)tell:(in char *)text :(out int *)result", 0,
         "-tell::", "Vv32@0:8n*16o^i24", "text result "},
        {"- (id)withFormat:(NSString *)format, ...", 0, "-withFormat:", "@32@0:8@16.24", "format "},
    };
    for (const MethodCase &c : cases) {
        ZNDStrHolder selector, signature, names, err;
        ASSERT_EQ(ZNParse_MethodDecl(lang, c.text, &selector, &signature, &names, c.raw, &err), 0)
            << c.text << ": " << err.c_str();
        EXPECT_STREQ(selector.c_str(), c.selector) << c.text;
        EXPECT_STREQ(signature.c_str(), c.signature) << c.text;
        EXPECT_STREQ(names.c_str(), c.names) << c.text;
    }
    ZNDStrHolder selector, signature, names, err;
    EXPECT_EQ(ZNParse_MethodDecl(lang, "- (void)", &selector, &signature, &names, 0, &err), 1);
    EXPECT_STREQ(err.c_str(), "parse error near token \";\"");
    ZNDStrHolder err2;
    EXPECT_EQ(ZNParse_MethodDecl(lang, "- (int)a:(int)x\nb:(int)", &selector, &signature, &names, 0,
                                 &err2),
              1);
    EXPECT_STREQ(err2.c_str(), "parse error in line 3 near token \";\"");
}

// Bit fields get a unit of their own each: the runtime adds variables one
// after the other and cannot place two in one unit.
TEST_F(ParserDefinitions, BitFieldIvarsAreAddedInUnitsOfTheirOwn) {
    ZNDStrHolder err;
    Class cls = ZNClass_Create([NSObject class], "PDBitFields", 0, &err);
    ASSERT_TRUE(cls) << err.c_str();
    ASSERT_EQ(ZNParse_IvarDecls(lang, cls, [NSObject class], "char c; unsigned a:3, b:5; int after",
                                &err),
              0)
        << err.c_str();
    const struct {
        const char *text;
        const char *message;
    } failures[] = {
        {"unsigned z:0", "?:2: illegal type \"b0\" for ivar \"z\""},
        {"unsigned z:33", "?:2: ivar z: illegal type `b33'"},
    };
    for (const auto &f : failures) {
        ZNDStrHolder message;
        EXPECT_EQ(ZNParse_IvarDecls(lang, cls, [NSObject class], f.text, &message), 1) << f.text;
        EXPECT_STREQ(message.c_str(), f.message) << f.text;
    }
    ZNClass_Register(cls);
    const struct {
        const char *name;
        const char *type;
        long offset;
    } expected[] = {{"c", "c", 8}, {"a", "b96I3", 12}, {"b", "b128I5", 16}, {"after", "i", 20}};
    for (const auto &e : expected) {
        Ivar ivar = class_getInstanceVariable(cls, e.name);
        ASSERT_NE(ivar, nullptr) << e.name;
        EXPECT_STREQ(ivar_getTypeEncoding(ivar), e.type) << e.name;
        EXPECT_EQ(ivar_getOffset(ivar), e.offset) << e.name;
    }
}

TEST_F(ParserDefinitions, IvarListsExtendAClassBeingDefined) {
    ZNDStrHolder err;
    Class base = ZNClass_Create([NSObject class], "PDIvarBase", 0, &err);
    ASSERT_TRUE(base) << err.c_str();
    ASSERT_EQ(
        ZNParse_IvarDecls(lang, base, [NSObject class], "int first; short second, third[2]", &err),
        0)
        << err.c_str();
    ZNClass_Register(base);
    EXPECT_EQ(ivar_getOffset(class_getInstanceVariable(base, "third")), 14);

    Class sub = ZNClass_Create(base, "PDIvarSub", 0, &err);
    ASSERT_TRUE(sub) << err.c_str();
    const struct {
        const char *text;
        const char *message;
    } failures[] = {
        {"int first", "?:2: ivar first: already declared in class PDIvarBase"},
        {"int x; int x", "?:2: ivar x: duplicate declaration"},
        {"const int *p", "?:2: ivar p: type cannot have qualifiers 'r^i'"},
        {"int", "parse error in line 2 near token \";\""},
    };
    for (const auto &f : failures) {
        ZNDStrHolder message;
        EXPECT_EQ(ZNParse_IvarDecls(lang, sub, base, f.text, &message), 1) << f.text;
        EXPECT_STREQ(message.c_str(), f.message) << f.text;
    }
    EXPECT_EQ(ZNParse_IvarDecls(lang, sub, base, "  ", &err), 0);
    // Text that closes the wrapper and declares another class adds only its own ivars.
    ASSERT_EQ(ZNParse_IvarDecls(lang, sub, base,
                                "int own; } @end @interface PDInjected : NSObject { int stolen",
                                &err),
              0)
        << err.c_str();
    // The instance-variable definitions of the class unit parse C type text here.
    const char *pairs[] = {"unsigned short", "small", "NSString *", "text"};
    const char *two[] = {"int, int", "pair"};
    EXPECT_EQ(ZNClass_SetIvars(lang, sub, base, 1, two, &err), 1);
    ASSERT_EQ(ZNClass_SetIvars(lang, sub, base, 2, pairs, &err), 0) << err.c_str();
    ZNClass_Register(sub);
    EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(sub, "small")), "S");
    EXPECT_STREQ(ivar_getTypeEncoding(class_getInstanceVariable(sub, "text")), "@");
    EXPECT_TRUE(class_getInstanceVariable(sub, "own"));
    EXPECT_FALSE(class_getInstanceVariable(sub, "stolen"));
}

// Bytes the C heap holds for the program now.
size_t heapInUse() { return mallinfo2().uordblks; }

// Declarations read again and again keep one copy of each typedef text; a
// real redefinition frees what it replaces unless a caller was handed it.
TEST_F(ParserDefinitions, TypedefsReadAgainKeepOneCopy) {
    const char *text = "typedef int pdtq; typedef struct pdn { int a; } pdtx; typedef pdtx *pdtp;";
    std::string result;
    ASSERT_EQ(define(text, ZNPARSE_DEFINE_TYPEDEFS | ZNPARSE_DEFINE_STRUCTS, &result), 0) << result;
    const char *held = ZNTypedef_Lookup("pdtq");
    ASSERT_STREQ(held, "i");
    const int rounds = 2000;
    size_t before = heapInUse();
    for (int i = 0; i < rounds; i++)
        define(text, ZNPARSE_DEFINE_TYPEDEFS | ZNPARSE_DEFINE_STRUCTS, &result);
    EXPECT_LT(heapInUse(), before + 16 * 1024) << "grew over " << rounds << " reads";
    EXPECT_EQ(ZNTypedef_Lookup("pdtq"), held);

    // Two definitions in turn, each looked up: the texts handed out stay, once each.
    ZNDStrHolder err;
    before = heapInUse();
    for (int i = 0; i < rounds; i++) {
        ASSERT_EQ(ZNTypedef_Define("pdflip", i % 2 ? "q" : "{pdf=\"a\"i\"b\"d}", 2, err.get()), 0);
        ASSERT_TRUE(ZNTypedef_Lookup("pdflip"));
    }
    // Redefined without readers: each replaced text is freed.
    for (int i = 0; i < rounds; i++) {
        std::string encoding = "[" + std::to_string(i + 1) + "i]";
        ASSERT_EQ(ZNTypedef_Define("pdgrow", encoding.c_str(), 2, err.get()), 0);
    }
    EXPECT_LT(heapInUse(), before + 16 * 1024) << "grew over " << rounds << " redefinitions";
    EXPECT_STREQ(ZNTypedef_Lookup("pdgrow"), ("[" + std::to_string(rounds) + "i]").c_str());
    // Texts handed out before a redefinition still read as they did.
    ASSERT_EQ(ZNTypedef_Define("pdtq", "q", 2, err.get()), 0);
    EXPECT_STREQ(held, "i");
    EXPECT_STREQ(ZNTypedef_Lookup("pdtq"), "q");
}

} // namespace
