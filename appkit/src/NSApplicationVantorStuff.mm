// Bringing the system into a running application: its menu and the
// application support of every loaded language.
#include "KelAppKitPrivate.h"

#import <KelAppKit/ZNPanels.h>
#import <KelAppKit/ZNPreferencesPanels.h>

#include <KelCore/ZNLog.h>
#import <KelCore/ZNInterp.h>

namespace {
bool hasTitle(NSMenuItem *item, NSString *a, NSString *b = nil) {
    NSString *title = [item title];
    return [title isEqualToString:a] || (b && [title isEqualToString:b]);
}

// Where the system's menu goes: the Tools submenu, else before the window
// item or after File, Edit or Info of the main menu, else first.
NSMenu *targetMenu(NSMenu *mainMenu, NSInteger *index) {
    NSInteger tools = [mainMenu indexOfItemWithTitle:@"Tools"];
    if (tools < 0)
        tools = [mainMenu indexOfItemWithTitle:@"&Tools"];
    if (tools >= 0 && [[mainMenu itemAtIndex:tools] hasSubmenu]) {
        NSMenu *submenu = [[mainMenu itemAtIndex:tools] submenu];
        *index = [submenu numberOfItems];
        return submenu;
    }
    *index = 0;
    for (NSInteger i = [mainMenu numberOfItems] - 1; i >= 0; i--) {
        NSMenuItem *item = (NSMenuItem *)[mainMenu itemAtIndex:i];
        if (hasTitle(item, @"Windows", @"Window")) {
            *index = i;
            break;
        }
        if (hasTitle(item, @"File", @"Edit") || hasTitle(item, @"Info")) {
            *index = i + 1;
            break;
        }
    }
    return mainMenu;
}

// The help document, a resource of the framework.
NSString *helpDocumentPath() {
    NSString *resources = [[NSBundle bundleForClass:[ZNKelAppKit class]] resourcePath];
    return [resources stringByAppendingPathComponent:@"VantorOmnix.help/Default.html"];
}
} // namespace

// The browser, reached by name.
@protocol ZNVantorBrowser
+ (id)browseFromObject:(id)object path:(id)path;
- (NSWindow *)window;
@end

@implementation NSApplication (ZNVantorStuff)

+ (void)initVantorStuff {
    [NSApp initVantorStuff];
}

- (void)initVantorStuff {
    KelAppKit_Init();
    NSArray *languages = [[ZNInterp allLoadedLanguages] allValues];
    [self addVantorMenu];
    NSUInteger count = [languages count];
    for (NSUInteger i = 0; i < count; i++)
        [(id)[languages objectAtIndex:i] performSelector:@selector(initApplication)];
}

- (void)addVantorMenu {
    static bool added = false;
    NSMenu *vantor = [[ZNKelAppKit sharedKelAppKit] vantorMenu];
    ZNAssert(vantor != nil);
    if (added || !vantor)
        return;
    added = true;
    NSMenu *mainMenu = [self mainMenu];
    if (!mainMenu) {
        ZNUnregisteredScope unregistered;
        mainMenu = [[[NSMenu alloc] initWithTitle:@"ZNApplication"] autorelease];
        [self setMainMenu:mainMenu];
    }
    NSInteger index;
    NSMenu *target = targetMenu(mainMenu, &index);
    {
        ZNUnregisteredScope unregistered;
        NSMenuItem *item = [[[NSMenuItem alloc] initWithTitle:[vantor title]
                                                       action:NULL
                                                keyEquivalent:@""] autorelease];
        [target insertItem:item atIndex:index];
        [target setSubmenu:vantor forItem:item];
    }
    if ([[target title] isEqualToString:@"ZNApplication"])
        [target setTitle:[[NSProcessInfo processInfo] processName]];
    [[ZNKelAppKit sharedKelAppKit] populateScriptMenu];
    [target sizeToFit];
}

- (void)newWInteractor:(id)sender {
    [ZNInterp newWInteractor:sender];
}

- (void)newEditWInteractor:(id)sender {
    [ZNInterp newEditWInteractor:sender];
}

- (void)showVantorInfoPanel:(id)sender {
    (void)sender;
    [[_ZNInfoPanel sharedInstance] run];
}

- (void)showVantorPreferencesPanel:(id)sender {
    (void)sender;
    [[_ZNPreferencesPanel sharedInstance] run];
}

- (void)showVantorSuggestionPanel:(id)sender {
    (void)sender;
    NSString *subject =
        [NSString stringWithFormat:@"%@ suggestion / bug report", ZNPanels_ProductTitle()];
    [ZNKelAppKit sendEmailTo:ZNPanels_ContactAddress()
                     subject:subject
                        body:[[_ZNInfoPanel sharedInstance] bugReportTemplate]];
}

- (void)showVantorHelpPanel:(id)sender {
    (void)sender;
    NSString *path = helpDocumentPath();
    if (![ZNKelAppKit openURL:path])
        KelAppKit_Alert("Alert",
                        [[NSString stringWithFormat:@"Could not connect to %@", path] UTF8String]);
}

// Tag 1: the root classes; tag 2: the application object; else neither.
- (void)runVantorBrowser:(id)sender {
    if (![ZNInterp loadBrowser]) {
        KelAppKit_Alert("", "Could not load Vantor-Browser!");
        return;
    }
    NSInteger tag = [sender respondsToSelector:@selector(tag)] ? [sender tag] : 0;
    id object = tag == 2 ? self : nil;
    id path = tag == 1 ? @"root classes" : nil;
    Class browser = NSClassFromString(@"ZNKelBrowser");
    ZNAssert(browser != Nil);
    id opened = [(Class<ZNVantorBrowser>)browser browseFromObject:object path:path];
    [[opened window] makeKeyAndOrderFront:self];
}

- (void)updateVantorScripts:(id)sender {
    (void)sender;
    [[ZNKelAppKit sharedKelAppKit] populateScriptMenu];
}

@end
