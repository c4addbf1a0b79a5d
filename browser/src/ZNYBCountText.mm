// The text of a count label.
#include "ZNYBCountText.h"

namespace {
// "classes" -> "class", "instances" -> "instance"; a word without a plural
// ending is kept.
NSString *singular(NSString *word) {
    if ([word hasSuffix:@"sses"])
        return [word substringToIndex:[word length] - 2];
    if ([word length] > 1 && [word hasSuffix:@"s"] && ![word hasSuffix:@"ss"])
        return [word substringToIndex:[word length] - 1];
    return word;
}
} // namespace

NSString *ZNYB_CountText(int count, NSString *plural) {
    NSString *noun = plural ? plural : @"";
    if (count == 1) {
        NSRange space = [noun rangeOfString:@" " options:NSBackwardsSearch];
        NSUInteger at = space.location == NSNotFound ? 0 : NSMaxRange(space);
        noun = [[noun substringToIndex:at]
            stringByAppendingString:singular([noun substringFromIndex:at])];
    }
    return [NSString stringWithFormat:@"%d %@", count, noun];
}
