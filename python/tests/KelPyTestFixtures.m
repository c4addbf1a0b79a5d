// Objects for the Python tests, made and inspected from Python through
// ctypes: each function registers what it makes, so that KelPy.lookup
// finds it by its identifier.
#import <Foundation/Foundation.h>

#include <objc/runtime.h>
#include <stdlib.h>

#include <KelCore/ZNId.h>

@interface KelPyFixtureRaising : NSObject
@end
@implementation KelPyFixtureRaising
- (NSString *)description {
    [NSException raise:@"KelPyFixtureException" format:@"description refused"];
    return nil;
}
@end

@interface KelPyFixtureNilDescription : NSObject
@end
@implementation KelPyFixtureNilDescription
- (NSString *)description {
    return nil;
}
@end

// A new object of the class (retained by the caller), registered.
void *KelPyFixture_New(const char *className) {
    Class cls = objc_lookUpClass(className);
    if (!cls)
        return NULL;
    id object = [[cls alloc] init];
    ZNId_RegisterRaw(object, NULL);
    return (void *)object;
}

void *KelPyFixture_String(const char *text) {
    id object = [[NSString alloc] initWithUTF8String:text];
    ZNId_RegisterRaw(object, NULL);
    return (void *)object;
}

// A protocol counts no references: 0.
unsigned long KelPyFixture_RetainCount(void *object) {
    if (!class_respondsToSelector(object_getClass((id)object), @selector(retainCount)))
        return 0;
    return [(id)object retainCount];
}

void KelPyFixture_Release(void *object) { [(id)object release]; }

void KelPyFixture_Retain(void *object) { [(id)object retain]; }

void *KelPyFixture_Protocol(void) {
    id protocol = (id) @protocol(NSObject);
    ZNId_RegisterRaw(protocol, NULL);
    return (void *)protocol;
}

// A pool under the current one; the caller releases it.
void *KelPyFixture_Pool(void) {
    id pool = [NSAutoreleasePool new];
    ZNId_RegisterRaw(pool, NULL);
    return (void *)pool;
}

// An object of a hidden per-object class (its name begins with '@').
void *KelPyFixture_PerObjectClass(void) {
    static Class hidden = Nil;
    if (!hidden) {
        hidden = objc_allocateClassPair([NSObject class], "@KelPyFixtureHidden@1", 0);
        objc_registerClassPair(hidden);
    }
    id object = [NSObject new];
    object_setClass(object, hidden);
    ZNId_RegisterRaw(object, NULL);
    return (void *)object;
}

static NSMutableArray *sKept;

static void releaseKept(void) { [sKept release]; }

// Kept until the process exits: the array goes in an exit handler, after
// Python has been finalised.
void KelPyFixture_Keep(void *object) {
    if (!sKept) {
        sKept = [NSMutableArray new];
        atexit(releaseKept);
    }
    [sKept addObject:(id)object];
}

void *KelPyFixture_Integer(long long value) {
    id number = [[NSNumber alloc] initWithLongLong:value];
    ZNId_RegisterRaw(number, NULL);
    return (void *)number;
}

void *KelPyFixture_Real(double value) {
    id number = [[NSNumber alloc] initWithDouble:value];
    ZNId_RegisterRaw(number, NULL);
    return (void *)number;
}

static BOOL sRaiseOnRelease;

// Its next -release raises (once), leaving the reference count alone.
@interface KelPyFixtureRaisingRelease : NSObject
@end
@implementation KelPyFixtureRaisingRelease
- (oneway void)release {
    if (sRaiseOnRelease) {
        sRaiseOnRelease = NO;
        [NSException raise:@"KelPyFixtureException" format:@"release refused"];
    }
    [super release];
}
@end

void KelPyFixture_RaiseOnNextRelease(void) { sRaiseOnRelease = YES; }

static BOOL sRaiseOnRetain;

// Its -retain raises while asked to, leaving the reference count alone.
@interface KelPyFixtureRaisingRetain : NSObject
@end
@implementation KelPyFixtureRaisingRetain
- (id)retain {
    if (sRaiseOnRetain)
        [NSException raise:@"KelPyFixtureException" format:@"retain refused"];
    return [super retain];
}
@end

void KelPyFixture_RaiseOnRetain(int on) { sRaiseOnRetain = on ? YES : NO; }

// A string of UTF-8 bytes that may hold NULs.
void *KelPyFixture_StringBytes(const char *bytes, size_t length) {
    id object = [[NSString alloc] initWithBytes:bytes length:length encoding:NSUTF8StringEncoding];
    ZNId_RegisterRaw(object, NULL);
    return (void *)object;
}
