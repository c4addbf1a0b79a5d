// The information panel: the system's version, a detail panel with the
// environment (values of secret-looking variables hidden), the
// problem-report template and the contact actions.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPanels.h>
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNLog.h>

namespace {
const NSUInteger kCommandAlternate = NSCommandKeyMask | NSAlternateKeyMask;
} // namespace

@implementation _ZNInfoPanel

- (id)init {
    if (!(self = [super init]))
        return nil;
    [window center];
    int major = 0, minor = 0;
    [versionField setStringValue:[NSString stringWithFormat:@"Version %s\n[%s]\n%s %s %s\n",
                                                            KelCore_VersionName(),
                                                            KelCore_BuildDate(), ZNKelSys_OSName(),
                                                            ZNKelSys_OSVersion(&major, &minor),
                                                            ZNKelSys_ArchName()]];
    return self;
}

- (void)buildWindow {
    window = [[ZNWindowBuilder panelWithTitle:@"Info" size:NSMakeSize(360, 160)] retain];
    NSView *content = [window contentView];
    [ZNWindowBuilder labelWithString:ZNPanels_ProductTitle()
                               frame:NSMakeRect(20, 120, 320, 24)
                              inView:content];
    versionField = [ZNWindowBuilder labelWithString:@""
                                              frame:NSMakeRect(20, 50, 320, 64)
                                             inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Details"
                               frame:NSMakeRect(20, 12, 90, 24)
                              target:self
                              action:@selector(showDetail:)
                              inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Mail"
                               frame:NSMakeRect(130, 12, 90, 24)
                              target:self
                              action:@selector(sendEmail:)
                              inView:content];
    [ZNWindowBuilder buttonWithTitle:@"Home page"
                               frame:NSMakeRect(240, 12, 100, 24)
                              target:self
                              action:@selector(openHomePage:)
                              inView:content];
    detailPanel = [[ZNWindowBuilder panelWithTitle:@"Details" size:NSMakeSize(480, 320)] retain];
    detailText = [ZNWindowBuilder textViewOfClass:[NSTextView class]
                                            frame:NSMakeRect(0, 0, 480, 320)
                                           inView:[detailPanel contentView]];
}

- (NSPanel *)detailPanel {
    return detailPanel;
}

- (void)sendEmail:(id)sender {
    (void)sender;
    [ZNKelAppKit sendEmailTo:ZNPanels_ContactAddress()
                     subject:[NSString stringWithFormat:@"Regarding %@...", ZNPanels_ProductTitle()]
                        body:@""];
}

- (void)openHomePage:(id)sender {
    (void)sender;
    [ZNKelAppKit openURL:ZNPanels_HomePage()];
}

- (NSString *)infoDetail {
    int major = 0, minor = 0;
    NSMutableString *text = [NSMutableString string];
    [text appendFormat:@"%@ %s [%s]\n", ZNPanels_ProductTitle(), KelCore_VersionName(),
                       KelCore_BuildDate()];
    [text appendFormat:@"OS: %s %s %s\n", ZNKelSys_OSName(), ZNKelSys_OSVersion(&major, &minor),
                       ZNKelSys_ArchName()];
    [text appendString:@"----------------------------------------\n"];
    [text appendString:KelAppKit_ShownEnvironment()];
    return text;
}

- (NSString *)bugReportTemplate {
    NSMutableString *text = [NSMutableString stringWithCapacity:1000];
    [text appendFormat:@"%@ problem report\n*** CONFIDENTIAL AND PROPRIETARY ***\n\n",
                       ZNPanels_ProductTitle()];
    [text appendFormat:@"Name:    \t%@\n", NSFullUserName()];
    [text appendFormat:@"Email:   \t%@@%s\n", NSUserName(), ZNKelSys_HostName()];
    [text appendString:@"Phone:   \t\n"];
    [text appendString:@"Company: \t\n"];
    [text appendString:@"\n\n"];
    [text appendString:@"Description of problem or suggestions:\n=>\n\n"];
    [text appendString:@"List the steps that reproduce the problem:\n=>\n\n"];
    [text appendString:@"========================================\n"];
    [text appendString:[self infoDetail]];
    return text;
}

- (BOOL)_showDetailForModifiers:(NSUInteger)flags {
    if ((flags & NSDeviceIndependentModifierFlagsMask) != kCommandAlternate)
        return NO;
    [detailText setString:[self infoDetail]];
    [detailPanel makeKeyAndOrderFront:self];
    return YES;
}

- (void)showDetail:(id)sender {
    (void)sender;
    [self _showDetailForModifiers:[[NSApp currentEvent] modifierFlags]];
}

@end
