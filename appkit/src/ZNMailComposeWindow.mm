// The stand-in compose window, built in code through the window builder.
#include "ZNMailComposeWindow.h"

#include "KelAppKitPrivate.h"
#include <KelAppKit/ZNWindowBuilder.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
enum { kSend = 1, kCancel = 2 };

bool inTestMode() {
    const char *mode = getenv("KEL_TEST_ALERTS");
    return mode && strcmp(mode, "log") == 0;
}

const char *utf8(NSString *s) { return s ? [s UTF8String] : ""; }
} // namespace

BOOL KelAppKit_DeliverOrAlert(NSString *to, NSString *subject, NSString *body) {
    if ([NSMailDelivery deliverMessage:body subject:subject to:to])
        return YES;
    NSString *message = [NSString stringWithFormat:@"Could not deliver email to %@!", to];
    KelAppKit_Alert("Alert", [message UTF8String]);
    return NO;
}

@implementation ZNMailComposeWindow

- (id)initWithTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body {
    if (!(self = [super init]))
        return nil;
    [ZNWindowBuilder loadWindowsNamed:@"MailCompose" owner:self builder:@selector(_build)];
    if (!_panel) {
        [self release];
        return nil;
    }
    [_toField setStringValue:[to isKindOfClass:[NSString class]] ? to : @""];
    [_subjectField setStringValue:[subject isKindOfClass:[NSString class]] ? subject : @""];
    [_bodyView setString:[body isKindOfClass:[NSString class]] ? body : @""];
    return self;
}

- (void)setPanel:(NSPanel *)panel {
    [panel retain];
    [_panel release];
    _panel = panel;
}

- (void)_build {
    NSPanel *panel = [ZNWindowBuilder panelWithTitle:@"Compose" size:NSMakeSize(480, 360)];
    NSView *content = [panel contentView];
    [ZNWindowBuilder labelWithString:@"To:" frame:NSMakeRect(10, 326, 60, 22) inView:content];
    _toField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(75, 326, 395, 22) inView:content];
    [ZNWindowBuilder labelWithString:@"Subject:" frame:NSMakeRect(10, 296, 60, 22) inView:content];
    _subjectField = [ZNWindowBuilder fieldWithFrame:NSMakeRect(75, 296, 395, 22) inView:content];
    _bodyView = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                           frame:NSMakeRect(10, 50, 460, 236)
                                          inView:content];
    _cancelButton = [ZNWindowBuilder buttonWithTitle:@"Cancel"
                                               frame:NSMakeRect(290, 10, 85, 28)
                                              target:self
                                              action:@selector(cancel:)
                                              inView:content];
    _sendButton = [ZNWindowBuilder buttonWithTitle:@"Send"
                                             frame:NSMakeRect(385, 10, 85, 28)
                                            target:self
                                            action:@selector(send:)
                                            inView:content];
    [_sendButton setKeyEquivalent:@"\r"];
    [panel setDelegate:(id)self];
    [self setPanel:panel];
}

- (void)dealloc {
    [_panel setDelegate:nil];
    [_panel orderOut:nil];
    [_panel release];
    [super dealloc];
}

- (NSPanel *)panel {
    return _panel;
}
- (NSTextField *)toField {
    return _toField;
}
- (NSTextField *)subjectField {
    return _subjectField;
}
- (NSTextView *)bodyView {
    return _bodyView;
}

- (void)routeButtonsTo:(id)target {
    [_sendButton setTarget:target];
    [_cancelButton setTarget:target];
    [_panel setDelegate:target];
}

- (BOOL)runModal {
    NSInteger code = kCancel;
    if (inTestMode()) {
        const char *answer = getenv("KEL_TEST_ALERT_CHOICE");
        code = answer && strcmp(answer, "cancel") == 0 ? kCancel : kSend;
        fprintf(stderr, "COMPOSE: to=%s subject=%s\n", utf8([_toField stringValue]),
                utf8([_subjectField stringValue]));
        fflush(stderr);
    } else {
        [_panel makeKeyAndOrderFront:nil];
        code = [NSApp runModalForWindow:_panel];
    }
    [_panel orderOut:nil];
    if (code != kSend)
        return NO;
    // Copies: the fields may change under a later edit.
    NSString *to = [[[_toField stringValue] copy] autorelease];
    NSString *subject = [[[_subjectField stringValue] copy] autorelease];
    NSString *body = [[[_bodyView string] copy] autorelease];
    return KelAppKit_DeliverOrAlert(to, subject, body);
}

- (void)send:(id)sender {
    (void)sender;
    [NSApp stopModalWithCode:kSend];
}

- (void)cancel:(id)sender {
    (void)sender;
    [NSApp stopModalWithCode:kCancel];
}

// Closing the window is a cancel.
- (void)windowWillClose:(NSNotification *)note {
    (void)note;
    if ([NSApp modalWindow] == _panel)
        [NSApp stopModalWithCode:kCancel];
}

@end
