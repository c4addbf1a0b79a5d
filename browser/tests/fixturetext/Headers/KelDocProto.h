// KelDocProto: the documented fixture protocol.
#import <Foundation/NSObject.h>

@protocol KelDocProto
- (int)kelDocAnswer;
@end
