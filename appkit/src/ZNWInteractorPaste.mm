// Pasted transcripts: prompts stripped from the command lines, the output
// lines dropped or kept as comments.
#include <KelAppKit/KelAppKitChoice.h>
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNWInteractor.h>

@implementation ZNWInteractor (Paste)

- (NSString *)_stripPrompt:(NSString *)line {
    NSString *main = [self _promptString:NO];
    NSString *debugger = [main length] >= 2 ? [[main substringToIndex:[main length] - 2]
                                                  stringByAppendingString:@"[dbg]% "]
                                            : nil;
    NSString *prompts[] = {[self _promptString:YES], main, debugger};
    for (NSString *prompt : prompts)
        if ([prompt length] && [line hasPrefix:prompt])
            return [line substringFromIndex:[prompt length]];
    return line;
}

- (NSString *)_digestPasteString:(NSString *)text ask:(BOOL)ask {
    if (![text isKindOfClass:[NSString class]] || [text length] == 0)
        return nil;
    // Lines keep their one terminator.
    NSMutableArray *lines = [NSMutableArray array];
    NSUInteger length = [text length], start = 0;
    for (NSUInteger i = 0; i < length; i++) {
        unichar c = [text characterAtIndex:i];
        if (c == '\n' || c == '\r') {
            [lines addObject:[text substringWithRange:NSMakeRange(start, i + 1 - start)]];
            start = i + 1;
        }
    }
    if (start < length)
        [lines addObject:[text substringFromIndex:start]];
    NSString *first = [lines objectAtIndex:0];
    if ([self _stripPrompt:first] == first)
        return nil;
    KelAppKitChoice choice = KelAppKitChoiceAlternate;
    if (ask)
        choice = KelAppKit_Choose("Paste", "Paste code...", "Commands & Output", "Commands only",
                                  "Verbatim");
    if (choice == KelAppKitChoiceOther)
        return nil;
    NSMutableString *digested = [NSMutableString stringWithCapacity:length];
    for (NSUInteger i = 0; i < [lines count]; i++) {
        NSString *line = [lines objectAtIndex:i];
        NSString *command = [self _stripPrompt:line];
        if (command != line)
            [digested appendString:command];
        else if (choice == KelAppKitChoiceDefault)
            [digested appendFormat:@"#> %@", line];
    }
    return digested;
}

@end
