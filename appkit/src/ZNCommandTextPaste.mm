// Pasting into the command: a transcript is digested by the delegate first.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNCommandText.h>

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
    [self _replaceInputWith:digested ? digested : text inTextRange:[self selectedRange]];
    [self scrollRangeToVisible:[self selectedRange]];
}

@end
