#import "KelPyVarFixtures.h"

#include <KelCore/ZNId.h>

@implementation KPFxBase
@end

@implementation KPFxHolder
@end

@implementation KPFxBound
@end

const char *KPFx_NewHolder(void) {
    KPFxHolder *holder = [KPFxHolder new];
    holder->baseCount = 7;
    holder->i = 42;
    ZNId_Register(holder);
    return ZNId_Name(holder);
}

void KPFx_Release(const char *name) { [ZNId_Parse(name) release]; }
