// Finding text in the browser's columns for the shared text finder, and the
// selected cell's name on the pasteboard.

#import <KelBrowser/KelBrowser.h>

#include "ZNYBRegistrationOff.h"

#include <KelAppKit/ZNTextFinder.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {
const unsigned kIgnoreCase = 1;
const unsigned kBackwards = 4;

std::string searchable(NSString *text, bool ignoreCase) {
    const char *s = [text UTF8String];
    std::string bytes = s ? s : "";
    if (ignoreCase)
        for (char &c : bytes)
            c = (char)toupper((unsigned char)c);
    return bytes;
}

// The text of the selected cell, nil for none or the root.
NSString *selectionText(ZNKelBrowser *browser) {
    id cell = [[browser _browserView] selectedCell];
    return cell && cell != [browser rootCell] ? [cell stringValue] : nil;
}
} // namespace

@implementation ZNKelBrowser (Find)

// Searches rows first to last (step 1) or last to first (step -1) of one
// column; the matching row or -1.
- (NSInteger)_findText:(const std::string &)wanted
              inColumn:(int)column
                  from:(NSInteger)first
                    to:(NSInteger)last
                  step:(int)step
            ignoreCase:(bool)ignoreCase {
    NSMatrix *matrix = [_browser matrixInColumn:column];
    for (NSInteger row = first; step > 0 ? row <= last : row >= last; row += step) {
        id cell = [matrix cellAtRow:row column:0];
        if (!cell)
            continue;
        if (![cell isLoaded] && [cell respondsToSelector:@selector(loadCellAtRow:inColumn:)])
            [cell loadCellAtRow:(int)row inColumn:column];
        if (![cell isEnabled])
            continue;
        if (searchable([cell stringValue], ignoreCase).find(wanted) != std::string::npos)
            return row;
    }
    return -1;
}

- (BOOL)znFindString:(NSString *)string options:(unsigned)options wrap:(BOOL)wrap {
    ZNYBRegistrationOff off;
    if (![string isKindOfClass:[NSString class]] || ![string length])
        return NO;
    bool ignoreCase = (options & kIgnoreCase) != 0;
    bool backwards = (options & kBackwards) != 0;
    std::string wanted = searchable(string, ignoreCase);
    int lastColumn = [self lastColumn];
    for (int pass = 0; pass < (wrap ? 2 : 1); pass++) {
        for (int column = lastColumn; column >= 0; column--) {
            NSMatrix *matrix = [_browser matrixInColumn:column];
            NSInteger n = [matrix numberOfRows], s = [matrix selectedRow];
            NSInteger row = -1;
            if (pass == 0 && s < 0)
                row = backwards ? [self _findText:wanted
                                         inColumn:column
                                             from:n - 1
                                               to:0
                                             step:-1
                                       ignoreCase:ignoreCase]
                                : [self _findText:wanted
                                         inColumn:column
                                             from:0
                                               to:n - 1
                                             step:1
                                       ignoreCase:ignoreCase];
            else if (pass == 0)
                row = backwards ? [self _findText:wanted
                                         inColumn:column
                                             from:s - 1
                                               to:0
                                             step:-1
                                       ignoreCase:ignoreCase]
                                : [self _findText:wanted
                                         inColumn:column
                                             from:s + 1
                                               to:n - 1
                                             step:1
                                       ignoreCase:ignoreCase];
            else if (s >= 0)
                row = backwards ? [self _findText:wanted
                                         inColumn:column
                                             from:n - 1
                                               to:s + 1
                                             step:-1
                                       ignoreCase:ignoreCase]
                                : [self _findText:wanted
                                         inColumn:column
                                             from:0
                                               to:s - 1
                                             step:1
                                       ignoreCase:ignoreCase];
            if (row < 0)
                continue;
            // The found row itself is selected: several rows may share a title.
            NSWindow *window = [self window];
            [window disableFlushWindow];
            [self setLastColumn0:column];
            [_browser selectRow:row inColumn:column];
            [window enableFlushWindow];
            [window flushWindow];
            [_browser browserDidScroll:self];
            [window performSelector:@selector(display) withObject:nil afterDelay:0];
            [self _update];
            return YES;
        }
    }
    return NO;
}

- (void)orderFrontFindPanel:(id)sender {
    [[ZNTextFinder sharedInstance] orderFrontFindPanel:sender];
}
- (void)findNext:(id)sender {
    [[ZNTextFinder sharedInstance] findNext:sender];
}
- (void)findPrevious:(id)sender {
    [[ZNTextFinder sharedInstance] findPrevious:sender];
}

- (void)enterSelection:(id)sender {
    (void)sender;
    NSString *text = selectionText(self);
    if (![text length]) {
        NSBeep();
        return;
    }
    [[ZNTextFinder sharedInstance] setFindString:text];
}

- (void)scrollSelToVisible {
    int last = [self lastColumn];
    if (last < 0)
        return;
    [_browser scrollColumnToVisible:last];
    for (int column = last; column >= 0 && column >= last - 1; column--) {
        NSMatrix *matrix = [_browser matrixInColumn:column];
        NSInteger row = [matrix selectedRow];
        if (row >= 0) {
            [matrix scrollCellToVisibleAtRow:row column:0];
            break;
        }
    }
    [_browser browserDidScroll:self];
}

- (void)jumpToSelection:(id)sender {
    (void)sender;
    [self scrollSelToVisible];
}

- (BOOL)copyTextSelectionToPasteboard:(NSPasteboard *)pasteboard {
    NSString *text = selectionText(self);
    if (!text || !pasteboard)
        return NO;
    [pasteboard declareTypes:[NSArray arrayWithObject:NSStringPboardType] owner:nil];
    return [pasteboard setString:text forType:NSStringPboardType];
}

- (BOOL)writeSelectionToPasteboard:(NSPasteboard *)pasteboard types:(NSArray *)types {
    if (![types containsObject:NSStringPboardType])
        return NO;
    return [self copyTextSelectionToPasteboard:pasteboard];
}

@end
