// The other process of the remote interactor tests: an application that
// publishes its Tcl interpreter through its receptionist under the name it
// is given, prints that name and its process id, and serves until it is
// ended (at most 60 s).
#import <AppKit/AppKit.h>

#include <KelAppKit/KelAppKit.h>
#include <KelCore/KelCore.h>
#import <KelCore/ZNInterp.h>
#import <KelCore/ZNReceptionist.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelAppKit_Init();
    [NSApplication sharedApplication];
    ZNInterp *tcl = [ZNInterp getDefaultInterpForLanguageName:@"Tcl"];
    if (!tcl) {
        printf("error no Tcl\n");
        return 1;
    }
    [tcl vend];
    ZNReceptionist *receptionist = [ZNReceptionist sharedReceptionist];
    id failure =
        ZNGuard([&] { [receptionist setConnectionName:[NSString stringWithUTF8String:argv[1]]]; });
    if (failure) {
        printf("error %s\n", [[failure description] UTF8String]);
        return 1;
    }
    printf("%s\n%d\n", [[receptionist connectionName] UTF8String], (int)getpid());
    fflush(stdout);
    NSDate *end = [NSDate dateWithTimeIntervalSinceNow:60];
    while ([end timeIntervalSinceNow] > 0) {
        NSAutoreleasePool *inner = [[NSAutoreleasePool alloc] init];
        (void)ZNGuard(
            [&] { [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:end]; });
        [inner release];
    }
    [pool release];
    return 0;
}
