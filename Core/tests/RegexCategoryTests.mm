// The regular-expression selectors of NSString, NSMutableString and
// NSScanner: every family in both forms, ranges in the string's indexes
// over non-ASCII text, and bad input.
#include "RaisedText.h"
#include "RegexTestSupport.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>
#include <KelCore/ZNRegexCategories.h>

#include <functional>
#include <string>

namespace {

std::string str(id object) {
    if (!object)
        return "(nil)";
    return [[(NSObject *)object description] UTF8String];
}

std::string R(NSRange r) {
    if (r.location == NSNotFound)
        return "none";
    return "{" + std::to_string(r.location) + "," + std::to_string(r.length) + "}";
}

// Strings of an array joined by "|"; ranges as R() gives them.
std::string joined(NSArray *items) {
    std::string s;
    for (NSUInteger i = 0; i < [items count]; i++) {
        id item = [items objectAtIndex:i];
        if (i)
            s += "|";
        s += [item isKindOfClass:[NSValue class]] && ![item isKindOfClass:[NSString class]]
                 ? R([(NSValue *)item rangeValue])
                 : str(item);
    }
    return s;
}

NSString *S(const char *utf8) { return [NSString stringWithUTF8String:utf8]; }

class Buffer {
  public:
    Buffer(NSString *pattern, unsigned int options) : b_(ZNRegex_New(pattern, options)) {}
    ~Buffer() { ZNRegex_Free(b_); }
    re_pattern_buffer *get() const { return b_; }

  private:
    re_pattern_buffer *b_;
};

// One selector family: the Regex form and the RegexStruct form of one call.
struct Row {
    const char *what;
    const char *pattern;
    unsigned int compileOptions; // for the RegexStruct form's buffer
    std::function<std::string(NSString *)> regexForm;
    std::function<std::string(re_pattern_buffer *)> structForm;
    const char *expected;
};

TEST(RegexCategories, EverySelectorFamilyInBothForms) {
    NSString *s = @"one two three two";
    NSArray *pieces = [NSArray arrayWithObjects:ZNRegexBeforePiece, ZNRegexMiddlePiece,
                                                ZNRegexAfterPiece, ZNRegexBeforeRangePiece,
                                                ZNRegexMiddleRangePiece, ZNRegexAfterRangePiece,
                                                ZNRegexSubstringsPiece, ZNRegexSubrangesPiece,
                                                @"NoSuchPiece", [NSNumber numberWithInt:3], nil];
    auto dict = [&](NSDictionary *d) {
        std::string out;
        for (id key : {ZNRegexBeforePiece, ZNRegexMiddlePiece, ZNRegexAfterPiece,
                       ZNRegexBeforeRangePiece, ZNRegexMiddleRangePiece, ZNRegexAfterRangePiece,
                       ZNRegexSubstringsPiece, ZNRegexSubrangesPiece}) {
            id v = [d objectForKey:key];
            out += "[" +
                   (v == nil                             ? std::string("-")
                    : [v isKindOfClass:[NSArray class]]  ? joined(v)
                    : [v isKindOfClass:[NSString class]] ? str(v)
                                                         : R([(NSValue *)v rangeValue])) +
                   "]";
        }
        return out + " " + std::to_string([d count]);
    };
    NSRange tail = NSMakeRange(5, 12);
    const Row rows[] = {
        {"find", "t[a-z]*", 0, [&](NSString *p) { return R([s rangeOfRegex:p]); },
         [&](re_pattern_buffer *b) { return R([s rangeOfRegexStruct:b]); }, "{4,3}"},
        {"find occurrence", "t[a-z]*", 0,
         [&](NSString *p) { return R([s rangeOfRegex:p occurrenceNum:2]); },
         [&](re_pattern_buffer *b) { return R([s rangeOfRegexStruct:b occurrenceNum:2]); },
         "{14,3}"},
        {"find from the end", "t[a-z]*", 0,
         [&](NSString *p) { return R([s rangeOfRegex:p options:ZNRegexFromEnd occurrenceNum:1]); },
         [&](re_pattern_buffer *b) {
             return R([s rangeOfRegexStruct:b options:ZNRegexFromEnd occurrenceNum:1]);
         },
         "{8,5}"},
        {"find in a range", "t[a-z]*", 0,
         [&](NSString *p) { return R([s rangeOfRegex:p range:tail]); },
         [&](re_pattern_buffer *b) { return R([s rangeOfRegexStruct:b range:tail]); }, "{8,5}"},
        {"find anchored", "t[a-z]*", 0,
         [&](NSString *p) { return R([s rangeOfRegex:p options:ZNRegexAnchored range:tail]); },
         [&](re_pattern_buffer *b) {
             return R([s rangeOfRegexStruct:b options:ZNRegexAnchored range:tail]);
         },
         "none"},
        {"find anchored from the end", "t[a-z]*", 0,
         [&](NSString *p) {
             return R([s rangeOfRegex:p
                              options:ZNRegexAnchored | ZNRegexFromEnd
                        occurrenceNum:0
                                range:tail]);
         },
         [&](re_pattern_buffer *b) {
             return R([s rangeOfRegexStruct:b
                                    options:ZNRegexAnchored | ZNRegexFromEnd
                              occurrenceNum:0
                                      range:tail]);
         },
         "{14,3}"},
        {"find folding case", "TWO", ZNRegexCaseInsensitive,
         [&](NSString *p) { return R([s rangeOfRegex:p options:ZNRegexCaseInsensitive]); },
         [&](re_pattern_buffer *b) { return R([s rangeOfRegexStruct:b]); }, "{4,3}"},
        {"count", "t[a-z]*", 0, [&](NSString *p) { return std::to_string([s numOfRegex:p]); },
         [&](re_pattern_buffer *b) { return std::to_string([s numOfRegexStruct:b]); }, "3"},
        {"count in a range", "t[a-z]*", 0,
         [&](NSString *p) { return std::to_string([s numOfRegex:p range:tail]); },
         [&](re_pattern_buffer *b) { return std::to_string([s numOfRegexStruct:b range:tail]); },
         "2"},
        {"split", " ", 0, [&](NSString *p) { return joined([s componentsSeparatedByRegex:p]); },
         [&](re_pattern_buffer *b) { return joined([s componentsSeparatedByRegexStruct:b]); },
         "one|two|three|two"},
        {"all strings", "t\\(w\\|h\\)", 0,
         [&](NSString *p) { return joined([s stringsMatchedByRegex:p]); },
         [&](re_pattern_buffer *b) { return joined([s stringsMatchedByRegexStruct:b]); },
         "tw|th|tw"},
        {"all ranges", "o", 0, [&](NSString *p) { return joined([s rangesMatchedByRegex:p]); },
         [&](re_pattern_buffer *b) { return joined([s rangesMatchedByRegexStruct:b]); },
         "{0,1}|{6,1}|{16,1}"},
        {"grep pieces", "t\\(w\\)\\(x\\)*\\(o\\)", 0,
         [&](NSString *p) { return dict([s grep:p forPieces:pieces occurrenceNum:1]); },
         [&](re_pattern_buffer *b) {
             return dict([s grepRegexStruct:b forPieces:pieces occurrenceNum:1]);
         },
         "[one two three ][two][][{0,14}][{14,3}][{17,0}][two|w||o][{14,3}|{15,1}|none|{16,1}] 8"},
        {"grep pieces, no match", "zz\\(z\\)", 0,
         [&](NSString *p) { return dict([s grep:p forPieces:pieces]); },
         [&](re_pattern_buffer *b) { return dict([s grepRegexStruct:b forPieces:pieces]); },
         "[one two three two][][][{0,17}][none][none][][] 8"},
        {"grep one piece", "th", 0,
         [&](NSString *p) { return str([s grep:p forPiece:ZNRegexAfterPiece]); },
         [&](re_pattern_buffer *b) {
             return str([s grepRegexStruct:b forPiece:ZNRegexAfterPiece]);
         },
         "ree two"},
        {"grep an unknown piece", "th", 0,
         [&](NSString *p) { return str([s grep:p forPiece:@"Other"]); },
         [&](re_pattern_buffer *b) { return str([s grepRegexStruct:b forPiece:nil]); }, "(nil)"},
        {"replace one", "two", 0,
         [&](NSString *p) {
             return str([s stringByReplacingRegex:p withString:@"2" occurrenceNum:1]);
         },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingRegexStruct:b withString:@"2" occurrenceNum:1]);
         },
         "one two three 2"},
        {"replace one from the end", "t\\(..\\)", 0,
         [&](NSString *p) {
             return str([s stringByReplacingRegex:p
                                       withString:@"<&$1$$$&$>"
                                          options:ZNRegexTemplate | ZNRegexFromEnd
                                    occurrenceNum:2]);
         },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingRegexStruct:b
                                             withString:@"<&$1$$$&$>"
                                                options:ZNRegexTemplate | ZNRegexFromEnd
                                          occurrenceNum:2]);
         },
         "one <twowo$&$> three two"},
        {"replace one, literal text", "t\\(wo\\)", 0,
         [&](NSString *p) { return str([s stringByReplacingRegex:p withString:@"[$1&]"]); },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingRegexStruct:b withString:@"[$1&]"]);
         },
         "one [$1&] three two"},
        {"replace one, none found", "four", 0,
         [&](NSString *p) { return str([s stringByReplacingRegex:p withString:@"4"]); },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingRegexStruct:b withString:@"4"]);
         },
         "one two three two"},
        {"replace every", "t\\(w\\|h\\)", 0,
         [&](NSString *p) {
             return str([s stringByReplacingEveryOccurrenceOfRegex:p
                                                        withString:@"$1$9$"
                                                           options:ZNRegexTemplate]);
         },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingEveryOccurrenceOfRegexStruct:b
                                                              withString:@"$1$9$"
                                                                 options:ZNRegexTemplate]);
         },
         "one w$o h$ree w$o"},
        {"replace every in a range", "o", 0,
         [&](NSString *p) {
             return str([s stringByReplacingEveryOccurrenceOfRegex:p
                                                        withString:@"0"
                                                             range:NSMakeRange(1, 10)]);
         },
         [&](re_pattern_buffer *b) {
             return str([s stringByReplacingEveryOccurrenceOfRegexStruct:b
                                                              withString:@"0"
                                                                   range:NSMakeRange(1, 10)]);
         },
         "one tw0 three two"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.regexForm(S(row.pattern)), row.expected) << "Regex form";
        Buffer buffer(S(row.pattern), row.compileOptions);
        EXPECT_EQ(row.structForm(buffer.get()), row.expected) << "RegexStruct form";
        EXPECT_EQ(row.structForm(buffer.get()), row.expected) << "RegexStruct form again";
    }
}

TEST(RegexCategories, EdgeCasesOfStepping) {
    NSString *bees = @"abcbdb";
    EXPECT_EQ(R([bees rangeOfRegex:@"b" options:ZNRegexFromEnd occurrenceNum:0]), "{5,1}");
    EXPECT_EQ(R([bees rangeOfRegex:@"b" options:ZNRegexFromEnd occurrenceNum:3]), "none");
    EXPECT_EQ(R([bees rangeOfRegex:@"b" occurrenceNum:3]), "none");
    EXPECT_EQ(R([@"aaxb" rangeOfRegex:@"b" options:ZNRegexAnchored range:NSMakeRange(2, 2)]),
              "none");
    EXPECT_EQ(R([@"aaxb" rangeOfRegex:@"b" options:0 range:NSMakeRange(2, 2)]), "{3,1}");
    EXPECT_EQ(R([@"aaxb" rangeOfRegex:@"xb" options:ZNRegexAnchored range:NSMakeRange(2, 2)]),
              "{2,2}");
    // Empty matches: one per position, none right after a match.
    EXPECT_EQ(str([@"ab" stringByReplacingEveryOccurrenceOfRegex:@"x*" withString:@"-"]), "-a-b-");
    EXPECT_EQ(str([@"abb" stringByReplacingEveryOccurrenceOfRegex:@"b*" withString:@"-"]), "-a-");
    EXPECT_EQ([@"abb" numOfRegex:@"b*"], 2u);
    EXPECT_EQ(joined([@"ab" rangesMatchedByRegex:@"x*"]), "{0,0}|{1,0}|{2,0}");
    EXPECT_EQ(R([@"ab" rangeOfRegex:@"x*" occurrenceNum:2]), "{2,0}");
    EXPECT_EQ(joined([@"abc" componentsSeparatedByRegex:@"b"]), "a|c");
    EXPECT_EQ(joined([@"abc" componentsSeparatedByRegex:@"z"]), "abc");
    EXPECT_EQ(joined([@"" componentsSeparatedByRegex:@"z"]), "");
    EXPECT_EQ([[@"" componentsSeparatedByRegex:@"z"] count], 1u);
    // The range cuts the text: $ and \' match at its end.
    EXPECT_EQ(R([@"abcabc" rangeOfRegex:@"c$" range:NSMakeRange(0, 3)]), "{2,1}");
    // The text and the pattern may hold NUL characters.
    unichar withNul[] = {'a', 0, 'b'};
    NSString *nul = [NSString stringWithCharacters:withNul length:3];
    EXPECT_EQ(R([nul rangeOfRegex:@"b"]), "{2,1}");
    EXPECT_EQ(R([nul rangeOfRegex:[NSString stringWithCharacters:withNul + 1 length:2]]), "{1,2}");
}

TEST(RegexCategories, NonAsciiTextUsesTheStringsIndexes) {
    NSString *s = S("ab\xC3\xA9z\xE2\x82\xAC"
                    "a\xF0\x9F\x98\x80"
                    "b"); // "abéz€a😀b"
    ASSERT_EQ([s length], 9u);
    NSRange z = [s rangeOfRegex:@"z"];
    EXPECT_EQ(R(z), "{3,1}");
    EXPECT_EQ(str([s substringWithRange:[s rangeOfRegex:S("\xC3\xA9z")]]), "\xC3\xA9z");
    EXPECT_EQ(R([s rangeOfRegex:@"b" occurrenceNum:1]), "{8,1}");
    // A byte-wise '.' covers the whole character it starts; a pair is one character.
    EXPECT_EQ(R([S("\xC3\xA9") rangeOfRegex:@"."]), "{0,1}");
    EXPECT_EQ(joined([s rangesMatchedByRegex:@"a."]), "{0,2}|{5,3}");
    EXPECT_EQ([S("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") numOfRegex:@"."], 3u);
    EXPECT_EQ(str([S("\xC3\xA9\xF0\x9F\x98\x80") stringByReplacingEveryOccurrenceOfRegex:@"x*"
                                                                              withString:@"-"]),
              "-\xC3\xA9-\xF0\x9F\x98\x80-");
    EXPECT_EQ(joined([s componentsSeparatedByRegex:S("\xE2\x82\xAC")]),
              "ab\xC3\xA9z|a\xF0\x9F\x98\x80"
              "b");
    // Ranges in indexes, also a range that starts inside the pair.
    EXPECT_EQ(R([s rangeOfRegex:@"b" range:NSMakeRange(4, 5)]), "{8,1}");
    EXPECT_EQ(R([s rangeOfRegex:@"." range:NSMakeRange(7, 2)]), "{6,2}");
    EXPECT_EQ(R([s rangeOfRegex:@"." options:ZNRegexFromEnd range:NSMakeRange(0, 7)]), "{6,2}");
    // Case folding is ASCII only.
    EXPECT_EQ(R([S("\xC3\x89"
                   "A") rangeOfRegex:@"a"
                             options:ZNRegexCaseInsensitive]),
              "{1,1}");
    EXPECT_EQ(R([S("\xC3\x89") rangeOfRegex:S("\xC3\xA9") options:ZNRegexCaseInsensitive]), "none");
    // Registers and templates in indexes.
    NSDictionary *d = [s grep:@"\\(.\\)z"
                    forPieces:[NSArray arrayWithObject:ZNRegexSubrangesPiece]];
    EXPECT_EQ(joined([d objectForKey:ZNRegexSubrangesPiece]), "{2,2}|{2,1}");
    EXPECT_EQ(str([s stringByReplacingRegex:@"z\\(.\\)"
                                 withString:@"[$1]"
                                    options:ZNRegexTemplate]),
              "ab\xC3\xA9[\xE2\x82\xAC]a\xF0\x9F\x98\x80"
              "b");
    // A lone surrogate has bytes too.
    NSString *broken = [NSString stringWithFormat:@"a%Cb", (unichar)0xD800];
    ASSERT_EQ([broken length], 3u);
    EXPECT_EQ(R([broken rangeOfRegex:@"b"]), "{2,1}");
    EXPECT_EQ([broken numOfRegex:@"."], 3u);
}

TEST(RegexCategories, MutableStringsReplaceInPlace) {
    NSMutableString *m = [NSMutableString stringWithString:@"a1b22c333"];
    [m replaceRegex:@"[0-9]+" withString:@"<&>" options:ZNRegexTemplate occurrenceNum:1];
    EXPECT_EQ(str(m), "a1b<22>c333");
    [m replaceRegex:@"[0-9]+" withString:@"#" options:ZNRegexFromEnd];
    EXPECT_EQ(str(m), "a1b<22>c#");
    [m replaceRegex:@"B" withString:@"_" options:ZNRegexCaseInsensitive];
    EXPECT_EQ(str(m), "a1_<22>c#");
    [m replaceRegex:@"zz" withString:@"!"];
    EXPECT_EQ(str(m), "a1_<22>c#");
    [m replaceEveryOccurrenceOfRegex:@"[0-9]" withString:@"." range:NSMakeRange(0, 6)];
    EXPECT_EQ(str(m), "a._<..>c#");
    Buffer letters(@"[a-z]", 0);
    [m replaceEveryOccurrenceOfRegexStruct:letters.get() withString:@"L"];
    EXPECT_EQ(str(m), "L._<..>L#");
    [m replaceRegexStruct:letters.get() withString:@"x" occurrenceNum:0 range:NSMakeRange(0, 3)];
    EXPECT_EQ(str(m), "L._<..>L#");
    Buffer capital(@"L", 0);
    [m replaceRegexStruct:capital.get()
               withString:@"l"
                  options:0
            occurrenceNum:1
                    range:NSMakeRange(0, 9)];
    EXPECT_EQ(str(m), "L._<..>l#");
}

TEST(RegexCategories, ScannersScanMatchesAndTextUpToThem) {
    NSScanner *scanner = [NSScanner scannerWithString:@"  Key = value; NEXT"];
    [scanner setCaseSensitive:NO];
    NSString *found = nil;
    EXPECT_TRUE([scanner scanRegex:@"key" intoString:&found]);
    EXPECT_EQ(str(found), "Key");
    EXPECT_EQ([scanner scanLocation], 5u);
    EXPECT_FALSE([scanner scanRegex:@"value" intoString:&found]);
    EXPECT_EQ([scanner scanLocation], 5u);
    EXPECT_TRUE([scanner scanRegex:@"=" intoString:nullptr]);
    EXPECT_TRUE([scanner scanUpToRegex:@"; *" intoString:&found]);
    EXPECT_EQ(str(found), "value");
    EXPECT_FALSE([scanner scanUpToRegex:@";" intoString:&found]);
    EXPECT_TRUE([scanner scanRegex:@"; *" intoString:nullptr]);
    EXPECT_TRUE([scanner scanRegex:@"next" intoString:&found]);
    EXPECT_EQ(str(found), "NEXT");
    EXPECT_FALSE([scanner scanUpToRegex:@"x" intoString:&found]);

    // Case sensitive, and the RegexStruct forms; the rest when nothing matches.
    NSScanner *exact = [NSScanner scannerWithString:S("a\xC3\xA9 Bb b")];
    [exact setCaseSensitive:YES];
    EXPECT_FALSE([exact scanRegex:@"A" intoString:&found]);
    EXPECT_TRUE([exact scanUpToRegex:@"b" intoString:&found]);
    EXPECT_EQ(str(found), "a\xC3\xA9 B");
    EXPECT_EQ([exact scanLocation], 4u);
    Buffer blank(@"q", 0), letter(@"[a-z]", 0);
    EXPECT_TRUE([exact scanRegexStruct:letter.get() intoString:&found]);
    EXPECT_TRUE([exact scanUpToRegexStruct:blank.get() intoString:&found]);
    EXPECT_EQ(str(found), "b");
    EXPECT_TRUE([exact isAtEnd]);
}

TEST(RegexCategories, BadInputRaises) {
    NSString *s = @"abc";
    const struct {
        std::function<void()> work;
        const char *expected;
    } cases[] = {
        {[&] { [s rangeOfRegex:nil]; }, "ZNRegexException: ZNRegex_New(): nil regex string"},
        {[&] { [s rangeOfRegex:(NSString *)[NSNumber numberWithInt:1]]; },
         "ZNRegexException: ZNRegex_New(): regex 1 is not a string"},
        {[&] { [s numOfRegex:@"\\(a"]; },
         "ZNRegexException: ZNRegex_New(): Malformed regular expression '\\(a': Badly placed "
         "parenthesis"},
        {[&] { [s rangeOfRegex:@"a" range:NSMakeRange(2, 2)]; },
         "NSRangeException: rangeOfRegex:options:occurrenceNum:range:: range {2, 2} beyond the "
         "string's length 3"},
        {[&] { [s numOfRegex:@"a" range:NSMakeRange(4, 0)]; },
         "NSRangeException: numOfRegex:options:range:: range {4, 0} beyond the string's length 3"},
        {[&] {
             NSRange huge = {1, NSUIntegerMax};
             [s stringByReplacingEveryOccurrenceOfRegex:@"a" withString:@"" range:huge];
         },
         "NSRangeException: stringByReplacingEveryOccurrenceOfRegex:withString:options:range:: "
         "range {1, 18446744073709551615} beyond the string's length 3"},
        {[&] { [s rangeOfRegex:@"a" occurrenceNum:-1]; },
         "NSRangeException: rangeOfRegex:options:occurrenceNum:range:: occurrence -1 is negative"},
        {[&] { [s stringByReplacingRegex:@"a" withString:nil]; },
         "NSInvalidArgumentException: stringByReplacingRegex:withString:options:occurrenceNum:"
         "range:: nil replacement string"},
        {[&] { [s grep:@"a" forPieces:(NSArray *)@"x"]; },
         "NSInvalidArgumentException: grep:forPieces:options:occurrenceNum:: the pieces are not "
         "an array"},
        {[&] { [s rangeOfRegexStruct:nullptr]; },
         "ZNRegexException: rangeOfRegexStruct:options:occurrenceNum:range:: no compiled regular "
         "expression"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(raised(c.work), c.expected);
    NSMutableString *m = [NSMutableString stringWithString:@"abc"];
    EXPECT_EQ(raised([&] { [m replaceRegex:@"a" withString:@"x" range:NSMakeRange(0, 9)]; }),
              "NSRangeException: replaceRegexStruct:withString:options:occurrenceNum:range:: "
              "range {0, 9} beyond the string's length 3");
    EXPECT_EQ(str(m), "abc");

    // A search that needs more than the failure stack holds.
    NSString *as = [@"" stringByPaddingToLength:5000 withString:@"a" startingAtIndex:0];
    EXPECT_EQ(raised([&] { [as rangeOfRegex:@"\\(a\\|b\\)*c"]; }),
              "ZNRegexException: Error while searching");
    EXPECT_EQ(raised([&] { [as numOfRegex:@"\\(a\\|b\\)*c"]; }),
              "ZNRegexException: Error during regex search");
    EXPECT_EQ(raised([&] { [as componentsSeparatedByRegex:@"\\(a\\|b\\)*c"]; }),
              "ZNRegexException: Error during regex search");
}

TEST(RegexCategories, IsValidRegex) {
    EXPECT_TRUE([@"a\\|b*" isValidRegex]);
    EXPECT_TRUE([@"" isValidRegex]);
    EXPECT_FALSE([@"\\(a" isValidRegex]);
    EXPECT_FALSE([@"[a" isValidRegex]);
    EXPECT_FALSE([@"\\0" isValidRegex]);
}

} // namespace
