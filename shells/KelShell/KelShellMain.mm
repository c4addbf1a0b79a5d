// KelShell: a graphical program hosting the AppKit integration.
#import "KelShellInterface.h"

#import <KelAppKit/KelAppKit.h>

#import <KelCore/ZNInterp.h>

#include <cstdio>
#include <unistd.h>

// Never called: its references keep both frameworks linked (--as-needed);
// their generated marker classes are not exported, so it names a class of each.
extern "C" __attribute__((used)) void KelShell_KeepFrameworks(void) {
    [ZNInterp class];
    [ZNKelAppKit class];
}

namespace {
// An exception nothing caught ends the program with its reason on stderr.
void uncaught(NSException *exception) {
    fprintf(stderr, "KelShell: UNCAUGHT exception %s: %s\n", [[exception name] UTF8String],
            [[exception reason] UTF8String]);
    fflush(stderr);
    _exit(70);
}
} // namespace

int main(int argc, char **argv) {
    NSSetUncaughtExceptionHandler(uncaught);
    [ZNApplication class];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [ZNApplication sharedApplication];
    KelShell_LoadInterface();
    [pool release];
    return ZNVantorApplicationMain(argc, (const char **)argv);
}
