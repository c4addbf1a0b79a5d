// The shared modal panel that lists and searches a command text's history.
#pragma once

#import <KelAppKit/ZNTextView.h>

@interface ZNHistoryLookupPanel : NSPanel {
    ZNTextView *_textView;
    NSTextField *_findTextField;
    NSDictionary *_historyAttributes;
    id _hdelegate;
    NSArray *_history;
    NSMutableArray *_ranges;
    int _historyOffset;
    NSRange _markedRange;
    unsigned _flags;
}
+ (ZNHistoryLookupPanel *)sharedHistoryPanel;
// The text picked (nil when cancelled); the delegate (a command text)
// answers history, historyOffset, historyIndex, setHistoryIndex: and setHistory:.
- (NSString *)runModalForDelegate:(id)delegate;
// Fills the listing from the delegate without running the panel.
- (void)showHistoryOf:(id)delegate;
- (NSTextView *)listing;
- (NSString *)searchString;
- (void)ok:(id)sender;
- (void)cancel:(id)sender;
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)moveDown:(id)sender;
- (void)moveUp:(id)sender;
- (void)revert:(id)sender;
- (void)flushHistory:(id)sender;
- (BOOL)hasMarkedText;
- (NSRange)markedRange;
- (void)setMarkedTextRange:(NSRange)range;
- (void)unmarkText;
- (NSString *)_selectedText;
- (int)_itemIndexAt:(NSUInteger)position;
- (void)_selectHistoryItem:(int)index;
@end

// What the panel asks of the command text it serves.
@interface NSObject (ZNHistoryLookupDelegate)
- (NSArray *)history;
- (void)setHistory:(NSArray *)history;
- (int)historyOffset;
- (int)historyIndex;
- (void)setHistoryIndex:(int)index;
@end

// The listing: keys go to its panel.
@interface _ZNHistoryText : ZNTextView
@end

// A button that leaves the keyboard with the listing.
@interface _ZNNRButton : NSButton
@end
