// The application's find-and-replace controller behind the Find panel.
#pragma once

#import <AppKit/AppKit.h>
#import <KelCore/ZNObject.h>

// Objects that are not text views but can be searched answer this.
@protocol ZNTextFinding
- (BOOL)znFindString:(NSString *)string options:(unsigned)options wrap:(BOOL)wrap;
@end

@interface ZNTextFinder : ZNObject {
    NSString *findString;
    NSTextField *findTextField;
    NSTextField *replaceTextField;
    NSButton *ignoreCaseButton;
    NSButton *findNextButton;
    NSMatrix *replaceAllScopeMatrix;
    NSTextField *statusField;
    NSPanel *panel;
    NSWindow *lastWindow; // the last main or key window but the panel, not retained
    BOOL findStringChangedSinceLastPasteboardUpdate;
    BOOL lastFindWasSuccessful;
}
+ (id)sharedInstance;
- (NSString *)findString;
- (void)setFindString:(NSString *)string;
- (void)loadFindStringFromPasteboard;
- (void)loadFindStringToPasteboard;
- (void)loadUI;
- (NSPanel *)findPanel;
- (id)searchTarget;
- (NSString *)statusText;
- (BOOL)find:(BOOL)forward;
- (BOOL)_replace;
- (void)orderFrontFindPanel:(id)sender;
- (void)performFindPanelAction:(id)sender;
- (void)findNext:(id)sender;
- (void)findPrevious:(id)sender;
- (void)findNextAndOrderFindPanelOut:(id)sender;
- (void)replace:(id)sender;
- (void)replaceAndFind:(id)sender;
- (void)replaceAll:(id)sender;
@end

@interface NSString (ZNStringTextFinding)
// The next occurrence outside the selection, wrapping when asked; length 0
// when there is none.
- (NSRange)znFindString:(NSString *)string
          selectedRange:(NSRange)selection
                options:(unsigned)options
                   wrap:(BOOL)wrap;
@end

// The platform's find pasteboard, or nil when no pasteboard server runs
// (asking the platform then would start one).
NSPasteboard *ZNTextFinder_FindPasteboard(void);
