/*
 * Regular expressions on NSString, NSMutableString and NSScanner, through
 * the core's engine (ZNRegex.h).
 *
 * The engine runs over the receiver's UTF-8 bytes; every range and offset
 * that a selector takes or returns is in the string's own indexes (those
 * of -length and -substringWithRange:).  A match boundary inside a
 * character moves outward to the character's edge, and the step after an
 * empty match is one character.  '.', sets, \w and case folding act on
 * bytes, so they see only ASCII characters as themselves.  The shorter
 * selectors take options 0, occurrence 0 and the range {0, -length}.
 *
 * Every operation exists with the pattern as an NSString ("Regex"
 * selectors, compiled for the call) and as a compiled buffer from
 * ZNRegex_New ("RegexStruct" selectors); a compiled buffer serves one
 * thread at a time.  A nil or malformed pattern and a failure of the
 * engine raise ZNRegexException; a range beyond the string or a negative
 * occurrence raises NSRangeException.
 */
#ifndef KELCORE_ZNREGEXCATEGORIES_H
#define KELCORE_ZNREGEXCATEGORIES_H

#include <KelCore/ZNDefs.h>
#include <KelCore/ZNRegex.h>

/* Options. */
#define ZNRegexCaseInsensitive 0x1 /* "A"-"Z" match "a"-"z" (ZNRegex_New) */
#define ZNRegexFromEnd 0x4         /* the occurrence counts back from the last match */
#define ZNRegexAnchored 0x8    /* the match starts at the range start (with 0x4 ends at its end) */
#define ZNRegexFastmap 0x1000  /* ZNRegex_New builds a fastmap */
#define ZNRegexTemplate 0x2000 /* the replacement is a template: & $0-$9 $$ $& */

ZN_BEGIN_DECLS

/* "ZNRegexException". */
ZN_EXPORT extern id ZNRegexException;

/* Piece keys of the grep selectors; each text equals its name. */
ZN_EXPORT extern id ZNRegexBeforePiece;
ZN_EXPORT extern id ZNRegexMiddlePiece;
ZN_EXPORT extern id ZNRegexAfterPiece;
ZN_EXPORT extern id ZNRegexBeforeRangePiece;
ZN_EXPORT extern id ZNRegexMiddleRangePiece;
ZN_EXPORT extern id ZNRegexAfterRangePiece;
ZN_EXPORT extern id ZNRegexSubstringsPiece;
ZN_EXPORT extern id ZNRegexSubrangesPiece;

/*
 * Compiles an NSString pattern (options 0x1 and 0x1000 apply) into a new
 * buffer with a translate table.  Raises ZNRegexException "ZNRegex_New():
 * nil regex string", or "ZNRegex_New(): Malformed regular expression
 * '<pattern>': <engine text>" (nothing is left allocated).
 */
ZNRE_API struct re_pattern_buffer *ZNRegex_New(id pattern, unsigned int options);
/* Frees the program, fastmap, translate table and buffer; null does nothing. */
ZNRE_API void ZNRegex_Free(struct re_pattern_buffer *buffer);

ZN_END_DECLS

#ifdef __OBJC__
#import <Foundation/Foundation.h>

@interface NSString (ZNRegex)

/* The n-th match in the range (0x4 counts from the last; 0x8 anchors it), or {NSNotFound, 0}. */
- (NSRange)rangeOfRegex:(NSString *)regex
                options:(unsigned int)options
          occurrenceNum:(int)occurrence
                  range:(NSRange)range;

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence
                        range:(NSRange)range;

/* The number of matches in the range. */
- (NSUInteger)numOfRegex:(NSString *)regex options:(unsigned int)options range:(NSRange)range;

- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex
                       options:(unsigned int)options
                         range:(NSRange)range;

/*
 * Pieces around the n-th match of the whole string, one entry per
 * requested piece key: the texts before, of and after the match, their
 * ranges, and the registers' texts and ranges (up to the last register
 * that took part).
 */
- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence;

- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                                 options:(unsigned int)options
                           occurrenceNum:(int)occurrence;

/* One piece: the entry of the one-key dictionary (nil for an unknown key). */
- (id)grep:(NSString *)regex
         forPiece:(NSString *)piece
          options:(unsigned int)options
    occurrenceNum:(int)occurrence;

- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
              options:(unsigned int)options
        occurrenceNum:(int)occurrence;

/* Every match of the whole string: the texts, the ranges (NSValue), the texts between. */
- (NSArray *)stringsMatchedByRegex:(NSString *)regex options:(unsigned int)options;

- (NSArray *)stringsMatchedByRegexStruct:(struct re_pattern_buffer *)regex
                                 options:(unsigned int)options;

- (NSArray *)rangesMatchedByRegex:(NSString *)regex options:(unsigned int)options;

- (NSArray *)rangesMatchedByRegexStruct:(struct re_pattern_buffer *)regex
                                options:(unsigned int)options;

- (NSArray *)componentsSeparatedByRegex:(NSString *)regex options:(unsigned int)options;

- (NSArray *)componentsSeparatedByRegexStruct:(struct re_pattern_buffer *)regex
                                      options:(unsigned int)options;

/* A new string with the n-th match in the range replaced; the receiver when there is none. */
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                       occurrenceNum:(int)occurrence
                               range:(NSRange)range;

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                             occurrenceNum:(int)occurrence
                                     range:(NSRange)range;

/* A new mutable string with every match in the range replaced. */
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                     options:(unsigned int)options
                                                       range:(NSRange)range;

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                           options:(unsigned int)options
                                                             range:(NSRange)range;

/* Whether the receiver compiles as a pattern and can be searched with. */
- (BOOL)isValidRegex;

@end

/* The same with options 0, occurrence 0 and the range {0, -length} for what is left out. */
@interface NSString (ZNRegexShorter)

- (NSRange)rangeOfRegex:(NSString *)regex;
- (NSRange)rangeOfRegex:(NSString *)regex options:(unsigned int)options;
- (NSRange)rangeOfRegex:(NSString *)regex occurrenceNum:(int)occurrence;
- (NSRange)rangeOfRegex:(NSString *)regex range:(NSRange)range;
- (NSRange)rangeOfRegex:(NSString *)regex
                options:(unsigned int)options
          occurrenceNum:(int)occurrence;
- (NSRange)rangeOfRegex:(NSString *)regex options:(unsigned int)options range:(NSRange)range;
- (NSRange)rangeOfRegex:(NSString *)regex occurrenceNum:(int)occurrence range:(NSRange)range;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex options:(unsigned int)options;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex occurrenceNum:(int)occurrence;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex range:(NSRange)range;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                        range:(NSRange)range;
- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                occurrenceNum:(int)occurrence
                        range:(NSRange)range;
- (NSUInteger)numOfRegex:(NSString *)regex;
- (NSUInteger)numOfRegex:(NSString *)regex options:(unsigned int)options;
- (NSUInteger)numOfRegex:(NSString *)regex range:(NSRange)range;
- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex;
- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex options:(unsigned int)options;
- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex range:(NSRange)range;
- (NSMutableDictionary *)grep:(NSString *)regex forPieces:(NSArray *)pieces;
- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                      options:(unsigned int)options;
- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                occurrenceNum:(int)occurrence;
- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces;
- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                                 options:(unsigned int)options;
- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                           occurrenceNum:(int)occurrence;
- (id)grep:(NSString *)regex forPiece:(NSString *)piece;
- (id)grep:(NSString *)regex forPiece:(NSString *)piece options:(unsigned int)options;
- (id)grep:(NSString *)regex forPiece:(NSString *)piece occurrenceNum:(int)occurrence;
- (id)grepRegexStruct:(struct re_pattern_buffer *)regex forPiece:(NSString *)piece;
- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
              options:(unsigned int)options;
- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
        occurrenceNum:(int)occurrence;
- (NSArray *)stringsMatchedByRegex:(NSString *)regex;
- (NSArray *)stringsMatchedByRegexStruct:(struct re_pattern_buffer *)regex;
- (NSArray *)rangesMatchedByRegex:(NSString *)regex;
- (NSArray *)rangesMatchedByRegexStruct:(struct re_pattern_buffer *)regex;
- (NSArray *)componentsSeparatedByRegex:(NSString *)regex;
- (NSArray *)componentsSeparatedByRegexStruct:(struct re_pattern_buffer *)regex;
- (NSString *)stringByReplacingRegex:(NSString *)regex withString:(NSString *)replacement;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                       occurrenceNum:(int)occurrence;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                               range:(NSRange)range;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                       occurrenceNum:(int)occurrence;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                               range:(NSRange)range;
- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                       occurrenceNum:(int)occurrence
                               range:(NSRange)range;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                             occurrenceNum:(int)occurrence;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                     range:(NSRange)range;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                             occurrenceNum:(int)occurrence;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                                     range:(NSRange)range;
- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                             occurrenceNum:(int)occurrence
                                     range:(NSRange)range;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                     options:(unsigned int)options;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                       range:(NSRange)range;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                           options:(unsigned int)options;
- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                             range:(NSRange)range;

@end

@interface NSMutableString (ZNRegex)

/* Replaces the n-th match in the range, or every match in the range, in place. */
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
       occurrenceNum:(int)occurrence
               range:(NSRange)range;

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
             occurrenceNum:(int)occurrence
                     range:(NSRange)range;

- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                              options:(unsigned int)options
                                range:(NSRange)range;

- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                    options:(unsigned int)options
                                      range:(NSRange)range;

@end

@interface NSMutableString (ZNRegexShorter)

- (void)replaceRegex:(NSString *)regex withString:(NSString *)replacement;
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options;
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
       occurrenceNum:(int)occurrence;
- (void)replaceRegex:(NSString *)regex withString:(NSString *)replacement range:(NSRange)range;
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
       occurrenceNum:(int)occurrence;
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
               range:(NSRange)range;
- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
       occurrenceNum:(int)occurrence
               range:(NSRange)range;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex withString:(NSString *)replacement;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
             occurrenceNum:(int)occurrence;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                     range:(NSRange)range;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
             occurrenceNum:(int)occurrence;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
                     range:(NSRange)range;
- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
             occurrenceNum:(int)occurrence
                     range:(NSRange)range;
- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex withString:(NSString *)replacement;
- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                              options:(unsigned int)options;
- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                                range:(NSRange)range;
- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement;
- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                    options:(unsigned int)options;
- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                      range:(NSRange)range;

@end

@interface NSScanner (ZNRegex)

/*
 * After the characters to be skipped, a match that starts at the scan
 * location: its text, the location moved past it, YES; else NO.  The
 * Regex form folds case when the scanner is not case sensitive.
 */
- (BOOL)scanRegex:(NSString *)regex intoString:(NSString **)value;
- (BOOL)scanRegexStruct:(struct re_pattern_buffer *)regex intoString:(NSString **)value;
/*
 * After the characters to be skipped, the text up to the next match (or
 * to the end): YES with the location at the match; NO at the end or when
 * the match starts at the location.
 */
- (BOOL)scanUpToRegex:(NSString *)regex intoString:(NSString **)value;
- (BOOL)scanUpToRegexStruct:(struct re_pattern_buffer *)regex intoString:(NSString **)value;

@end
#endif

#endif
