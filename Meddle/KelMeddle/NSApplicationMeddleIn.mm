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

void meddleIn() {
    KelCore_Init();
    // The application object exists once the run loop runs; the class
    // method forwards to it, and adds the system's menu once per process.
    [NSApplication performSelector:@selector(initVantorStuff) withObject:nil afterDelay:0];
}
} // namespace

@implementation NSApplication (MeddleIn)

+ (void)load {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    if (id raised = ZNGuard([] { meddleIn(); }))
        ZNLog("KelMeddle: loading failed: %s", [[raised description] UTF8String]);
    [pool release];
}

@end
