// The searches that every regular-expression selector shares: the n-th
// match, counting, every match, and template expansion, over a string's
// bytes with ranges converted to and from the string's indexes.
#pragma once

#import <Foundation/Foundation.h>

#include <KelCore/ZNRegexCategories.h>

#include "regex/ZNRegexText.h"

namespace znrx {

// A compiled pattern for the length of one call.
class Compiled {
  public:
    Compiled(NSString *pattern, unsigned int options) : buffer_(ZNRegex_New(pattern, options)) {}
    ~Compiled() { ZNRegex_Free(buffer_); }
    Compiled(const Compiled &) = delete;
    Compiled &operator=(const Compiled &) = delete;
    re_pattern_buffer *get() const { return buffer_; }

  private:
    re_pattern_buffer *buffer_;
};

// A byte span [from, to) of the text.
struct Span {
    int from;
    int to;
};

extern NSString *const findFailure; // "Error while searching"
extern NSString *const stepFailure; // "Error during regex search"
extern const NSRange notFound;

class Search {
  public:
    // Raises ZNRegexException when `regex` holds no compiled program.
    Search(NSString *string, re_pattern_buffer *regex, SEL selector);

    const ZNRegexText &text() const { return text_; }
    NSString *string() const { return text_.string(); }
    // A caller's range as bytes; one beyond the string raises NSRangeException.
    Span span(NSRange range) const;
    Span whole() const { return {0, text_.size()}; }
    // A negative occurrence raises NSRangeException.
    void checkOccurrence(int occurrence) const;

    // The n-th match (options 0x4, 0x8) in the span; registers in bytes,
    // the match moved outward to whole characters.
    bool find(Span within, unsigned int options, int occurrence, znre_registers *match);
    NSUInteger count(Span within);
    // Calls each(registers) for every match in the span until it answers false.
    template <class F> void forEach(Span within, NSString *failure, F each);

    // Register r of a match as a range of the string, or notFound.
    NSRange range(const znre_registers &match, int r) const;
    NSString *substring(NSRange range) const;
    // The replacement, expanded as a template when the options say so.
    NSString *expand(NSString *replacement, const znre_registers &match,
                     unsigned int options) const;

  private:
    ZNRegexText text_;
    re_pattern_buffer *regex_;
    SEL selector_;

    bool searchFrom(int from, int end, znre_registers *match, NSString *failure);
};

template <class F> void Search::forEach(Span within, NSString *failure, F each) {
    int pos = within.from;
    int previousEnd = -1;
    znre_registers match;
    while (pos <= within.to && searchFrom(pos, within.to, &match, failure)) {
        int start = match.start[0], end = match.end[0];
        // An empty match where the previous match ended is not one more.
        if (start == end && start == previousEnd) {
            if (start >= within.to)
                break;
            pos = text_.nextChar(start);
            continue;
        }
        if (!each(match))
            return;
        previousEnd = end;
        if (end > start)
            pos = end;
        else if (end >= within.to)
            break;
        else
            pos = text_.nextChar(end);
    }
}

// Raises the reason "%s: <text>" with the selector's name.
[[noreturn]] void raise(NSString *name, SEL selector, NSString *format, ...);

} // namespace znrx
