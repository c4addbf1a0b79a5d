// Declaration text against the encodings the parser produces (listing
// lines), what the definitions make, C parameter text, and encodings
// written back as C text.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "TestLang.h"

#include <objc/runtime.h>

#include <stdlib.h>
#include <string>

namespace {

class Parser : public testing::Test {
  protected:
    void SetUp() override { KelCore_Init(); }

    // The listing of `text` (nothing defined); fails the test on errors.
    std::string listing(const char *text) {
        ZNDStrHolder result;
        int rc =
            ZNParse_Declarations(TestLang_Table(), nullptr, text, nullptr, &result, ZNPARSE_LIST);
        EXPECT_EQ(rc, 0) << result.c_str();
        return result.c_str();
    }
};

struct ListingCase {
    const char *text;
    const char *listing;
};

TEST_F(Parser, DeclarationsListTheirEncodings) {
    const ListingCase cases[] = {
        // integers by signedness and size; long is 8 bytes here
        {"unsigned long long x;", "$x Q\n"},
        {"long unsigned long int y;", "$y Q\n"},
        {"unsigned char uc; signed char sc; short sh; unsigned u; long l; long long ll;",
         "$uc C\n$sc c\n$sh s\n$u I\n$l l\n$ll q\n"},
        // typedefs are not rewritten: a char pointer stays ^c
        {"typedef char *CharPointer;", "%CharPointer ^c\n"},
        {"char *text; const char *constText;", "$text *\n$constText *\n"},
        // class names: quoted in typedefs, dropped from globals
        {"typedef NSString *StringRef; NSString *name;", "%StringRef @'NSString'\n$name @\n"},
        {"typedef id <Copying> Copier;", "%Copier @'<Copying>'\n"},
        // function types with argument names, "?" for unnamed ones
        {"typedef int (*Callback)(int a, char *);", "%Callback <\"?\"i\"a\"i\"?\"^c>\n"},
        {"double average(int count, ...);", "average <\"?\"d\"count\"i\"...\".>\n"},
        {"void nothing(void);", "nothing <\"?\"v>\n"},
        // declarators wrap from the name outwards
        {"int a[3], *b[2], (*c)[4], d[];", "$a [3i]\n$b [2^i]\n$c ^[4i]\n$d ^i\n"},
        {"struct { int flag : 3; unsigned rest : 5; } bits;", "$bits {?=\"flag\"b3\"rest\"b5}\n"},
        // structure and union tags
        {"struct Pair { int a; float b; };", "%struct~Pair {Pair=\"a\"i\"b\"f}\n"},
        // (union names are dropped by the rewriting)
        {"union Either { int i; double d; };", "%union~Either (\"i\"i\"d\"d)\n"},
        {"typedef struct Point { float x, y; } Point;", "%Point {Point=\"x\"f\"y\"f}\n"},
        {"enum Colour { Red, Green = 2 }; enum Colour hue;", "$hue i\n"},
        // a typedef entered by the text is a type name for the rest of it
        {"typedef unsigned int Count; Count n;", "%Count I\n$n I\n"},
        // libraries and aliases of C symbols
        {"int libc::abs(int);", "libc::abs <\"?\"i\"?\"i>\n"},
        {"int myputs@libc::puts(const char *s);", "myputs <\"?\"i\"s\"*> libc::puts\n"},
        {"int count@::total;", "$count i total\n"},
        // linkage blocks, also after other declarations; initializers are skipped
        {"int first = 1; extern \"C\" { int second; } static char *greeting = \"hi\";",
         "$first i\n$second i\n$greeting *\n"},
        // comments, preprocessor lines and NULL
        {"// line comment\n/* block */ int /* inside */ kept;\n  # pragma once\nvoid *none = NULL;",
         "$kept i\n$none ^v\n"},
        // numbers in every base come out decimal
        {"char bytes[0x10], more[010], most[16UL];", "$bytes [16c]\n$more [8c]\n$most [16c]\n"},
        {"double half = 0.5, big = 1e3; float ratio = 2.5f;", "$half d\n$big d\n$ratio f\n"},
    };
    for (const ListingCase &c : cases)
        EXPECT_EQ(listing(c.text), c.listing) << c.text;
}

TEST_F(Parser, APrefixNamesTheLibraryOfSymbols) {
    ZNDStrHolder result;
    ASSERT_EQ(ZNParse_Declarations(TestLang_Table(), nullptr,
                                   "double sin(double); int errno2@other::errno;", "libm", &result,
                                   ZNPARSE_LIST2),
              0)
        << result.c_str();
    EXPECT_STREQ(result.c_str(), "libm::sin <\"?\"d\"?\"d>\n$errno2 i other::errno\n");
}

TEST_F(Parser, ClassesCategoriesAndProtocolsAreListed) {
    EXPECT_EQ(
        listing(
            "@class Later, Other; @interface Later : NSObject { Other *o; } - (Later *)me; @end\n"
            "@interface NSObject (Extras) <NSCopying> - (id)extra; @end\n"
            "@protocol Listed <NSCopying> + (void)make; @end"),
        "#@class Later:NSObject\n#@category NSObject(Extras)\n#@protocol Listed\n");
}

TEST_F(Parser, DefinitionsReachTheRegistries) {
    ZNDStrHolder result;
    ASSERT_EQ(ZNParse_Declarations(
                  TestLang_Table(), nullptr,
                  "int abs(int); struct ParsedTag { short s; double d; };"
                  "typedef struct ParsedTag ParsedAlias; extern long ParsedGlobal;",
                  nullptr, &result,
                  ZNPARSE_DEFINE_CFUNS | ZNPARSE_DEFINE_TYPEDEFS | ZNPARSE_DEFINE_STRUCTS),
              0)
        << result.c_str();
    EXPECT_STREQ(result.c_str(), "");
    ZNDStrHolder err;
    ZNCFunEntry *fn = ZNCFun_LookupFunction("abs", 1, &err);
    ASSERT_TRUE(fn) << err.c_str();
    EXPECT_EQ(fn->address, (void *)(int (*)(int)) & abs);
    ZNCFunEntry *global = ZNCFun_Lookup("ParsedGlobal", 0, &err);
    ASSERT_TRUE(global) << err.c_str();
    EXPECT_EQ(global->kind, ZNCFUN_GLOBAL);
    EXPECT_STREQ(global->typeText, "l");
    EXPECT_STREQ(ZNTypedef_Lookup("struct ParsedTag"), "{ParsedTag=\"s\"s\"d\"d}");
    // The tag alone takes the registered structure.
    EXPECT_STREQ(ZNTypedef_Lookup("ParsedAlias"), "{ParsedTag=\"s\"s\"d\"d}");
}

TEST_F(Parser, AGlobalCannotBeVoid) {
    ZNDStrHolder result;
    EXPECT_EQ(ZNParse_Declarations(TestLang_Table(), nullptr, "void nothing;", nullptr, &result, 0),
              1);
    EXPECT_STREQ(result.c_str(), "?:1: invalid type 'v' for global nothing\n");
}

struct ParamCase {
    const char *text;
    int rc;
    const char *out;
};

TEST_F(Parser, ParameterTextGivesArgumentEncodings) {
    const ParamCase cases[] = {
        {"int a, char *", 0, "i*"},
        {"", 0, "v"},
        {"void", 0, "v"},
        {"const char *name", 0, "r*"},
        {"unsigned long long", 0, "Q"},
        {"long double, long\n double x, long double *p", 0, "DD^D"},
        {"long, long doubled", 0, "ll"},
        {"struct { int a; double b; }", 0, "{?=\"a\"i\"b\"d}"},
        {"NSString *, id", 0, "@@"},
        // a named function argument keeps its name in its name slot
        {"int (*compare)(id, id)", 0, "<\"compare\"i\"?\"@\"?\"@>"},
        {"int a b", 1, "parse error near token \"b\""},
        {"int\n)", 1, "parse error in line 3 near token \")\""},
    };
    for (const ParamCase &c : cases) {
        ZNDStrHolder out;
        EXPECT_EQ(ZNCDecl_ParseParams(TestLang_Table(), c.text, &out), c.rc) << c.text;
        EXPECT_STREQ(out.c_str(), c.out) << c.text;
    }
}

TEST_F(Parser, EncodingsReadBackAsCText) {
    const ParamCase cases[] = {
        {"i", 0, "int"},
        {"^c", 0, "char *"},
        {"*", 0, "STR"},
        {"r*", 0, "const STR"},
        {"[3^i]", 0, "int *([3])"},
        {"\"list\"[3^i]", 0, "int *(list[3])"},
        {"^[3i]", 0, "int (*)[3]"},
        {"<\"?\"iii>", 0, "int (*)(int, int)"},
        {"@'NSString'", 0, "NSString *"},
        {"{ZNParseDemo=\"x\"f\"y\"f}", 0, "struct ZNParseDemo { float x; float y; }"},
        {"(?=ic)", 0, "union { int _0; char _1; }"},
        {"Z", 1, "illegal ctype `Z'"},
        {"{S=iZ}", 1, "illegal ctype `Z}'\n  (while unparsing struct)"},
        // Unclosed quoted names are refused, never read backwards.
        {"@\"", 1, "unterminated name in ctype `\"'"},
        {"@\"NSStr", 1, "unterminated name in ctype `\"NSStr'"},
        {"\"x", 1, "unterminated name in ctype `\"x'"},
        {"{S=\"", 1, "unterminated name in ctype `\"'\n  (while unparsing struct)"},
        {"<\"?\"i\"", 1, "unterminated name in ctype `\"'"},
        {"<\"", 1, "unterminated name in ctype `\"'"},
    };
    for (const ParamCase &c : cases) {
        ZNDStrHolder out;
        EXPECT_EQ(ZNType_ToCText(TestLang_Table(), c.text, &out), c.rc) << c.text;
        EXPECT_STREQ(out.c_str(), c.out) << c.text;
    }
}

} // namespace
