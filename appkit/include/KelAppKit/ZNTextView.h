// The plain-text view of the system's script windows: bracket matching,
// indentation commands, the preference store's look, and find commands
// that go to the shared text finder.
#pragma once

#import <AppKit/AppKit.h>

@interface ZNTextView : NSTextView
+ (int)indentWidth;
+ (void)setIndentWidth:(int)width;
+ (BOOL)shouldAutoIndent;
+ (void)setShouldAutoIndent:(BOOL)flag;

- (void)znAwake;
- (void)_setDefaultAttributes;
- (int)indentWidth;
- (BOOL)shouldAutoIndent;
// YES: indentation uses tabs where it can; subclasses answer NO for blanks only.
- (BOOL)shouldTabify;
- (NSString *)_substringForRange:(NSRange)range;
// Re-indents whole lines by delta columns; selection (may be NULL) is
// relative to the block and mapped onto the result.  The result is a
// scratch string, valid until the next call.
- (NSString *)_indentString:(NSString *)block
                     spaces:(int)delta
                      range:(NSRange *)selection
                     tabify:(BOOL)tabify;
- (void)indentSelectionLevel:(int)level;
- (void)indentSelectionRight:(id)sender;
- (void)indentSelectionLeft:(id)sender;
- (void)deleteBackwardUntabify:(id)sender;
- (void)_autoIndent;
- (void)forwardDeleteWord:(id)sender;
- (void)processOpenBrace:(id)sender;
@end

@interface ZNTextView (Attributes)
+ (NSDictionary *)generalAttr;
+ (void)setGeneralAttr:(NSDictionary *)attributes;
+ (NSDictionary *)selectAttr;
+ (void)setSelectAttr:(NSDictionary *)attributes;
+ (BOOL)wordWrap;
+ (void)setWordWrap:(BOOL)flag;
+ (NSParagraphStyle *)paragraphStyle;
@end

@interface ZNTextView (ZNFindPanel)
- (void)orderFrontFindPanel:(id)sender;
- (void)performFindPanelAction:(id)sender;
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)enterSelection:(id)sender;
- (void)jumpToSelection:(id)sender;
@end

// The index of the bracket matching the one at index, or -1; nested pairs
// are skipped at most ZNOpt_MaxRecursion deep.
long ZNTextView_MatchingBrace(NSString *text, long index);
