// Classes the send and method-object tests message from Python.
#import <Foundation/Foundation.h>
#include <objc/runtime.h>

static id sLastRaised;

// A C function that raises, as some Foundation functions do.
void KelPyFixture_Raise(void) {
    [NSException raise:@"FixtureException" format:@"raised by a C function"];
}

@interface KelPySendBase : NSObject
- (NSString *)version;
@end

@implementation KelPySendBase
- (NSString *)version {
    return @"first";
}
- (NSString *)who {
    return @"base";
}
- (double)half:(double)value {
    return value / 2;
}
- (NSString *)join:(NSString *)a with:(NSString *)b {
    return [NSString stringWithFormat:@"%@+%@", a, b];
}
- (void)raiseNamed:(NSString *)name {
    NSException *exception = [NSException exceptionWithName:name
                                                     reason:@"raised on request"
                                                   userInfo:nil];
    [sLastRaised release];
    sLastRaised = [exception retain];
    [exception raise];
}
- (void)raiseException:(NSException *)exception {
    [exception raise];
}
+ (NSString *)who {
    return @"base class";
}
+ (BOOL)isLastRaised:(id)exception {
    return exception == sLastRaised;
}
@end

@interface KelPySendDerived : KelPySendBase
@end

@implementation KelPySendDerived
- (NSString *)who {
    return @"derived";
}
+ (NSString *)who {
    return @"derived class";
}
@end

// Two definitions of -version in one class: the category's replaces the
// class's own, which stays in the method list for ex sends.
@interface KelPySendBase (Second)
@end

@implementation KelPySendBase (Second)
- (NSString *)version {
    return @"second";
}
@end

// A method that waits for another thread, which calls the object given
// (a Python callable) and answers what it returned.
@interface KelPySendWaiter : NSObject {
    id callable;
    id answer;
    NSConditionLock *done;
}
@end

@implementation KelPySendWaiter
- (void)run:(id)unused {
    (void)unused;
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    answer = [[callable performSelector:@selector(callWithArgs:)
                             withObject:[NSArray array]] retain];
    [pool release];
    [done lock];
    [done unlockWithCondition:1];
}
+ (id)callFromThread:(id)aCallable {
    KelPySendWaiter *waiter = [[self new] autorelease];
    waiter->callable = aCallable;
    waiter->done = [[NSConditionLock alloc] initWithCondition:0];
    [NSThread detachNewThreadSelector:@selector(run:) toTarget:waiter withObject:nil];
    [waiter->done lockWhenCondition:1];
    [waiter->done unlock];
    [waiter->done release];
    return [waiter->answer autorelease];
}
@end

// The text copied once the callable (a Python callable) has run: the
// text given must live through whatever the callable sends.
@interface KelPySendKeeper : NSObject
@end

@implementation KelPySendKeeper
+ (NSString *)copyOf:(NSString *)text after:(id)callable {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    [callable performSelector:@selector(callWithArgs:) withObject:[NSArray array]];
    [pool release];
    return [NSString stringWithString:text];
}
@end

// Objects that count how many of them live.
static long sLiveCounted;

@interface KelPySendCounted : NSObject
@end

@implementation KelPySendCounted
- (id)init {
    if ((self = [super init]))
        sLiveCounted++;
    return self;
}
- (void)dealloc {
    sLiveCounted--;
    [super dealloc];
}
+ (long)live {
    return sLiveCounted;
}
@end

// Methods that change under a send: -value swapped with -otherValue, and
// -countAfter: that autoreleases nothing for its first calls and one new
// object a call after them.
static long sCountCalls;

@interface KelPySendChanging : NSObject
@end

@implementation KelPySendChanging
- (long)value {
    return 1;
}
- (long)otherValue {
    return 2;
}
- (long)countAfter:(long)quiet {
    if (++sCountCalls > quiet)
        [[KelPySendCounted new] autorelease];
    return sCountCalls;
}
+ (void)swapValue {
    method_exchangeImplementations(class_getInstanceMethod(self, @selector(value)),
                                   class_getInstanceMethod(self, @selector(otherValue)));
}
@end
