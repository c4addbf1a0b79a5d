// NSString(ZNRegex): the full selectors of every family, each in its
// RegexStruct form and its Regex form, which compiles for the call.
#import <Foundation/Foundation.h>

#include <KelCore/ZNException.h>

#include "regex/ZNRegexFind.h"

using namespace znrx;

namespace {

NSRange rangeOf(NSString *self, SEL cmd, re_pattern_buffer *regex, unsigned int options,
                int occurrence, NSRange range) {
    Search search(self, regex, cmd);
    Span within = search.span(range);
    search.checkOccurrence(occurrence);
    znre_registers match;
    return search.find(within, options, occurrence, &match) ? search.range(match, 0) : notFound;
}

NSUInteger numOf(NSString *self, SEL cmd, re_pattern_buffer *regex, NSRange range) {
    Search search(self, regex, cmd);
    return search.count(search.span(range));
}

NSValue *rangeValue(NSRange range) { return [NSValue valueWithRange:range]; }

NSMutableDictionary *grep(NSString *self, SEL cmd, re_pattern_buffer *regex, NSArray *pieces,
                          unsigned int options, int occurrence) {
    Search search(self, regex, cmd);
    search.checkOccurrence(occurrence);
    if (pieces && ![pieces isKindOfClass:[NSArray class]])
        raise(NSInvalidArgumentException, cmd, @"the pieces are not an array");
    znre_registers match;
    bool found = search.find(search.whole(), options, occurrence, &match);
    NSUInteger length = [self length];
    NSRange middle = found ? search.range(match, 0) : notFound;
    NSUInteger end = found ? NSMaxRange(middle) : length;
    int lastRegister = -1;
    for (int r = 0; found && r < ZNRE_NREGS; r++)
        if (match.start[r] >= 0)
            lastRegister = r;

    NSMutableDictionary *result = [NSMutableDictionary dictionary];
    NSUInteger count = [pieces count];
    for (NSUInteger i = 0; i < count; i++) {
        id key = [pieces objectAtIndex:i];
        if (![key isKindOfClass:[NSString class]])
            continue;
        id value = nil;
        if ([key isEqualToString:ZNRegexBeforePiece])
            value = found ? [self substringToIndex:middle.location] : [self substringFromIndex:0];
        else if ([key isEqualToString:ZNRegexMiddlePiece])
            value = found ? [self substringWithRange:middle] : @"";
        else if ([key isEqualToString:ZNRegexAfterPiece])
            value = found ? [self substringFromIndex:end] : @"";
        else if ([key isEqualToString:ZNRegexBeforeRangePiece])
            value = rangeValue(NSMakeRange(0, found ? middle.location : length));
        else if ([key isEqualToString:ZNRegexMiddleRangePiece])
            value = rangeValue(middle);
        else if ([key isEqualToString:ZNRegexAfterRangePiece])
            value = rangeValue(found ? NSMakeRange(end, length - end) : notFound);
        else if ([key isEqualToString:ZNRegexSubstringsPiece] ||
                 [key isEqualToString:ZNRegexSubrangesPiece]) {
            bool texts = [key isEqualToString:ZNRegexSubstringsPiece];
            NSMutableArray *items = [NSMutableArray array];
            for (int r = 0; r <= lastRegister; r++) {
                NSRange range = search.range(match, r);
                [items addObject:texts ? (id)search.substring(range) : (id)rangeValue(range)];
            }
            value = items;
        }
        if (value)
            [result setObject:value forKey:key];
    }
    return result;
}

// Every match of the whole string, each turned into an object by `make`.
template <class F>
NSMutableArray *eachMatch(NSString *self, SEL cmd, re_pattern_buffer *regex, F make) {
    Search search(self, regex, cmd);
    NSMutableArray *items = [NSMutableArray array];
    search.forEach(search.whole(), stepFailure, [&](const znre_registers &match) {
        [items addObject:make(search, search.range(match, 0))];
        return true;
    });
    return items;
}

NSArray *components(NSString *self, SEL cmd, re_pattern_buffer *regex) {
    Search search(self, regex, cmd);
    NSMutableArray *items = [NSMutableArray array];
    NSUInteger previous = 0;
    search.forEach(search.whole(), stepFailure, [&](const znre_registers &match) {
        NSRange range = search.range(match, 0);
        [items
            addObject:[self substringWithRange:NSMakeRange(previous, range.location - previous)]];
        previous = NSMaxRange(range);
        return true;
    });
    [items addObject:[self substringFromIndex:previous]];
    return items;
}

NSString *replaceOne(NSString *self, SEL cmd, re_pattern_buffer *regex, NSString *replacement,
                     unsigned int options, int occurrence, NSRange range) {
    Search search(self, regex, cmd);
    Span within = search.span(range);
    search.checkOccurrence(occurrence);
    if (!replacement)
        raise(NSInvalidArgumentException, cmd, @"nil replacement string");
    znre_registers match;
    if (!search.find(within, options, occurrence, &match))
        return self;
    NSRange found = search.range(match, 0);
    return [NSString stringWithFormat:@"%@%@%@", [self substringToIndex:found.location],
                                      search.expand(replacement, match, options),
                                      [self substringFromIndex:NSMaxRange(found)]];
}

NSMutableString *replaceEvery(NSString *self, SEL cmd, re_pattern_buffer *regex,
                              NSString *replacement, unsigned int options, NSRange range) {
    Search search(self, regex, cmd);
    Span within = search.span(range);
    if (!replacement)
        raise(NSInvalidArgumentException, cmd, @"nil replacement string");
    NSMutableString *result = [NSMutableString stringWithCapacity:[self length]];
    NSUInteger copied = 0;
    search.forEach(within, stepFailure, [&](const znre_registers &match) {
        NSRange found = search.range(match, 0);
        [result
            appendString:[self substringWithRange:NSMakeRange(copied, found.location - copied)]];
        [result appendString:search.expand(replacement, match, options)];
        copied = NSMaxRange(found);
        return true;
    });
    [result appendString:[self substringFromIndex:copied]];
    return result;
}

} // namespace

@implementation NSString (ZNRegex)

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence
                        range:(NSRange)range {
    return rangeOf(self, _cmd, regex, options, occurrence, range);
}

- (NSRange)rangeOfRegex:(NSString *)regex
                options:(unsigned int)options
          occurrenceNum:(int)occurrence
                  range:(NSRange)range {
    Compiled compiled(regex, options);
    return rangeOf(self, _cmd, compiled.get(), options, occurrence, range);
}

- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex
                       options:(unsigned int)options
                         range:(NSRange)range {
    (void)options;
    return numOf(self, _cmd, regex, range);
}

- (NSUInteger)numOfRegex:(NSString *)regex options:(unsigned int)options range:(NSRange)range {
    Compiled compiled(regex, options);
    return numOf(self, _cmd, compiled.get(), range);
}

- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                                 options:(unsigned int)options
                           occurrenceNum:(int)occurrence {
    return grep(self, _cmd, regex, pieces, options, occurrence);
}

- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence {
    Compiled compiled(regex, options);
    return grep(self, _cmd, compiled.get(), pieces, options, occurrence);
}

- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
              options:(unsigned int)options
        occurrenceNum:(int)occurrence {
    NSArray *pieces = piece ? [NSArray arrayWithObject:piece] : [NSArray array];
    return [grep(self, _cmd, regex, pieces, options, occurrence) objectForKey:piece];
}

- (id)grep:(NSString *)regex
         forPiece:(NSString *)piece
          options:(unsigned int)options
    occurrenceNum:(int)occurrence {
    Compiled compiled(regex, options);
    return [self grepRegexStruct:compiled.get()
                        forPiece:piece
                         options:options
                   occurrenceNum:occurrence];
}

- (NSArray *)stringsMatchedByRegexStruct:(struct re_pattern_buffer *)regex
                                 options:(unsigned int)options {
    (void)options;
    return eachMatch(self, _cmd, regex,
                     [](const Search &search, NSRange range) { return search.substring(range); });
}

- (NSArray *)stringsMatchedByRegex:(NSString *)regex options:(unsigned int)options {
    Compiled compiled(regex, options);
    return [self stringsMatchedByRegexStruct:compiled.get() options:options];
}

- (NSArray *)rangesMatchedByRegexStruct:(struct re_pattern_buffer *)regex
                                options:(unsigned int)options {
    (void)options;
    return eachMatch(self, _cmd, regex,
                     [](const Search &, NSRange range) { return rangeValue(range); });
}

- (NSArray *)rangesMatchedByRegex:(NSString *)regex options:(unsigned int)options {
    Compiled compiled(regex, options);
    return [self rangesMatchedByRegexStruct:compiled.get() options:options];
}

- (NSArray *)componentsSeparatedByRegexStruct:(struct re_pattern_buffer *)regex
                                      options:(unsigned int)options {
    (void)options;
    return components(self, _cmd, regex);
}

- (NSArray *)componentsSeparatedByRegex:(NSString *)regex options:(unsigned int)options {
    Compiled compiled(regex, options);
    return components(self, _cmd, compiled.get());
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                             occurrenceNum:(int)occurrence
                                     range:(NSRange)range {
    return replaceOne(self, _cmd, regex, replacement, options, occurrence, range);
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                       occurrenceNum:(int)occurrence
                               range:(NSRange)range {
    Compiled compiled(regex, options);
    return replaceOne(self, _cmd, compiled.get(), replacement, options, occurrence, range);
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                           options:(unsigned int)options
                                                             range:(NSRange)range {
    return replaceEvery(self, _cmd, regex, replacement, options, range);
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                     options:(unsigned int)options
                                                       range:(NSRange)range {
    Compiled compiled(regex, options);
    return replaceEvery(self, _cmd, compiled.get(), replacement, options, range);
}

- (BOOL)isValidRegex {
    NSString *pattern = self;
    id raised = ZNGuard([&] {
        Compiled compiled(pattern, 0);
        [@"foobar _20\n30baz" numOfRegexStruct:compiled.get()];
    });
    return raised == nil;
}

@end
