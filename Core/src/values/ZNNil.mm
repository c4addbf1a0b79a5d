// The shared nil object.
#import <Foundation/Foundation.h>

#include <KelCore/ZNNil.h>

id ZNNilObject = nil;

@implementation ZNNil

+ (id)sharedNil {
    if (!ZNNilObject)
        ZNNilObject = [[super allocWithZone:NSDefaultMallocZone()] init];
    return ZNNilObject;
}

+ (id)sharedInstance {
    return [self sharedNil];
}

// The singleton cannot be duplicated.
+ (id)allocWithZone:(NSZone *)zone {
    (void)zone;
    return [self sharedNil];
}

- (id)retain {
    return self;
}

- (oneway void)release {
}

- (id)autorelease {
    return self;
}

- (id)copyWithZone:(NSZone *)zone {
    (void)zone;
    return self;
}

- (NSString *)description {
    return @"<nil>";
}

- (BOOL)isEqual:(id)other {
    return !other || [other isKindOfClass:[self class]];
}

- (NSUInteger)hash {
    return 0;
}

- (void)encodeWithCoder:(NSCoder *)coder {
    (void)coder;
}

// An archive always decodes to the shared instance.
- (id)initWithCoder:(NSCoder *)coder {
    (void)coder;
    if (self != ZNNilObject)
        [self release];
    return [ZNNil sharedNil];
}

@end
