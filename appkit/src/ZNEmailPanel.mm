// The e-mail panel: the compose window run as one of the framework's
// panels.  The message goes through the mail delivery (a program run from
// an argument vector, never a shell); a failure ends the modal run with 13.
#include <KelAppKit/KelAppKitChoice.h>
#include "KelAppKitPrivate.h"
#include "ZNMailComposeWindow.h"

#import <KelAppKit/ZNPanels.h>

#include <KelCore/ZNLog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
enum { kCancelled = 0, kDelivered = 1, kNotDelivered = 13 };

bool inTestMode() {
    const char *mode = getenv("KEL_TEST_ALERTS");
    return mode && strcmp(mode, "log") == 0;
}

NSString *plain(NSString *s) { return [s isKindOfClass:[NSString class]] ? s : @""; }
const char *utf8(NSString *s) { return s ? [s UTF8String] : ""; }
} // namespace

@interface _ZNEmailPanel ()
- (BOOL)_deliver;
@end

@implementation _ZNEmailPanel

+ (BOOL)sendEmailTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body {
    _ZNEmailPanel *panel = [self sharedInstance];
    if (![panel window])
        return NO;
    [panel setReceipient:to];
    [panel setSubject:subject];
    [panel setString:plain(body)];
    for (;;) {
        // Cancel (0) sent nothing: the caller hears so.
        int code = [panel runModal];
        if (code != kNotDelivered)
            return code != 0;
        NSString *message =
            [NSString stringWithFormat:@"Could not deliver email to %@!", [panel receipient]];
        if (KelAppKit_Choose("Alert", [message UTF8String], "C'est la vie", "Edit message",
                             nullptr) != KelAppKitChoiceAlternate)
            return NO;
    }
}

- (void)buildWindow {
    ZNMailComposeWindow *compose = [[ZNMailComposeWindow alloc] initWithTo:nil
                                                                   subject:nil
                                                                      body:nil];
    _compose = compose;
    window = [[compose panel] retain];
    receipientField = [compose toField];
    subjectField = [compose subjectField];
    textView = [compose bodyView];
    [compose routeButtonsTo:self];
    [window setTitle:@"E-mail"];
}

- (void)setReceipient:(NSString *)to {
    [receipientField setStringValue:plain(to)];
}

- (NSString *)receipient {
    return [receipientField stringValue];
}

- (void)setSubject:(NSString *)subject {
    [subjectField setStringValue:plain(subject)];
}

- (NSString *)subject {
    return [subjectField stringValue];
}

// In test mode (KEL_TEST_ALERTS=log) the run logs a "COMPOSE:" line and is
// answered from KEL_TEST_ALERT_CHOICE: "cancel" cancels, anything else sends.
- (int)runModal {
    if (!inTestMode())
        return [super runModal];
    const char *answer = getenv("KEL_TEST_ALERT_CHOICE");
    fprintf(stderr, "COMPOSE: to=%s subject=%s\n", utf8([self receipient]), utf8([self subject]));
    fflush(stderr);
    if (answer && strcmp(answer, "cancel") == 0)
        return kCancelled;
    return [self _deliver] ? kDelivered : kNotDelivered;
}

- (BOOL)_deliver {
    Class delivery = NSClassFromString(@"NSMailDelivery");
    ZNAssert(delivery != Nil);
    // Copies: a later edit of the fields must not change what is sent.
    NSString *body = [[[self string] copy] autorelease];
    NSString *subject = [[[self subject] copy] autorelease];
    NSString *to = [[[self receipient] copy] autorelease];
    return [delivery deliverMessage:body subject:subject to:to];
}

- (void)ok:(id)sender {
    (void)sender;
    [NSApp stopModalWithCode:[self _deliver] ? kDelivered : kNotDelivered];
}

- (void)send:(id)sender {
    [self ok:sender];
}

- (void)cancel:(id)sender {
    (void)sender;
    [NSApp stopModalWithCode:kCancelled];
}

// Closing the window is a cancel.
- (void)windowWillClose:(NSNotification *)note {
    (void)note;
    if ([NSApp modalWindow] == window)
        [NSApp stopModalWithCode:kCancelled];
}

@end
