/*
 * The framework's small panels: one instance per class, made on first use,
 * its window loaded from the nib named after the class (else built in code).
 */
#ifndef KELAPPKIT_ZNPANELS_H
#define KELAPPKIT_ZNPANELS_H

#import <AppKit/AppKit.h>
#import <KelCore/ZNObject.h>

@interface _ZNPanelManager : ZNObject {
    NSWindow *window;
}
/* The instance of the receiving class (each subclass has its own). */
+ (id)sharedInstance;
- (NSWindow *)window;
- (void)run;
- (int)runModal;
/* Makes the window in code when there is no nib; the base builds nothing. */
- (void)buildWindow;
@end

@interface _ZNInfoPanel : _ZNPanelManager {
    NSPanel *detailPanel;
    NSText *detailText;
    NSTextField *versionField;
}
- (NSPanel *)detailPanel;
- (void)sendEmail:(id)sender;
- (void)openHomePage:(id)sender;
/* The product and version lines, then the environment (secrets hidden). */
- (NSString *)infoDetail;
- (NSString *)bugReportTemplate;
/* Shows the detail panel when exactly command and alternate are held. */
- (void)showDetail:(id)sender;
- (BOOL)_showDetailForModifiers:(NSUInteger)flags;
@end

@interface _ZNTextPanel : _ZNPanelManager {
    NSText *textView;
}
- (void)setString:(NSString *)text;
- (NSString *)string;
- (void)ok:(id)sender;
@end

/* Composes one e-mail: recipient, subject and text; OK delivers (modal code
 * 1, or 13 when the delivery failed), Cancel ends with 0. */
@interface _ZNEmailPanel : _ZNTextPanel {
    NSTextField *receipientField;
    NSTextField *subjectField;
    id _compose;
}
/* Fills the shared panel and runs it; a failed delivery offers "Edit message"
 * to try again.  NO only when the user gives up after a failure. */
+ (BOOL)sendEmailTo:(NSString *)to subject:(NSString *)subject body:(NSString *)body;
- (void)setReceipient:(NSString *)to;
- (NSString *)receipient;
- (void)setSubject:(NSString *)subject;
- (NSString *)subject;
- (void)cancel:(id)sender;
@end

/* The product's title and addresses: defaults of the "Vantor" domain, neutral when unset. */
NSString *ZNPanels_ProductTitle(void);
NSString *ZNPanels_ContactAddress(void);
NSString *ZNPanels_HomePage(void);

#endif
