// A framework of fixture classes with neighbour lists of their own.
#import <Foundation/Foundation.h>

extern "C" __attribute__((visibility("default"))) int kel_fixture_kit_function(int x) {
    return x + 1;
}

@interface KelNeighborFixture : NSObject {
  @public
    id buddy;
}
- (id)buddy;
- (id)other;
- (int)count;
- (id)raises;
@end
@implementation KelNeighborFixture
- (id)buddy {
    return buddy;
}
- (id)other {
    return @"other";
}
- (int)count {
    return 3;
}
- (id)raises {
    [NSException raise:NSGenericException format:@"neighbour raised"];
    return nil;
}
+ (id)kitName {
    return @"kit";
}
@end
@interface KelNeighborFixtureChild : KelNeighborFixture
@end
@implementation KelNeighborFixtureChild
@end
@interface KelBrokenNeighborFixture : NSObject
@end
@implementation KelBrokenNeighborFixture
@end
