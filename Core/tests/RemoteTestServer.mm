// The server of the two-process tests: publishes the fake interpreter
// under "KelFakeInterp", a plain object under "plain", and registers the
// receptionist under the name given; prints the registered name, then
// serves requests until it is killed.  With a second argument "tcp" it
// also publishes the receptionist's root on a TCP port of 127.0.0.1 and
// prints the port number.
#import "RemoteFakes.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNReceptionist.h>

#include <stdio.h>
#include <string.h>

// An exception class that no client has.
@interface ServerOnlyException : NSException
@end
@implementation ServerOnlyException
@end

@interface ServerInterp : RemoteFakeInterp
@end
@implementation ServerInterp
- (id)invoke:(id)compiled
     arguments:(NSArray *)arguments
    interactor:(id)interactor
      debugger:(NSString *)debugger
         scope:(id)scope
    otherFlags:(unsigned int)flags {
    if ([compiled isEqualToString:@"compiled:raise"])
        [[ServerOnlyException exceptionWithName:@"ZNTclException"
                                         reason:@"server failed"
                                       userInfo:nil] raise];
    return [super invoke:compiled
               arguments:arguments
              interactor:interactor
                debugger:debugger
                   scope:scope
              otherFlags:flags];
}
@end

int main(int argc, char **argv) {
    if (argc < 2)
        return 2;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    KelCore_Init();
    RemoteFake_Register();
    ServerInterp *interp = [[ServerInterp alloc] init];
    [RemoteFakeInterp setDefault:interp];
    NSObject *plain = [[NSObject alloc] init];
    ZNReceptionist *receptionist = [ZNReceptionist sharedReceptionist];
    [receptionist setObject:interp forKey:@"KelFakeInterp"];
    [receptionist setObject:plain forKey:@"plain"];
    id failure =
        ZNGuard([&] { [receptionist setConnectionName:[NSString stringWithUTF8String:argv[1]]]; });
    if (failure) {
        printf("error %s\n", [[failure reason] UTF8String]);
        fflush(stdout);
        return 1;
    }
    printf("%s\n", [[receptionist connectionName] UTF8String]);
    if (argc > 2 && strcmp(argv[2], "tcp") == 0) {
        NSSocketPort *port = [[NSSocketPort portWithNumber:0
                                                    onHost:nil
                                              forceAddress:@"127.0.0.1"
                                                  listener:YES] retain];
        NSConnection *tcp = [[NSConnection alloc] initWithReceivePort:port sendPort:nil];
        [tcp setRootObject:[[receptionist connection] rootObject]];
        printf("%u\n", (unsigned)[port portNumber]);
    }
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
