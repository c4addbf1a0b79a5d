// Browser paths: parsing, printing and the per-step lists.
#include <gtest/gtest.h>

#import <Foundation/Foundation.h>
#import <KelBrowser/ZNYBPath.h>

#include <string>
#include <vector>

namespace {
using Strings = std::vector<std::string>;

struct Steps {
    Strings categories, filters, cells;
};

Steps stepsOf(ZNYBPath *path) {
    Steps steps;
    for (unsigned i = 0; i < [path categoryCount]; i++) {
        steps.categories.push_back([[path selectedCategoryNameAtIndex:i] UTF8String]);
        steps.filters.push_back([[path filterAtIndex:i] UTF8String]);
    }
    for (unsigned i = 0; i < [path cellCount]; i++)
        steps.cells.push_back([[path selectedCellNameAtIndex:i] UTF8String]);
    return steps;
}

NSString *ns(const std::string &text) { return [NSString stringWithUTF8String:text.c_str()]; }

struct ParseCase {
    const char *text;
    Steps steps;
    const char *printed;
};

const ParseCase kParsed[] = {
    {"", {}, ""},
    {"/", {}, ""},
    {"root classes", {{"root classes"}, {""}, {}}, "root classes"},
    {"root classes:NSObject/subclasses~View:NSView/methods",
     {{"root classes", "subclasses", "methods"}, {"", "View", ""}, {"NSObject", "NSView"}},
     "root classes:NSObject/subclasses~View:NSView/methods"},
    {"/a:x/b~f:y/c", {{"a", "b", "c"}, {"", "f", ""}, {"x", "y"}}, "a:x/b~f:y/c"},
    {"a:", {{"a"}, {""}, {}}, "a"},
    {"a~", {{"a"}, {""}, {}}, "a"},
    {"a~:x", {{"a"}, {""}, {}}, "a"}, // an empty filter before ':' ends the path
    {"a:x:y", {{"a"}, {""}, {"x:y"}}, "a:x:y"},
    {"a:x~y/b", {{"a", "b"}, {"", ""}, {"x~y"}}, "a:x~y/b"},
    {"a~f~g:c", {{"a"}, {"f~g"}, {"c"}}, "a~f~g:c"},
    {"a:x/", {{"a"}, {""}, {"x"}}, "a:x"},
    {"all instantiated subclasses~*View:NSView",
     {{"all instantiated subclasses"}, {"*View"}, {"NSView"}},
     "all instantiated subclasses~*View:NSView"},
};

TEST(BrowserPath, ParsesAndPrintsTheTextForm) {
    for (const ParseCase &c : kParsed) {
        SCOPED_TRACE(c.text);
        ZNYBPath *path = [ZNYBPath pathWithString:ns(c.text)];
        ASSERT_NE(path, nil);
        Steps steps = stepsOf(path);
        EXPECT_EQ(steps.categories, c.steps.categories);
        EXPECT_EQ(steps.filters, c.steps.filters);
        EXPECT_EQ(steps.cells, c.steps.cells);
        EXPECT_EQ(std::string([[path description] UTF8String]), c.printed);

        // The printed form parses back to the same lists.
        ZNYBPath *again = [ZNYBPath pathWithString:[path description]];
        ASSERT_NE(again, nil);
        Steps back = stepsOf(again);
        EXPECT_EQ(back.categories, steps.categories);
        EXPECT_EQ(back.filters, steps.filters);
        EXPECT_EQ(back.cells, steps.cells);
    }
}

TEST(BrowserPath, TextsThatAreNotPaths) {
    const char *bad[] = {"a/b",    "a~x/y", "a:/b",  ":x",     "~f",     "//a",
                         "a:x//b", "/:",    "a:x/~", "a:x/:y", "x~a/b:c"};
    for (const char *text : bad)
        EXPECT_EQ([ZNYBPath pathWithString:ns(text)], nil) << text;
    EXPECT_EQ([ZNYBPath pathWithString:nil], nil);
    EXPECT_EQ([ZNYBPath pathWithString:(NSString *)[NSNumber numberWithInt:3]], nil);
}

TEST(BrowserPath, SettersReplaceAppendOrIgnore) {
    ZNYBPath *path = [ZNYBPath pathWithString:@"a:x/b"];
    ASSERT_NE(path, nil);
    EXPECT_EQ([path selectedCategoryNameAtIndex:5], nil);
    EXPECT_EQ([path filterAtIndex:2], nil);
    EXPECT_EQ([path selectedCellNameAtIndex:1], nil);

    [path setSelectedCategoryName:@"z" atIndex:5]; // beyond: nothing
    [path setFilter:@"q" atIndex:5];
    [path setSelectedCellName:@"w" atIndex:5];
    EXPECT_EQ([path categoryCount], 2u);
    EXPECT_EQ([path cellCount], 1u);

    [path setSelectedCategoryName:@"A" atIndex:0]; // below: replaced
    [path setSelectedCellName:@"y" atIndex:1];     // at the count: appended
    [path setSelectedCategoryName:@"c" atIndex:2];
    [path setFilter:@"f" atIndex:2];
    EXPECT_EQ([path categoryCount], 3u);
    EXPECT_EQ([path cellCount], 2u);
    EXPECT_EQ(std::string([[path description] UTF8String]), "A:x/b:y/c~f");

    ZNYBPath *empty = [[[ZNYBPath alloc] init] autorelease];
    EXPECT_EQ([empty categoryCount], 0u);
    EXPECT_EQ(std::string([[empty description] UTF8String]), "");
}

// Printing stops at a step without a category and skips a missing cell.
TEST(BrowserPath, PrintsWhatCanBeWritten) {
    ZNYBPath *path = [[[ZNYBPath alloc] init] autorelease];
    [path setSelectedCategoryName:@"a" atIndex:0];
    [path setFilter:@"" atIndex:0];
    [path setSelectedCategoryName:@"b" atIndex:1];
    [path setSelectedCellName:@"" atIndex:0];
    [path setSelectedCellName:@"y" atIndex:1];
    EXPECT_EQ(std::string([[path description] UTF8String]), "a/b:y");
    [path setSelectedCategoryName:@"" atIndex:0];
    EXPECT_EQ(std::string([[path description] UTF8String]), "");
}
} // namespace
