// The template of applications saved from the interface editor: runs the
// application class of the system and the main interface its information
// file names (the builder names it after the application).
#import <KelAppKit/KelAppKit.h>

#import <KelCore/ZNInterp.h>

#include <cstdio>
#include <unistd.h>

// Never called: its references keep both frameworks linked (--as-needed).
extern "C" __attribute__((used)) void Standalone_KeepFrameworks(void) {
    [ZNInterp class];
    [ZNKelAppKit class];
}

namespace {
// An exception nothing caught ends the program with its reason on stderr.
void uncaught(NSException *exception) {
    fprintf(stderr, "%s: UNCAUGHT exception %s: %s\n",
            [[[NSProcessInfo processInfo] processName] UTF8String], [[exception name] UTF8String],
            [[exception reason] UTF8String]);
    fflush(stderr);
    _exit(70);
}
} // namespace

int main(int argc, char **argv) {
    NSSetUncaughtExceptionHandler(uncaught);
    [ZNApplication class];
    return ZNVantorApplicationMain(argc, (const char **)argv);
}
