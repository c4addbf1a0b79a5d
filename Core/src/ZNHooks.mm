// Least behaviour of the hooks still open.
#import <Foundation/Foundation.h>

#include "ZNHooks.h"

extern "C" void ZNHook_VendObject(id object, id key) {
    (void)object;
    [NSException raise:NSGenericException
                format:@"cannot vend %@: this process has no receptionist", key];
}
