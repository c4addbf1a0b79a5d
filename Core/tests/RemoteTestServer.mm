// The server of the two-process tests: publishes the fake interpreter
// under "KelFakeInterp" (whose askedArray is an array that counts the kind
// questions it is asked), a plain object under "plain", and registers the
// receptionist under the name given; prints the registered name, then
// serves requests until it is killed.  With a second argument "tcp" it
// also publishes the receptionist's root on a TCP port of 127.0.0.1 and
// prints the port number.
//
// Run as "--client NAME HOW" it is a client of such a server instead: HOW
// "run" runs code there through an executor, "exit" and "raise" answer the
// challenge by exiting or raising; it prints what came of it.
#import "RemoteFakes.h"

#include <KelCore/KelCore.h>
#import <KelCore/ZNExecutor.h>
#import <KelCore/ZNReceptionist.h>

#include <stdio.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>

// An exception class that no client has.
@interface ServerOnlyException : NSException
@end
@implementation ServerOnlyException
@end

// An array that counts the kind questions it is asked.
@interface AskedArray : NSArray {
    unsigned _asked;
}
- (unsigned)asked;
@end
@implementation AskedArray
- (id)initWithObjects:(const id[])objects count:(NSUInteger)count {
    (void)objects;
    (void)count;
    return self;
}
- (NSUInteger)count {
    return 2;
}
- (id)objectAtIndex:(NSUInteger)index {
    return index ? @"b" : @"a";
}
- (BOOL)isKindOfClass:(Class)cls {
    _asked++;
    return [super isKindOfClass:cls];
}
- (unsigned)asked {
    return _asked;
}
@end

@interface ServerInterp : RemoteFakeInterp
- (id)askedArray;
@end
@implementation ServerInterp
- (id)askedArray {
    static AskedArray *array = [[AskedArray alloc] init];
    return array;
}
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

// A client that misbehaves while answering the challenge.
@interface MisbehavingClient : NSObject <ZNAuthenticationClientProtocol> {
  @public
    bool exits;
}
@end
@implementation MisbehavingClient
- (NSData *)authenticateForCookie:(NSData *)cookie {
    (void)cookie;
    if (exits)
        _exit(0);
    [NSException raise:@"ClientBroke" format:@"no answer"];
    return nil;
}
@end

static int runClient(const char *name, const char *how) {
    NSString *connectionName = [NSString stringWithUTF8String:name];
    id result = nil;
    id failure = ZNGuard([&] {
        if (strcmp(how, "run") == 0) {
            ZNExecutor *executor = [[[ZNExecutor alloc] init] autorelease];
            [executor setConnectionName:connectionName];
            [executor setInterpName:@"KelFakeInterp"];
            [executor setSourceCode:@"a"];
            result = [executor executeCodeWithArgs:[NSArray array]];
        } else {
            MisbehavingClient *client = [[[MisbehavingClient alloc] init] autorelease];
            client->exits = strcmp(how, "exit") == 0;
            result = [ZNExecutor connectToRemoteName:connectionName
                                          interpName:@"KelFakeInterp"
                                            hostName:nil
                                              client:client];
        }
    });
    if (failure)
        printf("error %s: %s\n", [[failure name] UTF8String], [[failure reason] UTF8String]);
    else
        printf("ok %s\n", [[result description] UTF8String]);
    fflush(stdout);
    return 0;
}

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
    if (argc > 3 && strcmp(argv[1], "--client") == 0)
        return runClient(argv[2], argv[3]);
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
