// Pasting into the command: a transcript is digested by the delegate first.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNCommandText.h>

namespace {
// The text system inserts in time that grows with the square of the text: a
// megabyte would hold the application for minutes.
const NSUInteger maxPaste = 128 * 1024;
} // namespace

@implementation ZNCommandText (Paste)

- (void)paste:(id)sender {
    NSPasteboard *board = [NSPasteboard generalPasteboard];
    if (![[board types] containsObject:NSStringPboardType]) {
        [super paste:sender];
        return;
    }
    NSString *text = [board stringForType:NSStringPboardType];
    if (!text) {
        NSBeep();
        return;
    }
    NSRange input = [self inputRange];
    if ([self selectedRange].location < input.location)
        [self setSelectedRange:NSMakeRange(NSMaxRange(input), 0)];
    id delegate = [self delegate];
    NSString *digested = nil;
    if ([delegate respondsToSelector:@selector(_digestPasteString:ask:)])
        digested = [delegate _digestPasteString:text ask:YES];
    NSString *pasted = digested ? digested : text;
    if ([pasted length] > maxPaste) {
        NSString *message = [NSString
            stringWithFormat:@"A paste of %lu characters is more than the console takes at once "
                             @"(%lu); nothing was pasted.",
                             (unsigned long)[pasted length], (unsigned long)maxPaste];
        KelAppKit_Alert("Paste", [message UTF8String]);
        return;
    }
    [self _replaceInputWith:pasted inTextRange:[self selectedRange]];
    [self scrollRangeToVisible:[self selectedRange]];
}

@end
