// Objects whose every answer that Python's protocols ask for raises: a
// string, a number, an array, a dictionary and a plain object.  Each raise
// autoreleases an object counted in KelPyFixture_RaisedAlive, as a raise
// autoreleases its exception and its reason.
#import <Foundation/Foundation.h>

#include <KelCore/ZNId.h>
#include <KelCore/ZNVars.h>

static long sRaisedAlive;
static long sRaises;

@interface KelPyRaisedLeftover : NSObject
@end
@implementation KelPyRaisedLeftover
- (id)init {
    if ((self = [super init]))
        sRaisedAlive++;
    return self;
}
- (void)dealloc {
    sRaisedAlive--;
    [super dealloc];
}
@end

static void raiseFor(const char *what) {
    sRaises++;
    [[[KelPyRaisedLeftover alloc] init] autorelease];
    [NSException raise:@"KelPyFixtureException" format:@"%s refused", what];
}

// The leftovers of raises not yet released, and the raises so far.
long KelPyFixture_RaisedAlive(void) { return sRaisedAlive; }
long KelPyFixture_Raises(void) { return sRaises; }

@interface KelPyFixtureRaisingString : NSString
@end
@implementation KelPyFixtureRaisingString
- (NSUInteger)length {
    raiseFor("length");
    return 0;
}
- (unichar)characterAtIndex:(NSUInteger)index {
    (void)index;
    raiseFor("characterAtIndex:");
    return 0;
}
@end

@interface KelPyFixtureRaisingNumber : NSNumber
@end
@implementation KelPyFixtureRaisingNumber
- (const char *)objCType {
    raiseFor("objCType");
    return "i";
}
- (void)getValue:(void *)value {
    (void)value;
    raiseFor("getValue:");
}
@end

@interface KelPyFixtureRaisingArray : NSArray
@end
@implementation KelPyFixtureRaisingArray
- (NSUInteger)count {
    raiseFor("count");
    return 0;
}
- (id)objectAtIndex:(NSUInteger)index {
    (void)index;
    raiseFor("objectAtIndex:");
    return nil;
}
@end

@interface KelPyFixtureRaisingDictionary : NSDictionary
@end
@implementation KelPyFixtureRaisingDictionary
- (NSUInteger)count {
    raiseFor("count");
    return 0;
}
- (id)objectForKey:(id)key {
    (void)key;
    raiseFor("objectForKey:");
    return nil;
}
- (NSEnumerator *)keyEnumerator {
    raiseFor("keyEnumerator");
    return nil;
}
@end

@interface KelPyFixtureRaisingObject : NSObject
@end
@implementation KelPyFixtureRaisingObject
- (NSUInteger)hash {
    raiseFor("hash");
    return 0;
}
- (BOOL)isEqual:(id)other {
    (void)other;
    raiseFor("isEqual:");
    return NO;
}
- (NSComparisonResult)compare:(id)other {
    (void)other;
    raiseFor("compare:");
    return NSOrderedSame;
}
- (NSString *)description {
    raiseFor("description");
    return nil;
}
@end

// Its class cannot make instances.
@interface KelPyFixtureRaisingAlloc : NSObject
@end
@implementation KelPyFixtureRaisingAlloc
+ (id)allocWithZone:(NSZone *)zone {
    (void)zone;
    raiseFor("allocWithZone:");
    return nil;
}
@end

// An instance variable and an extra variable that hold a raising string.
@interface KelPyFixtureHolder : NSObject {
    id held;
}
@end
@implementation KelPyFixtureHolder
- (id)init {
    if ((self = [super init])) {
        held = [[KelPyFixtureRaisingString alloc] init];
        ZNXVar_Set(self, NULL, held, @"extra");
    }
    return self;
}
- (void)dealloc {
    [held release];
    [super dealloc];
}
@end

// A -release that raises while KelPyFixture_ReleaseRaises(1) holds.
static BOOL sReleaseRaises;
void KelPyFixture_ReleaseRaises(int on) { sReleaseRaises = on != 0; }

@interface KelPyFixtureRaisingReleaser : NSObject
@end
@implementation KelPyFixtureRaisingReleaser
- (oneway void)release {
    if (sReleaseRaises)
        raiseFor("release");
    [super release];
}
@end
