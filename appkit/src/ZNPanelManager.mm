// The pattern of the framework's small panels: one instance per class,
// its window from the nib named after the class, else built in code.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPanels.h>
#include <KelAppKit/ZNWindowBuilder.h>

#include <KelCore/ZNLog.h>
#include <KelCore/ZNVars.h>

namespace {
NSString *setting(NSString *key, NSString *fallback) {
    id value = [[ZNPreferences sharedPreferences] objectForKey:key];
    return [value isKindOfClass:[NSString class]] && [value length] ? value : fallback;
}
} // namespace

NSString *ZNPanels_ProductTitle(void) { return setting(@"ProductTitle", @"Kel"); }
NSString *ZNPanels_ContactAddress(void) {
    return setting(@"ContactAddress", @"kel-support@localhost");
}
NSString *ZNPanels_HomePage(void) { return setting(@"HomePage", @"http://localhost/kel"); }

@implementation _ZNPanelManager

+ (id)sharedInstance {
    NSString *key = @"sharedInstance";
    // Declared on each class itself, so a subclass never finds its parent's.
    ZNCVar_Declare(self, [NSArray arrayWithObject:key]);
    id shared = ZNCVar_Get(self, key);
    if (!shared) {
        ZNUnregisteredScope unregistered;
        shared = [[self allocWithZone:static_cast<NSZone *>(ZNZone_Temp)] init];
        ZNCVar_SetLocal(self, key, shared);
        [shared release];
    }
    return shared;
}

- (id)init {
    if (!(self = [super init]))
        return nil;
    if (!window) {
        [ZNWindowBuilder loadWindowsNamed:NSStringFromClass([self class])
                                    owner:self
                                  builder:@selector(buildWindow)];
        ZNAssert(window != nil);
    }
    return self;
}

- (void)buildWindow {
}

- (NSWindow *)window {
    return window;
}

- (void)run {
    ZNAssert(window != nil);
    [window makeKeyAndOrderFront:self];
}

- (int)runModal {
    ZNAssert(window != nil);
    if (!window)
        return 0;
    int code = (int)[NSApp runModalForWindow:window];
    [window orderOut:self];
    return code;
}

@end
