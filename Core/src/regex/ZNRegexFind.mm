// The searches shared by the regular-expression selectors.
#include "regex/ZNRegexFind.h"

#include <stdarg.h>

#include <vector>

namespace znrx {

NSString *const findFailure = @"Error while searching";
NSString *const stepFailure = @"Error during regex search";
const NSRange notFound = {NSNotFound, 0};

void raise(NSString *name, SEL selector, NSString *format, ...) {
    va_list args;
    va_start(args, format);
    NSString *text = [[[NSString alloc] initWithFormat:format arguments:args] autorelease];
    va_end(args);
    [NSException raise:name format:@"%s: %@", selector ? sel_getName(selector) : "?", text];
    __builtin_unreachable();
}

Search::Search(NSString *string, re_pattern_buffer *regex, SEL selector)
    : text_(string), regex_(regex), selector_(selector) {
    if (!regex || !regex->buffer || regex->used <= 0)
        raise(ZNRegexException, selector, @"no compiled regular expression");
}

Span Search::span(NSRange range) const {
    NSUInteger length = text_.length();
    if (range.location > length || range.length > length - range.location)
        raise(NSRangeException, selector_, @"range {%lu, %lu} beyond the string's length %lu",
              (unsigned long)range.location, (unsigned long)range.length, (unsigned long)length);
    return {text_.byteAtOrBefore(range.location),
            text_.byteAtOrAfter(range.location + range.length)};
}

void Search::checkOccurrence(int occurrence) const {
    if (occurrence < 0)
        raise(NSRangeException, selector_, @"occurrence %d is negative", occurrence);
}

// The first match starting in [from, end] of the text cut at `end`.
bool Search::searchFrom(int from, int end, znre_registers *match, NSString *failure) {
    int at =
        znre_search_pattern_2(regex_, text_.bytes(), end, nullptr, 0, from, end - from, match, end);
    if (at == -2)
        [NSException raise:ZNRegexException format:@"%@", failure];
    if (at < 0)
        return false;
    match->start[0] = text_.charStart(match->start[0]);
    match->end[0] = text_.charEnd(match->end[0]);
    return true;
}

NSUInteger Search::count(Span within) {
    NSUInteger n = 0;
    forEach(within, stepFailure, [&](const znre_registers &) {
        n++;
        return true;
    });
    return n;
}

bool Search::find(Span within, unsigned int options, int occurrence, znre_registers *match) {
    bool fromEnd = options & ZNRegexFromEnd;
    bool anchored = options & ZNRegexAnchored;
    if (anchored && !fromEnd && occurrence == 0) {
        // Only a match at the range start can be the first one there.
        int length = znre_match_pattern_2(regex_, text_.bytes(), within.to, nullptr, 0, within.from,
                                          match, within.to);
        if (length == -2)
            [NSException raise:ZNRegexException format:@"%@", findFailure];
        if (length < 0)
            return false;
        match->end[0] = text_.charEnd(match->end[0]);
        return true;
    }
    long wanted = occurrence;
    if (fromEnd) {
        NSUInteger total = 0;
        forEach(within, findFailure, [&](const znre_registers &) {
            total++;
            return true;
        });
        wanted = (long)total - 1 - occurrence;
        if (wanted < 0)
            return false;
    }
    long seen = 0;
    bool found = false;
    forEach(within, findFailure, [&](const znre_registers &m) {
        if (seen++ < wanted)
            return true;
        *match = m;
        found = true;
        return false;
    });
    if (!found)
        return false;
    if (anchored)
        return fromEnd ? match->end[0] == within.to : match->start[0] == within.from;
    return true;
}

NSRange Search::range(const znre_registers &match, int r) const {
    if (match.start[r] < 0 || match.end[r] < 0)
        return notFound;
    return text_.unitRange(match.start[r], match.end[r]);
}

NSString *Search::substring(NSRange range) const {
    return range.location == NSNotFound ? @"" : [string() substringWithRange:range];
}

NSString *Search::expand(NSString *replacement, const znre_registers &match,
                         unsigned int options) const {
    if (!replacement)
        raise(NSInvalidArgumentException, selector_, @"nil replacement string");
    if (!(options & ZNRegexTemplate))
        return replacement;
    NSUInteger length = [replacement length];
    std::vector<unichar> units(length);
    if (length)
        [replacement getCharacters:units.data() range:NSMakeRange(0, length)];
    NSMutableString *out = [NSMutableString stringWithCapacity:length];
    NSUInteger copied = 0; // units before this one are in `out`
    auto flush = [&](NSUInteger upTo) {
        if (upTo > copied)
            [out appendString:[replacement substringWithRange:NSMakeRange(copied, upTo - copied)]];
    };
    for (NSUInteger i = 0; i < length; i++) {
        unichar c = units[i];
        if (c == '&') {
            flush(i);
            [out appendString:substring(range(match, 0))];
            copied = i + 1;
        } else if (c == '$' && i + 1 < length) {
            unichar next = units[i + 1];
            if (next >= '0' && next <= '9') {
                flush(i);
                [out appendString:substring(range(match, next - '0'))];
                copied = i + 2;
                i++;
            } else if (next == '$' || next == '&') {
                flush(i);
                copied = i + 1; // the second character is copied as it is
                i++;
            }
        }
    }
    flush(length);
    return out;
}

} // namespace znrx
