// Starts the core and exits.  "write" stores a default without saving it,
// "read" prints what a previous run saved, "options" prints options the core
// read at start-up and what the standard user defaults answer for them.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    int options[] = {ZNOpt_Expert, ZNOpt_MaxHistory, ZNOpt_Warn, ZNOpt_Verbose};
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    if (argc > 1 && strcmp(argv[1], "options") == 0) {
        printf("options: %d %d %d %d\n", options[0], options[1], options[2], options[3]);
        printf("defaults: %ld %ld %d %d\n", (long)[defaults integerForKey:@"ZNExpert"],
               (long)[defaults integerForKey:@"ZNMaxHistory"], [defaults boolForKey:@"ZNWarn"],
               [defaults boolForKey:@"ZNVerbose"]);
    } else if (argc > 1 && strcmp(argv[1], "write") == 0)
        [defaults setInteger:42 forKey:@"ZNProbeValue"];
    else
        printf("probe value: %ld\n", (long)[defaults integerForKey:@"ZNProbeValue"]);
    fflush(stdout);
    [pool release];
    return 0;
}
