// Dynamic strings: growth, length, formatted appending, splitting, heap strings.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <ctype.h>
#include <malloc.h>
#include <string.h>
#include <string>
#include <vector>

TEST(DStr, GrowsPastTheInlineBufferByDoubling) {
    ZNDStr ds;
    ZNDStr_Init(&ds);
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, ZNDSTR_STATIC_SIZE);
    std::string expected;
    const char *chunk = "0123456789";
    // 19 chunks fit (190 + NUL); the 20th makes 200 bytes, which needs 201.
    for (int i = 0; i < 19; i++) {
        ZNDStr_Append(&ds, chunk, -1);
        expected += chunk;
    }
    EXPECT_EQ(ds.string, ds.staticSpace);
    ZNDStr_Append(&ds, chunk, 10);
    expected += chunk;
    EXPECT_NE(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.spaceAvl, 400);
    for (int i = 0; i < 100; i++) {
        ZNDStr_Append(&ds, chunk, 3);
        expected.append(chunk, 3);
    }
    EXPECT_EQ(ds.length, (int)expected.size());
    EXPECT_EQ(std::string(ds.string), expected);
    EXPECT_EQ(ds.spaceAvl, 802); // 400 ran out at 401 bytes: 2 * 401
    // Appending a part of itself survives the reallocation.
    ZNDStr_Append(&ds, ds.string, ds.length);
    EXPECT_EQ(std::string(ds.string), expected + expected);
    EXPECT_EQ(ds.spaceAvl, 2000);
    ZNDStr_Clear(&ds);
    EXPECT_EQ(ds.string, ds.staticSpace);
    EXPECT_EQ(ds.length, 0);
    EXPECT_EQ(ds.spaceAvl, ZNDSTR_STATIC_SIZE);
    EXPECT_STREQ(ds.string, "");
}

TEST(DStr, SetLengthTruncatesAndExtends) {
    ZNDStrHolder ds;
    ZNDStr_Append(&ds, "hello world", -1);
    ZNDStr_SetLength(&ds, 5);
    EXPECT_STREQ(ds.c_str(), "hello");
    ZNDStr_SetLength(&ds, -3);
    EXPECT_EQ(ds.length(), 0);
    EXPECT_STREQ(ds.c_str(), "");
    // Growing a little doubles, growing a lot takes the exact size.
    ZNDStr_SetLength(&ds, 250);
    EXPECT_EQ(ds.get()->spaceAvl, 400);
    EXPECT_EQ(ds.length(), 250);
    EXPECT_EQ(ds.c_str()[250], '\0');
    ZNDStr_SetLength(&ds, 5000);
    EXPECT_EQ(ds.get()->spaceAvl, 5001);
    ZNDStr_SetLength(&ds, 2);
    EXPECT_EQ(ds.get()->spaceAvl, 5001);
    ZNDStr_Append(&ds, "", 0);
    EXPECT_EQ(ds.length(), 2);
}

TEST(DStr, AppendfUsesFoundationFormats) {
    struct Case {
        const char *expected;
        void (*append)(ZNDStr *);
    } cases[] = {
        {"<text>", [](ZNDStr *ds) { ZNDStr_Appendf(ds, "<%@>", @"text"); }},
        {"x and 3", [](ZNDStr *ds) { ZNDStr_Appendf(ds, "%@ and %d", @"x", 3); }},
        {"7%", [](ZNDStr *ds) { ZNDStr_Appendf(ds, "%d%%", 7); }},
        {"(null)", [](ZNDStr *ds) { ZNDStr_Appendf(ds, "%@", nil); }},
        {"\xc3\xa9t\xc3\xa9 caf\xc3\xa9",
         [](ZNDStr *ds) {
             ZNDStr_Appendf(ds, "\xc3\xa9t\xc3\xa9 %@",
                            [NSString stringWithUTF8String:"caf\xc3\xa9"]);
         }},
        {"", [](ZNDStr *ds) { ZNDStr_Appendf(ds, "%s", ""); }},
    };
    for (const Case &c : cases) {
        ZNDStrHolder ds;
        ZNDStr_Append(&ds, "pre:", -1);
        c.append(&ds);
        EXPECT_EQ(std::string(ds.c_str()), std::string("pre:") + c.expected);
        EXPECT_EQ((int)strlen(ds.c_str()), ds.length());
    }
    // Long output moves to the heap.
    ZNDStrHolder ds;
    NSMutableString *big = [NSMutableString string];
    for (int i = 0; i < 100; i++)
        [big appendString:@"abcde"];
    ZNDStr_Appendf(&ds, "%@|%s|%ld", big, "c", 42L);
    EXPECT_EQ(ds.length(), 500 + 5);
    EXPECT_EQ(std::string(ds.c_str()).substr(500), "|c|42");
    EXPECT_EQ((int)strlen(ds.c_str()), ds.length());
}

TEST(DStr, VAppendAppendsUntilNull) {
    ZNDStrHolder ds;
    ZNDStr_VAppend(&ds, "a", "b", (char *)nullptr);
    EXPECT_STREQ(ds.c_str(), "ab");
    ZNDStr_VAppend(&ds, (char *)nullptr);
    EXPECT_STREQ(ds.c_str(), "ab");
    ZNDStr_VAppend(nullptr, "a", "b", (char *)nullptr); // nothing happens
}

TEST(DStr, SplitList) {
    struct Case {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"  a\tbb  \n", {"a", "bb"}},
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"\v\f\rx y\tz", {"x", "y", "z"}},
        {"a-b,c  d", {"a-b,c", "d"}},
    };
    for (const Case &c : cases) {
        int argc = -1;
        char **argv = nullptr;
        ASSERT_EQ(ZNDStr_SplitList(c.text, &argc, &argv), 0);
        ASSERT_EQ(argc, (int)c.words.size()) << '"' << c.text << '"';
        for (int i = 0; i < argc; i++)
            EXPECT_EQ(argv[i], c.words[i]);
        EXPECT_EQ(argv[argc], nullptr);
        // One block: (white space + 2) pointers, then the words' text.
        size_t spaces = 0;
        for (const char *p = c.text; *p; p++)
            spaces += isspace((unsigned char)*p) != 0;
        EXPECT_GE(malloc_usable_size(argv), (spaces + 2) * sizeof(char *) + strlen(c.text) + 1);
        for (int i = 0; i < argc; i++)
            EXPECT_GE(argv[i], (char *)(argv + spaces + 2));
        free(argv);
    }
    int argc = 99;
    char **argv = (char **)&argc;
    EXPECT_EQ(ZNDStr_SplitList(nullptr, &argc, &argv), 1);
    EXPECT_EQ(argc, 99);
    EXPECT_EQ(argv, (char **)&argc);
}

TEST(DStr, HeapStringsBeforeAndAfterStartUp) {
    EXPECT_EQ(ZNDStr_String(nullptr), nullptr);
    ZNDStr_Dealloc(nullptr);
    // Before the core starts there is no temporary zone.
    ZNDStr *early = ZNDStr_New();
    ZNDStr_Append(early, "early", -1);
    KelCore_Init();
    ASSERT_NE(ZNZone_Temp, nullptr);
    ZNDStr *late = ZNDStr_New();
    for (int i = 0; i < 50; i++)
        ZNDStr_Append(late, "0123456789", -1);
    EXPECT_EQ(ZNDStr_Length(late), 500);
    EXPECT_STREQ(ZNDStr_String(early), "early");
    ZNDStr_Dealloc(early);
    ZNDStr_Dealloc(late);
}
