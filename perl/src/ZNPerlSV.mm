// ZNPerlSV: the value class's life cycle; the Perl side holds the reference.
#import <KelPerl/ZNPerlSV.h>

#import <Foundation/Foundation.h>

#include "KelPerlSVRefs.h"

#include <KelCore/ZNLog.h>

@implementation ZNPerlSV

+ (void)initialize {
    if (self == [ZNPerlSV class])
        [self addValueType:@"perlS" signature:@"^{?=^vII^v}"];
}

- (BOOL)isValidValueType:(NSString *)name {
    return [name isEqualToString:@"perlS"] || [super isValidValueType:name];
}

- (id)initWithPerlSValue:(struct sv *)value {
    if (_sv) {
        ZNLogFunction("ZNPerlSV initialised twice");
        return self;
    }
    self = [super init];
    if (self)
        _sv = static_cast<struct sv *>(KelPerlSV_Hold(value, &_interp));
    return self;
}

+ (id)valueWithPerlSValue:(struct sv *)value {
    return [[[self alloc] initWithPerlSValue:value] autorelease];
}

- (struct sv *)perlSValue {
    return _sv;
}

- (void)dealloc {
    KelPerlSV_Drop(_sv, _interp);
    _sv = nullptr;
    [super dealloc];
}

@end
