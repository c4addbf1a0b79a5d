// NSScanner(ZNRegex): scanning a match, or the text up to one.
#import <Foundation/Foundation.h>

#include "regex/ZNRegexFind.h"

using namespace znrx;

namespace {

// The scan location after the characters to be skipped.
NSUInteger skipped(NSScanner *scanner) {
    NSString *string = [scanner string];
    NSUInteger length = [string length];
    NSUInteger location = [scanner scanLocation];
    NSCharacterSet *skip = [scanner charactersToBeSkipped];
    while (skip && location < length && [skip characterIsMember:[string characterAtIndex:location]])
        location++;
    return location;
}

unsigned int caseOption(NSScanner *scanner) {
    return [scanner caseSensitive] ? 0 : ZNRegexCaseInsensitive;
}

} // namespace

@implementation NSScanner (ZNRegex)

- (BOOL)scanRegexStruct:(struct re_pattern_buffer *)regex intoString:(NSString **)value {
    NSString *string = [self string];
    Search search(string, regex, _cmd);
    NSUInteger location = skipped(self);
    znre_registers match;
    Span rest = search.span(NSMakeRange(location, [string length] - location));
    if (!search.find(rest, ZNRegexAnchored, 0, &match))
        return NO;
    NSRange found = search.range(match, 0);
    if (value)
        *value = [string substringWithRange:found];
    [self setScanLocation:NSMaxRange(found)];
    return YES;
}

- (BOOL)scanRegex:(NSString *)regex intoString:(NSString **)value {
    Compiled compiled(regex, caseOption(self));
    return [self scanRegexStruct:compiled.get() intoString:value];
}

- (BOOL)scanUpToRegexStruct:(struct re_pattern_buffer *)regex intoString:(NSString **)value {
    NSString *string = [self string];
    Search search(string, regex, _cmd);
    if ([self isAtEnd])
        return NO;
    NSUInteger location = skipped(self);
    NSUInteger length = [string length];
    znre_registers match;
    NSUInteger stop = length;
    if (search.find(search.span(NSMakeRange(location, length - location)), 0, 0, &match)) {
        stop = search.range(match, 0).location;
        if (stop == location)
            return NO;
    }
    if (value)
        *value = [string substringWithRange:NSMakeRange(location, stop - location)];
    [self setScanLocation:stop];
    return YES;
}

- (BOOL)scanUpToRegex:(NSString *)regex intoString:(NSString **)value {
    Compiled compiled(regex, ZNRegexFastmap | caseOption(self));
    return [self scanUpToRegexStruct:compiled.get() intoString:value];
}

@end
