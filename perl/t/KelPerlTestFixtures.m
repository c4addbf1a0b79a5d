// Objective-C objects for the Perl tests, reached by address: the tests
// load this library with DynaLoader and call its functions as XSUBs
// (KelPerlTestXS.cpp), then name the objects with KelPerl::lookup.
#import <Foundation/Foundation.h>
#include <pthread.h>

#import <KelCore/ZNValue.h>
#include <KelCore/ZNId.h>

#include "KelPerlTestFixtures.h"

static long sDeallocs;

@interface KelPerlProbe : NSObject {
  @public
    BOOL raiseInDealloc;
}
@end

@implementation KelPerlProbe
- (void)dealloc {
    sDeallocs++;
    BOOL raise = raiseInDealloc;
    [super dealloc];
    if (raise)
        [NSException raise:NSGenericException format:@"probe refuses to go"];
}
@end

// An array whose elements cannot be read.
@interface KelPerlRaisingArray : NSArray
@end

@implementation KelPerlRaisingArray
- (NSUInteger)count {
    return 2;
}
- (id)objectAtIndex:(NSUInteger)index {
    [NSException raise:NSRangeException
                format:@"element %lu is out of reach", (unsigned long)index];
    return nil;
}
@end

static uintptr_t registered(id object) {
    ZNId_RegisterRaw(object, NULL);
    return (uintptr_t)object;
}

uintptr_t KelPerlFixture_NewProbe(int raiseInDealloc) {
    KelPerlProbe *probe = [[KelPerlProbe alloc] init];
    probe->raiseInDealloc = raiseInDealloc ? YES : NO;
    return registered(probe);
}

long KelPerlFixture_RetainCount(uintptr_t object) { return (long)[(id)object retainCount]; }
void KelPerlFixture_Release(uintptr_t object) { [(id)object release]; }
long KelPerlFixture_Deallocs(void) { return sDeallocs; }

uintptr_t KelPerlFixture_NewPool(void) { return registered([[NSAutoreleasePool alloc] init]); }
void KelPerlFixture_DrainPool(uintptr_t pool) { [(id)pool release]; }
uintptr_t KelPerlFixture_Protocol(void) { return registered((id) @protocol(NSCopying)); }

uintptr_t KelPerlFixture_NewRaisingArray(void) {
    return registered([[KelPerlRaisingArray alloc] init]);
}

// Values the tests convert: every kind of number and a string with NUL.
uintptr_t KelPerlFixture_Value(const char *kind) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    id value = nil;
    if (!strcmp(kind, "llmin"))
        value = [NSNumber numberWithLongLong:LLONG_MIN];
    else if (!strcmp(kind, "ullmax"))
        value = [NSNumber numberWithUnsignedLongLong:ULLONG_MAX];
    else if (!strcmp(kind, "double"))
        value = [NSNumber numberWithDouble:3.7];
    else if (!strcmp(kind, "yes"))
        value = [NSNumber numberWithBool:YES];
    else if (!strcmp(kind, "smile"))
        value = [NSString stringWithUTF8String:"caf\xc3\xa9 \xe2\x98\xba"];
    else if (!strcmp(kind, "nul"))
        value = [NSString stringWithCharacters:(const unichar[]){'a', 0, 'b'} length:3];
    else if (!strcmp(kind, "numkeys"))
        value = [NSDictionary dictionaryWithObjectsAndKeys:@"one", [NSNumber numberWithInt:1],
                                                           @"two", [NSNumber numberWithInt:2], nil];
    else if (!strcmp(kind, "exception"))
        value = [NSException exceptionWithName:@"MyError" reason:@"went wrong" userInfo:nil];
    else if (!strcmp(kind, "strings"))
        value = [NSArray arrayWithObjects:@"a", @"b", @"c", nil];
    uintptr_t result = value ? registered([value retain]) : 0;
    [pool release];
    return result;
}

// The class name and description of an object, for checks.
const char *KelPerlFixture_Describe(uintptr_t object) {
    static char buffer[4096];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    id o = (id)object;
    NSString *text;
    if (!o)
        text = @"nil";
    else if ([o isKindOfClass:[NSNumber class]])
        text = [NSString stringWithFormat:@"number %s %@", [o objCType], o];
    else if ([o isKindOfClass:[NSString class]])
        text = [NSString stringWithFormat:@"string %lu %@", (unsigned long)[o length], o];
    else if ([o isKindOfClass:[NSArray class]])
        text = [NSString stringWithFormat:@"array %@", [o componentsJoinedByString:@","]];
    else if ([o isKindOfClass:[NSDictionary class]])
        text = [NSString stringWithFormat:@"dictionary %lu", (unsigned long)[o count]];
    else
        text = [NSString stringWithFormat:@"%s", class_getName(object_getClass(o))];
    snprintf(buffer, sizeof buffer, "%s", [text UTF8String]);
    [pool release];
    return buffer;
}

const char *KelPerlFixture_BundlePath(const char *className) {
    static char buffer[4096];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    Class cls = NSClassFromString([NSString stringWithUTF8String:className]);
    const char *path = cls ? [[[NSBundle bundleForClass:cls] bundlePath] UTF8String] : NULL;
    if (path)
        snprintf(buffer, sizeof buffer, "%s", path);
    [pool release];
    return path ? buffer : NULL;
}

long KelPerlFixture_InterpCount(void) {
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    Class cls = NSClassFromString(@"ZNKelPerlInterp");
    long count = cls ? (long)[[cls performSelector:@selector(interpList)] count] : -1;
    [pool release];
    return count;
}

uintptr_t KelPerlFixture_DefaultInterp(void) {
    Class cls = NSClassFromString(@"ZNKelPerlInterp");
    return cls ? (uintptr_t)[cls performSelector:@selector(defaultInterp)] : 0;
}

// An object with a Perl counterpart: conversions to Perl give the counterpart.
@interface KelPerlCounterpartProbe : NSObject {
  @public
    id counterpart;
    BOOL raise;
}
@end

@implementation KelPerlCounterpartProbe
- (id)_perlObject {
    if (raise)
        [NSException raise:NSGenericException format:@"no counterpart here"];
    return counterpart;
}
@end

uintptr_t KelPerlFixture_NewCounterpartProbe(uintptr_t counterpart, int raise) {
    KelPerlCounterpartProbe *probe = [[KelPerlCounterpartProbe alloc] init];
    probe->counterpart = (id)counterpart;
    probe->raise = raise ? YES : NO;
    return registered(probe);
}

int KelPerlFixture_ValidValueType(const char *className, const char *type) {
    id value = [[NSClassFromString([NSString stringWithUTF8String:className]) alloc] init];
    BOOL valid = [value isValidValueType:[NSString stringWithUTF8String:type]];
    [value release];
    return valid ? 1 : 0;
}

// The value class lives in the framework, which the fixture module does not link.
@interface NSObject (KelPerlFixtureValue)
- (id)initWithPerlSValue:(struct sv *)value;
@end

uintptr_t KelPerlFixture_ValueWithSV(void *sv) {
    id made = [objc_getClass("ZNPerlSV") alloc];
    return (uintptr_t)[made initWithPerlSValue:(struct sv *)sv];
}

uintptr_t KelPerlFixture_ClassNamed(const char *name) { return (uintptr_t)objc_getClass(name); }

struct KelPerlThreadSend {
    id object;
    SEL selector;
    char text[512];
};

static void *sendOnThread(void *argument) {
    struct KelPerlThreadSend *send = argument;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    @try {
        [send->object performSelector:send->selector];
    } @catch (NSException *e) {
        snprintf(send->text, sizeof send->text, "%s: %s", [[e name] UTF8String],
                 [[e reason] UTF8String]);
    }
    [pool release];
    return NULL;
}

const char *KelPerlFixture_SendOnThread(uintptr_t object, const char *selector) {
    static struct KelPerlThreadSend send;
    send.object = (id)object;
    send.selector = sel_registerName(selector);
    send.text[0] = 0;
    pthread_t thread;
    if (pthread_create(&thread, NULL, sendOnThread, &send) != 0)
        return "no thread";
    pthread_join(thread, NULL);
    return send.text;
}

// Compiled code on a thread of its own hands a call to the main thread, as
// a library's worker would, and waits for it.
@interface KelPerlHandOver : NSObject {
  @public
    id target;
    SEL selector;
    NSString *payload;
}
@end

static volatile int sHandOverDone;
static char sHandOverText[512];

@implementation KelPerlHandOver
- (void)run:(id)unused {
    (void)unused;
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    @try {
        [target performSelectorOnMainThread:selector withObject:payload waitUntilDone:YES];
    } @catch (NSException *e) {
        snprintf(sHandOverText, sizeof sHandOverText, "%s: %s", [[e name] UTF8String],
                 [[e reason] UTF8String]);
    }
    [pool release];
    __atomic_store_n(&sHandOverDone, 1, __ATOMIC_RELEASE);
}
@end

void KelPerlFixture_HandOver(uintptr_t object, const char *selector, const char *text) {
    KelPerlHandOver *worker = [[KelPerlHandOver alloc] init];
    worker->target = [(id)object retain];
    worker->selector = sel_registerName(selector);
    worker->payload = [[NSString alloc] initWithUTF8String:text];
    sHandOverDone = 0;
    sHandOverText[0] = 0;
    [NSThread detachNewThreadSelector:@selector(run:) toTarget:worker withObject:nil];
}

const char *KelPerlFixture_HandOverResult(void) {
    return __atomic_load_n(&sHandOverDone, __ATOMIC_ACQUIRE) ? sHandOverText : NULL;
}

// Compiled code that autoreleases a string, sends `selector` to `object`
// with it and uses the string afterwards: the length it then has.
long KelPerlFixture_CallWithTemporary(uintptr_t object, const char *selector) {
    NSMutableString *temporary = [NSMutableString stringWithString:@"kept"];
    [(id)object performSelector:sel_registerName(selector) withObject:temporary];
    [temporary appendString:@"!"];
    return (long)[temporary length];
}

void KelPerlFixture_Autorelease(uintptr_t object) { [(id)object autorelease]; }
