// Classes whose documentation and headers the fixture framework brings:
// the class's page is an RTFD folder, its superclass's a class-cluster RTF
// page, the protocol's a page of its own.
#import <Foundation/Foundation.h>

#import "Headers/KelDocFixture.h"
#import "PrivateHeaders/KelDocFixtureBase.h"

@implementation KelDocFixtureBase
@end

@implementation KelDocFixture
- (int)kelDocAnswer {
    return 42;
}
@end

// The protocol object is made by the compiler only where it is used.
Protocol *KelDocFixture_Protocol(void) { return @protocol(KelDocProto); }
