#import <KelCore/ZNObject.h>

@implementation ZNObject
@end
