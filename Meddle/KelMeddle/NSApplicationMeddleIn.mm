// The add-in: loaded into a graphical application not built for the system,
// it starts the core and, once the application's run loop turns, gives the
// application the system's menu and the languages' application support.
#import <AppKit/AppKit.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#include <KelCore/ZNLog.h>
#import <KelAppKit/KelAppKit.h>

extern "C" {
__attribute__((visibility("default"))) extern const double KelMeddleVersionNumber;
__attribute__((visibility("default"))) extern const char KelMeddleVersionString[];
}
const double KelMeddleVersionNumber = 51.2;
const char KelMeddleVersionString[] = "@(#)PROGRAM:KelMeddle  PROJECT:KelMeddle-51.2  "
                                      "DEVELOPER:unknown  BUILT:Sep 10 1998 16:37:53\n";

@interface NSApplication (MeddleIn)
@end

namespace {
// The application additions come from the AppKit integration, which this
// library links: the reference keeps it among the libraries loaded with it
// (the linker drops a library nothing refers to).
__attribute__((used)) void (*const keepAppKitLinked)(void) = KelAppKit_Init;

void scheduleVantorStuff() {
    // From the run loop, when the application object exists; the class
    // method forwards to it, and adds the system's menu once per process.
    [NSApplication performSelector:@selector(initVantorStuff) withObject:nil afterDelay:0];
}

void meddleIn(Class self) {
    KelCore_Init();
    // Loaded into a running application: its next turn of the run loop.
    if ([NSApp isRunning]) {
        scheduleVantorStuff();
        return;
    }
    // Loaded while the application is being made (a user bundle): a run
    // loop can turn before it has its main menu, which would then replace
    // the system's, so the menu comes once launching has finished.
    [[NSNotificationCenter defaultCenter] addObserver:self
                                             selector:@selector(_meddleInDidLaunch:)
                                                 name:NSApplicationDidFinishLaunchingNotification
                                               object:nil];
}
} // namespace

@implementation NSApplication (MeddleIn)

+ (void)load {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (id raised = ZNGuard([self] { meddleIn(self); }))
        ZNLog("KelMeddle: loading failed: %s", [[raised description] UTF8String]);
    [pool release];
}

+ (void)_meddleInDidLaunch:(NSNotification *)note {
    (void)note;
    [[NSNotificationCenter defaultCenter] removeObserver:self
                                                    name:NSApplicationDidFinishLaunchingNotification
                                                  object:nil];
    scheduleVantorStuff();
}

@end
