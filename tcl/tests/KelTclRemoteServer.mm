// The server of the two-process tests of the Tcl interpreter: publishes the
// bridge's default interpreter through its own vend and registers the
// receptionist under the name given; prints the registered name, then serves
// requests until it is killed.
#import <Foundation/Foundation.h>

#include <KelCore/KelCore.h>
#include <KelCore/ZNException.h>
#import <KelCore/ZNReceptionist.h>
#include <KelTcl/KelTcl.h>
#import <KelTcl/ZNKelTclInterp.h>

#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    // Ends with the test that started it, however the test ends.
    pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        return 1;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    ZNKelTclInterp *interp = nil;
    id failure = ZNGuard([&] {
        interp = [ZNKelTclInterp getDefaultInterp];
        [interp vend];
        [[ZNReceptionist sharedReceptionist]
            setConnectionName:[NSString stringWithUTF8String:argv[1]]];
    });
    if (failure || !interp) {
        printf("error %s\n", failure ? [[failure reason] UTF8String] : "no interpreter");
        fflush(stdout);
        return 1;
    }
    printf("%s\n", [[[ZNReceptionist sharedReceptionist] connectionName] UTF8String]);
    fflush(stdout);
    for (;;) {
        NSAutoreleasePool *inner = [[NSAutoreleasePool alloc] init];
        (void)ZNGuard([] {
            [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode
                                     beforeDate:[NSDate distantFuture]];
        });
        [inner release];
    }
    [pool release];
    return 0;
}
