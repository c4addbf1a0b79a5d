// Objects for the Python tests, made and inspected from Python through
// ctypes: each function registers what it makes, so that KelPy.lookup
// finds it by its identifier.
#import <Foundation/Foundation.h>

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

unsigned long KelPyFixture_RetainCount(void *object) { return [(id)object retainCount]; }

void KelPyFixture_Release(void *object) { [(id)object release]; }

void KelPyFixture_Retain(void *object) { [(id)object retain]; }
