// The program the start-up benchmark runs: an application with a main menu
// (as any application has) showing one window, which ends once it has
// finished launching.  With
// KEL_BENCH_FRAMEWORK=1 it loads the AppKit integration by name first and
// runs its application class.
#import <AppKit/AppKit.h>

#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

@interface KelBenchEnd : NSObject
@end

@implementation KelBenchEnd
- (void)launched:(NSNotification *)note {
    (void)note;
    [self performSelector:@selector(end) withObject:nil afterDelay:0];
}
- (void)end {
    exit(0);
}
@end

int main() {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    Class appClass = [NSApplication class];
    const char *framework = getenv("KEL_BENCH_FRAMEWORK");
    if (framework && strcmp(framework, "1") == 0) {
        if (![ZNInterp loadAppKit])
            return 2;
        appClass = NSClassFromString(@"ZNApplication");
    }
    [appClass sharedApplication];
    NSMenu *mainMenu = [[NSMenu alloc] initWithTitle:@"Bench"];
    for (const char *title : {"Info", "Edit", "Windows"})
        [mainMenu addItemWithTitle:[NSString stringWithUTF8String:title]
                            action:NULL
                     keyEquivalent:@""];
    [mainMenu addItemWithTitle:@"Quit" action:@selector(terminate:) keyEquivalent:@"q"];
    [NSApp setMainMenu:mainMenu];
    NSWindow *window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 200, 100)
                                                   styleMask:NSTitledWindowMask
                                                     backing:NSBackingStoreBuffered
                                                       defer:NO];
    [window orderFront:nil];
    [[NSNotificationCenter defaultCenter] addObserver:[[KelBenchEnd alloc] init]
                                             selector:@selector(launched:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
    [NSApp run];
    [pool release];
    return 0;
}
