// The shell's main interface when it has no interface file of its own: the
// main menu, and the controller as the application's delegate.
#import "Controller.h"
#import "KelShellInterface.h"

#import <KelAppKit/ZNWindowBuilder.h>

namespace {
NSMenu *submenu(NSMenu *menu, NSString *title) {
    NSMenuItem *item = (NSMenuItem *)[menu addItemWithTitle:title action:NULL keyEquivalent:@""];
    NSMenu *sub = [[[NSMenu alloc] initWithTitle:title] autorelease];
    [menu setSubmenu:sub forItem:item];
    return sub;
}
} // namespace

@implementation Controller (Interface)

- (void)buildInterface {
    NSMenu *main = [[[NSMenu alloc] initWithTitle:@"KelShell"] autorelease];
    NSMenu *info = submenu(main, @"Info");
    [info addItemWithTitle:@"Info Panel..."
                    action:@selector(orderFrontStandardInfoPanel:)
             keyEquivalent:@""];
    NSMenu *edit = submenu(main, @"Edit");
    [edit addItemWithTitle:@"Cut" action:@selector(cut:) keyEquivalent:@"x"];
    [edit addItemWithTitle:@"Copy" action:@selector(copy:) keyEquivalent:@"c"];
    [edit addItemWithTitle:@"Paste" action:@selector(paste:) keyEquivalent:@"v"];
    [edit addItemWithTitle:@"Select All" action:@selector(selectAll:) keyEquivalent:@"a"];
    // Sent along the responder chain: the script text views hand them to the text finder.
    NSMenu *find = submenu(edit, @"Find");
    [find addItemWithTitle:@"Find..." action:@selector(orderFrontFindPanel:) keyEquivalent:@"f"];
    [find addItemWithTitle:@"Find Next" action:@selector(findNext:) keyEquivalent:@"g"];
    [find addItemWithTitle:@"Find Previous" action:@selector(findPrevious:) keyEquivalent:@"d"];
    [find addItemWithTitle:@"Use Selection for Find"
                    action:@selector(enterSelection:)
             keyEquivalent:@"e"];
    NSMenu *windows = submenu(main, @"Windows");
    [windows addItemWithTitle:@"Arrange in Front"
                       action:@selector(arrangeInFront:)
                keyEquivalent:@""];
    [windows addItemWithTitle:@"Miniaturize Window"
                       action:@selector(performMiniaturize:)
                keyEquivalent:@"m"];
    [windows addItemWithTitle:@"Close Window" action:@selector(performClose:) keyEquivalent:@"w"];
    [NSApp setWindowsMenu:windows];
    NSMenu *services = submenu(main, @"Services");
    [NSApp setServicesMenu:services];
    [main addItemWithTitle:@"Hide" action:@selector(hide:) keyEquivalent:@"h"];
    [main addItemWithTitle:@"Quit" action:@selector(terminate:) keyEquivalent:@"q"];
    [NSApp setMainMenu:main];
    [NSApp setDelegate:self];
}

@end

void KelShell_LoadInterface(void) {
    Controller *controller = [[Controller alloc] init]; // lives as long as the application
    if ([ZNWindowBuilder loadWindowsNamed:@"KelShell"
                                    owner:controller
                                  builder:@selector(buildInterface)])
        [NSApp setDelegate:controller];
}
