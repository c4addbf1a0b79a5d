// A plain string serves where an interpreter value is expected.
#import <Foundation/Foundation.h>

#include <KelCore/ZNValue.h>

@implementation NSString (ZNStringValue)

- (NSString *)representation {
    return self;
}

- (id)objectValueWithFlags:(unsigned int)flags {
    (void)flags;
    return self;
}

- (id)objectValue {
    return self;
}

- (id)initForString:(NSString *)string {
    return [self initWithString:string];
}

+ (id)valueForString:(NSString *)string {
    return [self stringWithString:string];
}

// A string value is never made from an object.
- (id)initForObject:(id)object flags:(unsigned int)flags {
    (void)object, (void)flags;
    [self release];
    return nil;
}

+ (id)valueForObject:(id)object flags:(unsigned int)flags {
    (void)object, (void)flags;
    return nil;
}

@end
