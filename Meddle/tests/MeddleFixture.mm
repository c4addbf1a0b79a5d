// A plain application not built for the system: a main menu with "Edit"
// and no "Tools", a window, and nothing of the system linked.  With
// KEL_FIXTURE_VANTOR set it sends itself initVantorStuff once it has
// launched (the add-in must then add no second system menu).
#import <AppKit/AppKit.h>

@interface MeddleFixtureDelegate : NSObject
@end

@implementation MeddleFixtureDelegate
- (void)applicationDidFinishLaunching:(NSNotification *)note {
    (void)note;
    NSWindow *w = [[NSWindow alloc] initWithContentRect:NSMakeRect(300, 200, 240, 120)
                                              styleMask:NSTitledWindowMask
                                                backing:NSBackingStoreBuffered
                                                  defer:NO];
    [w setTitle:@"Fixture"];
    [w orderFront:nil];
    if (getenv("KEL_FIXTURE_VANTOR") && [NSApp respondsToSelector:@selector(initVantorStuff)])
        [NSApp performSelector:@selector(initVantorStuff)];
}
@end

namespace {
void addSubmenu(NSMenu *main, NSString *title, NSArray *items) {
    NSMenuItem *item = (NSMenuItem *)[main addItemWithTitle:title action:NULL keyEquivalent:@""];
    NSMenu *sub = [[[NSMenu alloc] initWithTitle:title] autorelease];
    for (NSUInteger i = 0; i < [items count]; i++)
        [sub addItemWithTitle:[items objectAtIndex:i] action:NULL keyEquivalent:@""];
    [main setSubmenu:sub forItem:item];
}
} // namespace

int main(int argc, const char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    NSMenu *main = [[[NSMenu alloc] initWithTitle:@"Fixture"] autorelease];
    addSubmenu(main, @"File", [NSArray arrayWithObjects:@"Open", @"Close", nil]);
    addSubmenu(main, @"Edit", [NSArray arrayWithObjects:@"Cut", @"Copy", @"Paste", nil]);
    addSubmenu(main, @"Services", [NSArray array]);
    [main addItemWithTitle:@"Quit" action:@selector(terminate:) keyEquivalent:@"q"];
    [NSApp setMainMenu:main];
    [NSApp setDelegate:[[MeddleFixtureDelegate alloc] init]];
    [pool release];
    return NSApplicationMain(argc, argv);
}
