// KelDocFixture: the documented fixture class of the text inspectors.
#import "../PrivateHeaders/KelDocFixtureBase.h"
#import "KelDocProto.h"

@interface KelDocFixture : KelDocFixtureBase <KelDocProto>
- (int)kelDocAnswer;
@end

Protocol *KelDocFixture_Protocol(void);
