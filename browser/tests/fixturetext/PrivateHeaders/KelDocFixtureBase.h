// KelDocFixtureBase: the private base of the documented fixture.
#import <Foundation/NSObject.h>

@interface KelDocFixtureBase : NSObject
@end
