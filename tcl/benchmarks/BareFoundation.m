// The start-up baseline: a program that starts GNUstep's Foundation and exits.
#import <Foundation/Foundation.h>

int main(void) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    [NSProcessInfo processInfo];
    [pool release];
    return 0;
}
