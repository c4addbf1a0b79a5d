// NSMutableString(ZNRegex): replacing in place, the full selectors in both
// forms and the shorter ones.
#import <Foundation/Foundation.h>

#include "regex/ZNRegexFind.h"

#define ZN_WHOLE NSMakeRange(0, [self length])

using namespace znrx;

@implementation NSMutableString (ZNRegex)

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
             occurrenceNum:(int)occurrence
                     range:(NSRange)range {
    Search search(self, regex, _cmd);
    Span within = search.span(range);
    search.checkOccurrence(occurrence);
    if (!replacement)
        raise(NSInvalidArgumentException, _cmd, @"nil replacement string");
    znre_registers match;
    if (search.find(within, options, occurrence, &match))
        [self replaceCharactersInRange:search.range(match, 0)
                            withString:search.expand(replacement, match, options)];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
       occurrenceNum:(int)occurrence
               range:(NSRange)range {
    Compiled compiled(regex, options);
    [self replaceRegexStruct:compiled.get()
                  withString:replacement
                     options:options
               occurrenceNum:occurrence
                       range:range];
}

- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                    options:(unsigned int)options
                                      range:(NSRange)range {
    [self setString:[self stringByReplacingEveryOccurrenceOfRegexStruct:regex
                                                             withString:replacement
                                                                options:options
                                                                  range:range]];
}

- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                              options:(unsigned int)options
                                range:(NSRange)range {
    Compiled compiled(regex, options);
    [self replaceEveryOccurrenceOfRegexStruct:compiled.get()
                                   withString:replacement
                                      options:options
                                        range:range];
}

@end

@implementation NSMutableString (ZNRegexShorter)

- (void)replaceRegex:(NSString *)regex withString:(NSString *)replacement {
    [self replaceRegex:regex withString:replacement options:0 occurrenceNum:0 range:ZN_WHOLE];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options {
    [self replaceRegex:regex withString:replacement options:options occurrenceNum:0 range:ZN_WHOLE];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
       occurrenceNum:(int)occurrence {
    [self replaceRegex:regex
            withString:replacement
               options:0
         occurrenceNum:occurrence
                 range:ZN_WHOLE];
}

- (void)replaceRegex:(NSString *)regex withString:(NSString *)replacement range:(NSRange)range {
    [self replaceRegex:regex withString:replacement options:0 occurrenceNum:0 range:range];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
       occurrenceNum:(int)occurrence {
    [self replaceRegex:regex
            withString:replacement
               options:options
         occurrenceNum:occurrence
                 range:ZN_WHOLE];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
             options:(unsigned int)options
               range:(NSRange)range {
    [self replaceRegex:regex withString:replacement options:options occurrenceNum:0 range:range];
}

- (void)replaceRegex:(NSString *)regex
          withString:(NSString *)replacement
       occurrenceNum:(int)occurrence
               range:(NSRange)range {
    [self replaceRegex:regex withString:replacement options:0 occurrenceNum:occurrence range:range];
}

- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex withString:(NSString *)replacement {
    [self replaceEveryOccurrenceOfRegex:regex withString:replacement options:0 range:ZN_WHOLE];
}

- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                              options:(unsigned int)options {
    [self replaceEveryOccurrenceOfRegex:regex
                             withString:replacement
                                options:options
                                  range:ZN_WHOLE];
}

- (void)replaceEveryOccurrenceOfRegex:(NSString *)regex
                           withString:(NSString *)replacement
                                range:(NSRange)range {
    [self replaceEveryOccurrenceOfRegex:regex withString:replacement options:0 range:range];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex withString:(NSString *)replacement {
    [self replaceRegexStruct:regex withString:replacement options:0 occurrenceNum:0 range:ZN_WHOLE];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options {
    [self replaceRegexStruct:regex
                  withString:replacement
                     options:options
               occurrenceNum:0
                       range:ZN_WHOLE];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
             occurrenceNum:(int)occurrence {
    [self replaceRegexStruct:regex
                  withString:replacement
                     options:0
               occurrenceNum:occurrence
                       range:ZN_WHOLE];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                     range:(NSRange)range {
    [self replaceRegexStruct:regex withString:replacement options:0 occurrenceNum:0 range:range];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
             occurrenceNum:(int)occurrence {
    [self replaceRegexStruct:regex
                  withString:replacement
                     options:options
               occurrenceNum:occurrence
                       range:ZN_WHOLE];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
                   options:(unsigned int)options
                     range:(NSRange)range {
    [self replaceRegexStruct:regex
                  withString:replacement
                     options:options
               occurrenceNum:0
                       range:range];
}

- (void)replaceRegexStruct:(struct re_pattern_buffer *)regex
                withString:(NSString *)replacement
             occurrenceNum:(int)occurrence
                     range:(NSRange)range {
    [self replaceRegexStruct:regex
                  withString:replacement
                     options:0
               occurrenceNum:occurrence
                       range:range];
}

- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement {
    [self replaceEveryOccurrenceOfRegexStruct:regex
                                   withString:replacement
                                      options:0
                                        range:ZN_WHOLE];
}

- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                    options:(unsigned int)options {
    [self replaceEveryOccurrenceOfRegexStruct:regex
                                   withString:replacement
                                      options:options
                                        range:ZN_WHOLE];
}

- (void)replaceEveryOccurrenceOfRegexStruct:(struct re_pattern_buffer *)regex
                                 withString:(NSString *)replacement
                                      range:(NSRange)range {
    [self replaceEveryOccurrenceOfRegexStruct:regex withString:replacement options:0 range:range];
}

@end
