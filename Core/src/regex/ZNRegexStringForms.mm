// NSString(ZNRegex): the shorter selectors, which take options 0,
// occurrence 0 and the whole string for what they leave out.
#import <Foundation/Foundation.h>

#include <KelCore/ZNRegexCategories.h>

#define ZN_WHOLE NSMakeRange(0, [self length])

@implementation NSString (ZNRegexShorter)

- (NSRange)rangeOfRegex:(NSString *)regex {
    return [self rangeOfRegex:regex options:0 occurrenceNum:0 range:ZN_WHOLE];
}

- (NSRange)rangeOfRegex:(NSString *)regex options:(unsigned int)options {
    return [self rangeOfRegex:regex options:options occurrenceNum:0 range:ZN_WHOLE];
}

- (NSRange)rangeOfRegex:(NSString *)regex occurrenceNum:(int)occurrence {
    return [self rangeOfRegex:regex options:0 occurrenceNum:occurrence range:ZN_WHOLE];
}

- (NSRange)rangeOfRegex:(NSString *)regex range:(NSRange)range {
    return [self rangeOfRegex:regex options:0 occurrenceNum:0 range:range];
}

- (NSRange)rangeOfRegex:(NSString *)regex
                options:(unsigned int)options
          occurrenceNum:(int)occurrence {
    return [self rangeOfRegex:regex options:options occurrenceNum:occurrence range:ZN_WHOLE];
}

- (NSRange)rangeOfRegex:(NSString *)regex options:(unsigned int)options range:(NSRange)range {
    return [self rangeOfRegex:regex options:options occurrenceNum:0 range:range];
}

- (NSRange)rangeOfRegex:(NSString *)regex occurrenceNum:(int)occurrence range:(NSRange)range {
    return [self rangeOfRegex:regex options:0 occurrenceNum:occurrence range:range];
}

- (NSUInteger)numOfRegex:(NSString *)regex {
    return [self numOfRegex:regex options:0 range:ZN_WHOLE];
}

- (NSUInteger)numOfRegex:(NSString *)regex options:(unsigned int)options {
    return [self numOfRegex:regex options:options range:ZN_WHOLE];
}

- (NSUInteger)numOfRegex:(NSString *)regex range:(NSRange)range {
    return [self numOfRegex:regex options:0 range:range];
}

- (NSMutableDictionary *)grep:(NSString *)regex forPieces:(NSArray *)pieces {
    return [self grep:regex forPieces:pieces options:0 occurrenceNum:0];
}

- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                      options:(unsigned int)options {
    return [self grep:regex forPieces:pieces options:options occurrenceNum:0];
}

- (NSMutableDictionary *)grep:(NSString *)regex
                    forPieces:(NSArray *)pieces
                occurrenceNum:(int)occurrence {
    return [self grep:regex forPieces:pieces options:0 occurrenceNum:occurrence];
}

- (id)grep:(NSString *)regex forPiece:(NSString *)piece {
    return [self grep:regex forPiece:piece options:0 occurrenceNum:0];
}

- (id)grep:(NSString *)regex forPiece:(NSString *)piece options:(unsigned int)options {
    return [self grep:regex forPiece:piece options:options occurrenceNum:0];
}

- (id)grep:(NSString *)regex forPiece:(NSString *)piece occurrenceNum:(int)occurrence {
    return [self grep:regex forPiece:piece options:0 occurrenceNum:occurrence];
}

- (NSArray *)stringsMatchedByRegex:(NSString *)regex {
    return [self stringsMatchedByRegex:regex options:0];
}

- (NSArray *)rangesMatchedByRegex:(NSString *)regex {
    return [self rangesMatchedByRegex:regex options:0];
}

- (NSArray *)componentsSeparatedByRegex:(NSString *)regex {
    return [self componentsSeparatedByRegex:regex options:0];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex withString:(NSString *)replacement {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:0
                          occurrenceNum:0
                                  range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:options
                          occurrenceNum:0
                                  range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                       occurrenceNum:(int)occurrence {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:0
                          occurrenceNum:occurrence
                                  range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                               range:(NSRange)range {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:0
                          occurrenceNum:0
                                  range:range];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                       occurrenceNum:(int)occurrence {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:options
                          occurrenceNum:occurrence
                                  range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                             options:(unsigned int)options
                               range:(NSRange)range {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:options
                          occurrenceNum:0
                                  range:range];
}

- (NSString *)stringByReplacingRegex:(NSString *)regex
                          withString:(NSString *)replacement
                       occurrenceNum:(int)occurrence
                               range:(NSRange)range {
    return [self stringByReplacingRegex:regex
                             withString:replacement
                                options:0
                          occurrenceNum:occurrence
                                  range:range];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement {
    return [self stringByReplacingEveryOccurrenceOfRegex:regex
                                              withString:replacement
                                                 options:0
                                                   range:ZN_WHOLE];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                     options:(unsigned int)options {
    return [self stringByReplacingEveryOccurrenceOfRegex:regex
                                              withString:replacement
                                                 options:options
                                                   range:ZN_WHOLE];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegex:(NSString *)regex
                                                  withString:(NSString *)replacement
                                                       range:(NSRange)range {
    return [self stringByReplacingEveryOccurrenceOfRegex:regex
                                              withString:replacement
                                                 options:0
                                                   range:range];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex {
    return [self rangeOfRegexStruct:regex options:0 occurrenceNum:0 range:ZN_WHOLE];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex options:(unsigned int)options {
    return [self rangeOfRegexStruct:regex options:options occurrenceNum:0 range:ZN_WHOLE];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex occurrenceNum:(int)occurrence {
    return [self rangeOfRegexStruct:regex options:0 occurrenceNum:occurrence range:ZN_WHOLE];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex range:(NSRange)range {
    return [self rangeOfRegexStruct:regex options:0 occurrenceNum:0 range:range];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                occurrenceNum:(int)occurrence {
    return [self rangeOfRegexStruct:regex options:options occurrenceNum:occurrence range:ZN_WHOLE];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                      options:(unsigned int)options
                        range:(NSRange)range {
    return [self rangeOfRegexStruct:regex options:options occurrenceNum:0 range:range];
}

- (NSRange)rangeOfRegexStruct:(struct re_pattern_buffer *)regex
                occurrenceNum:(int)occurrence
                        range:(NSRange)range {
    return [self rangeOfRegexStruct:regex options:0 occurrenceNum:occurrence range:range];
}

- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex {
    return [self numOfRegexStruct:regex options:0 range:ZN_WHOLE];
}

- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex options:(unsigned int)options {
    return [self numOfRegexStruct:regex options:options range:ZN_WHOLE];
}

- (NSUInteger)numOfRegexStruct:(struct re_pattern_buffer *)regex range:(NSRange)range {
    return [self numOfRegexStruct:regex options:0 range:range];
}

- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces {
    return [self grepRegexStruct:regex forPieces:pieces options:0 occurrenceNum:0];
}

- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                                 options:(unsigned int)options {
    return [self grepRegexStruct:regex forPieces:pieces options:options occurrenceNum:0];
}

- (NSMutableDictionary *)grepRegexStruct:(struct re_pattern_buffer *)regex
                               forPieces:(NSArray *)pieces
                           occurrenceNum:(int)occurrence {
    return [self grepRegexStruct:regex forPieces:pieces options:0 occurrenceNum:occurrence];
}

- (id)grepRegexStruct:(struct re_pattern_buffer *)regex forPiece:(NSString *)piece {
    return [self grepRegexStruct:regex forPiece:piece options:0 occurrenceNum:0];
}

- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
              options:(unsigned int)options {
    return [self grepRegexStruct:regex forPiece:piece options:options occurrenceNum:0];
}

- (id)grepRegexStruct:(struct re_pattern_buffer *)regex
             forPiece:(NSString *)piece
        occurrenceNum:(int)occurrence {
    return [self grepRegexStruct:regex forPiece:piece options:0 occurrenceNum:occurrence];
}

- (NSArray *)stringsMatchedByRegexStruct:(struct re_pattern_buffer *)regex {
    return [self stringsMatchedByRegexStruct:regex options:0];
}

- (NSArray *)rangesMatchedByRegexStruct:(struct re_pattern_buffer *)regex {
    return [self rangesMatchedByRegexStruct:regex options:0];
}

- (NSArray *)componentsSeparatedByRegexStruct:(struct re_pattern_buffer *)regex {
    return [self componentsSeparatedByRegexStruct:regex options:0];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:0
                                occurrenceNum:0
                                        range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:options
                                occurrenceNum:0
                                        range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                             occurrenceNum:(int)occurrence {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:0
                                occurrenceNum:occurrence
                                        range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                     range:(NSRange)range {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:0
                                occurrenceNum:0
                                        range:range];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                             occurrenceNum:(int)occurrence {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:options
                                occurrenceNum:occurrence
                                        range:ZN_WHOLE];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                                   options:(unsigned int)options
                                     range:(NSRange)range {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:options
                                occurrenceNum:0
                                        range:range];
}

- (NSString *)stringByReplacingRegexStruct:(struct re_pattern_buffer *)regex
                                withString:(NSString *)replacement
                             occurrenceNum:(int)occurrence
                                     range:(NSRange)range {
    return [self stringByReplacingRegexStruct:regex
                                   withString:replacement
                                      options:0
                                occurrenceNum:occurrence
                                        range:range];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement {
    return [self stringByReplacingEveryOccurrenceOfRegexStruct:regex
                                                    withString:replacement
                                                       options:0
                                                         range:ZN_WHOLE];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                           options:(unsigned int)options {
    return [self stringByReplacingEveryOccurrenceOfRegexStruct:regex
                                                    withString:replacement
                                                       options:options
                                                         range:ZN_WHOLE];
}

- (NSMutableString *)stringByReplacingEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                                        withString:(NSString *)replacement
                                                             range:(NSRange)range {
    return [self stringByReplacingEveryOccurrenceOfRegexStruct:regex
                                                    withString:replacement
                                                       options:0
                                                         range:range];
}

@end
