// Extra variables as messages to any NSObject.
#import <Foundation/Foundation.h>

#include <KelCore/ZNVars.h>

@implementation NSObject (ZNXVarKeyValueCoding)

- (id)valueForXVar:(id)key {
    return ZNXVar_Get(self, _cmd, key);
}

// "takek" is the selector's spelling, kept for the scripts that send it.
- (void)takekValue:(id)value forXVar:(id)key {
    ZNXVar_SetOrNil(self, _cmd, value, key);
}

- (BOOL)hasXVar:(id)key {
    return ZNXVar_Has(self, _cmd, key);
}

@end
