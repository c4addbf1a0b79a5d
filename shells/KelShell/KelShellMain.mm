// KelShell: a graphical program hosting the AppKit integration.
#import "KelShellInterface.h"

#import <KelAppKit/KelAppKit.h>

#import <KelCore/ZNInterp.h>

// Never called: its references keep both frameworks linked (--as-needed);
// their generated marker classes are not exported, so it names a class of each.
extern "C" __attribute__((used)) void KelShell_KeepFrameworks(void) {
    [ZNInterp class];
    [ZNKelAppKit class];
}

int main(int argc, char **argv) {
    [ZNApplication class];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [ZNApplication sharedApplication];
    KelShell_LoadInterface();
    [pool release];
    return ZNVantorApplicationMain(argc, (const char **)argv);
}
