// The typedef registry.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include "LogCapture.h"
#include "OwnProcess.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The tests use encodings that the core's own typedef table leaves alone,
// and look only at the entries they made: the registry lives for the process.
TEST(Typedef, DefineModes) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNTypedef_Define("foo", "i", 0, &err), 0);
    EXPECT_STREQ(ZNTypedef_Lookup("foo"), "i");
    EXPECT_EQ(ZNTypedef_Define("foo", "i", 0, &err), 0); // the same text again
    EXPECT_EQ(ZNTypedef_Define("foo", "B", 0, &err), 1);
    EXPECT_STREQ(err.c_str(), "type foo already defined as i");
    EXPECT_STREQ(ZNTypedef_Lookup("foo"), "i");
    EXPECT_EQ(ZNTypedef_NameOf("B"), nullptr);

    // Mode 1 keeps the name's definition but adds the reverse entry.
    EXPECT_EQ(ZNTypedef_Define("foo", "B", 1, nullptr), 0);
    EXPECT_STREQ(ZNTypedef_Lookup("foo"), "i");
    EXPECT_STREQ(ZNTypedef_NameOf("B"), "foo");

    // Mode 2 replaces; a text looked up before stays readable.
    const char *old = ZNTypedef_Lookup("foo");
    EXPECT_EQ(ZNTypedef_Define("foo", "f", 2, nullptr), 0);
    EXPECT_STREQ(ZNTypedef_Lookup("foo"), "f");
    EXPECT_STREQ(ZNTypedef_NameOf("f"), "foo");
    EXPECT_STREQ(old, "i");

    EXPECT_EQ(ZNTypedef_Define(nullptr, "i", 0, nullptr), 0);
    EXPECT_EQ(ZNTypedef_Define("bar", nullptr, 0, nullptr), 0);
    EXPECT_EQ(ZNTypedef_Lookup("bar"), nullptr);
    EXPECT_EQ(ZNTypedef_Lookup(nullptr), nullptr);
}

TEST(Typedef, TildeStandsForABlank) {
    const char *name = "unsigned~long";
    EXPECT_EQ(ZNTypedef_Define(name, "L", 0, nullptr), 0);
    EXPECT_STREQ(name, "unsigned~long");
    EXPECT_STREQ(ZNTypedef_Lookup("unsigned long"), "L");
    EXPECT_EQ(ZNTypedef_Lookup("unsigned~long"), nullptr);
    EXPECT_STREQ(ZNTypedef_NameOf("L"), "unsigned long");
}

TEST(Typedef, NameOfAnEncoding) {
    ZNTypedef_Define("first", "t", 0, nullptr);
    ZNTypedef_Define("second", "t", 0, nullptr);
    EXPECT_STREQ(ZNTypedef_NameOf("t"), "first");
    ZNTypedef_Define("third", "t", 2, nullptr);
    EXPECT_STREQ(ZNTypedef_NameOf("t"), "third");
    EXPECT_STREQ(ZNTypedef_NameOf("t16@0:8"), "third"); // the first type of a list
    EXPECT_EQ(ZNTypedef_NameOf("T"), nullptr);

    // An encoding with element names is found without them too.
    ZNTypedef_Define("struct pt", "{pt=\"x\"i\"y\"i}", 0, nullptr);
    EXPECT_STREQ(ZNTypedef_NameOf("{pt=\"x\"i\"y\"i}"), "struct pt");
    EXPECT_STREQ(ZNTypedef_NameOf("{pt=ii}"), "struct pt");
}

TEST(Typedef, StructuresByTag) {
    ZNTypedef_Define("struct foo", "{foo=\"a\"i\"b\"d}", 0, nullptr);
    ZNTypedef_Define("struct NSThing", "{_NSThing=cc}", 0, nullptr);
    const char *ref = "{foo}";
    EXPECT_STREQ(ZNType_StructByTag(ref), "{foo=\"a\"i\"b\"d}");
    EXPECT_EQ(ZNType_Size(ref), 16);
    EXPECT_EQ(ZNType_Alignment(ref), 8);
    EXPECT_EQ(ZNType_Size("{?=c{foo}}"), 24);
    EXPECT_STREQ(ZNType_StructByTag("{_NSThing}"), "{_NSThing=cc}");
    const char *unknown = "{bar=i}";
    EXPECT_EQ(ZNType_StructByTag(unknown), unknown);

    LogCapture log;
    const char *notStruct = "i";
    EXPECT_EQ(ZNType_StructByTag(notStruct), notStruct);
    EXPECT_EQ(ZNType_StructByTag(nullptr), nullptr);
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.contains("Assertion failed"));

    // A structure that contains itself cannot be sized, and does not recurse away.
    ZNTypedef_Define("struct loop", "{loop=i{loop}}", 0, nullptr);
    EXPECT_EQ(ZNType_Size("{loop}"), -1);
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// The next three see the whole registry, which nothing empties: each
// needs a process where no other test defined types.
TEST(Typedef, DumpReadsBackAsTypedefLines) {
    KEL_TEST_OWN_PROCESS();
    ZNTypedef_Define("unsigned long", "L", 0, nullptr);
    ZNTypedef_Define("int32", "i", 0, nullptr);
    ZNTypedef_Define("unsigned~long~long", "Q", 0, nullptr);
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = open_memstream(&text, &size);
    ZNTypedef_Dump(stream);
    fclose(stream);
    std::vector<std::string> dump = lines(text);
    free(text);
    ASSERT_GE(dump.size(), 5u);
    EXPECT_EQ(dump.front(), "# Typedef dump");
    EXPECT_EQ(dump.back(), "# End of Typedef dump");
    std::set<std::string> entries(dump.begin() + 1, dump.end() - 1);
    for (const char *line : {"%unsigned~long L", "%int32 i", "%unsigned~long~long Q"})
        EXPECT_EQ(entries.count(line), 1u) << line;
    EXPECT_EQ(entries.size(), dump.size() - 2); // one line per name
}

TEST(Typedef, PrintShowsBothTables) {
    KEL_TEST_OWN_PROCESS();
    ZNTypedef_Define("unsigned long", "L", 0, nullptr);
    testing::internal::CaptureStdout();
    ZNTypedef_Print();
    std::vector<std::string> out = lines(testing::internal::GetCapturedStdout());
    const std::string rule(48, '-');
    ASSERT_GE(out.size(), 5u);
    auto second = std::find(out.begin() + 1, out.end(), rule);
    ASSERT_NE(second, out.end());
    EXPECT_EQ(out.front(), rule);
    EXPECT_EQ(out.back(), rule);
    EXPECT_NE(std::find(out.begin() + 1, second, "unsigned long: L"), second);
    EXPECT_NE(std::find(second + 1, out.end() - 1, "L: unsigned long"), out.end() - 1);
}

TEST(Typedef, Enumerate) {
    KEL_TEST_OWN_PROCESS();
    ZNTypedef_Define("one", "i", 0, nullptr);
    ZNTypedef_Define("two", "{?=\"a\"c}", 0, nullptr);
    std::set<std::string> names, encodings;
    auto collect = [](void *context, const char *key, void *) {
        static_cast<std::set<std::string> *>(context)->insert(key);
        return 0;
    };
    EXPECT_EQ(ZNTypedef_Enumerate(&names, collect, nullptr), 0);
    EXPECT_EQ(names.count("one") + names.count("two"), 2u);
    EXPECT_EQ(ZNTypedef_EnumerateEncodings(&encodings, collect, nullptr), 0);
    for (const char *encoding : {"i", "{?=\"a\"c}", "{?=c}"})
        EXPECT_EQ(encodings.count(encoding), 1u) << encoding;

    int calls = 0;
    auto stop = [](void *context, const char *, void *data) {
        ++*static_cast<int *>(context);
        return *static_cast<int *>(data);
    };
    int answer = 7;
    EXPECT_EQ(ZNTypedef_Enumerate(&calls, stop, &answer), 7);
    EXPECT_EQ(calls, 1);

    // Definitions made while enumerating do not disturb the walk.
    auto define = [](void *, const char *key, void *) {
        return ZNTypedef_Define((std::string(key) + "_copy").c_str(), "c", 0, nullptr);
    };
    EXPECT_EQ(ZNTypedef_Enumerate(nullptr, define, nullptr), 0);
    EXPECT_STREQ(ZNTypedef_Lookup("one_copy"), "c");
}

TEST(Typedef, LoadFileNeedsTheTableReader) {
    ZNDStrHolder err;
    EXPECT_EQ(ZNTypedef_LoadFile("/nonexistent.types", &err), 1);
    EXPECT_STREQ(err.c_str(), "cannot open file '/nonexistent.types'");
}

// The core's own table names the Foundation and C library types with the
// encodings the compiler gives them; the parser and the C text writer use
// them.
TEST(Typedef, FoundationTypesFromTheCoresTable) {
    KelCore_Init();
    const struct {
        const char *name;
        const char *encoding;
    } cases[] = {
        {"BOOL", @encode(BOOL)},
        {"NSInteger", @encode(NSInteger)},
        {"NSUInteger", @encode(NSUInteger)},
        {"unichar", @encode(unichar)},
        {"NSTimeInterval", @encode(NSTimeInterval)},
        {"CGFloat", @encode(CGFloat)},
        {"NSRange", @encode(NSRange)},
        {"NSPoint", @encode(NSPoint)},
        {"NSSize", @encode(NSSize)},
        {"NSRect", @encode(NSRect)},
        {"NSRangePointer", @encode(NSRangePointer)},
        {"NSZone", @encode(NSZone)},
        {"NSComparisonResult", @encode(NSComparisonResult)},
        {"NSStringEncoding", @encode(NSStringEncoding)},
        {"struct _NSRect", @encode(struct _NSRect)},
        {"size_t", @encode(size_t)},
        {"ssize_t", @encode(ssize_t)},
        {"uint8_t", @encode(uint8_t)},
        {"int64_t", @encode(int64_t)},
        {"wchar_t", @encode(wchar_t)},
        {"FILE", "{_IO_FILE}"}, // opaque: only pointed at
    };
    for (const auto &c : cases)
        EXPECT_STREQ(ZNTypedef_Lookup(c.name), c.encoding) << c.name;
    EXPECT_STREQ(ZNTypedef_NameOf(@encode(NSRect)), "NSRect");
    EXPECT_EQ(ZNType_Size("{_NSRange}"), (long)sizeof(NSRange)); // by its tag

    ZNLang *objc = ZNLang_Find("ObjC");
    ZNDStrHolder params;
    EXPECT_EQ(ZNCDecl_ParseParams(objc, "NSRect r, BOOL b, NSUInteger n, NSZone *z", &params), 0)
        << params.c_str();
    EXPECT_EQ(std::string(params.c_str()), std::string(@encode(NSRect)) + @encode(BOOL) +
                                               @encode(NSUInteger) + "^" + @encode(NSZone));
    ZNDStrHolder text;
    EXPECT_EQ(ZNType_ToCText(objc, @encode(NSRect), &text), 0);
    EXPECT_STREQ(text.c_str(), "NSRect");
}

} // namespace
