// Starts the core and exits.  "write" stores a default without saving it,
// "read" prints what a previous run saved.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    NSUserDefaults *defaults = [NSUserDefaults standardUserDefaults];
    if (argc > 1 && strcmp(argv[1], "write") == 0)
        [defaults setInteger:42 forKey:@"ZNProbeValue"];
    else
        printf("probe value: %ld\n", (long)[defaults integerForKey:@"ZNProbeValue"]);
    fflush(stdout);
    [pool release];
    return 0;
}
