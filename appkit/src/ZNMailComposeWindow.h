// A plain window that composes one e-mail: To, Subject and body filled from
// the caller, sent with the edited fields or cancelled.
#pragma once

#import <AppKit/AppKit.h>

@interface ZNMailComposeWindow : NSObject {
    NSPanel *_panel;
    NSTextField *_toField;
    NSTextField *_subjectField;
    NSTextView *_bodyView;
    NSButton *_sendButton;
    NSButton *_cancelButton;
}

- (id)initWithTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body;

// Runs the window modally (in test mode, KEL_TEST_ALERTS=log, it logs a
// "COMPOSE:" line and answers from KEL_TEST_ALERT_CHOICE: "cancel" cancels,
// anything else sends).  Answers YES when the edited message was delivered;
// a failed delivery shows the failure alert.
- (BOOL)runModal;

- (NSPanel *)panel;
- (NSTextField *)toField;
- (NSTextField *)subjectField;
- (NSTextView *)bodyView;

// Sends the buttons' actions (send:, cancel:) and the window's delegate
// messages to another object, which then owns the modal run.
- (void)routeButtonsTo:(id)target;

- (void)send:(id)sender;
- (void)cancel:(id)sender;

@end

// Delivers the message now; on failure shows "Could not deliver email to
// <to>!" and answers NO.
BOOL KelAppKit_DeliverOrAlert(NSString *to, NSString *subject, NSString *body);
