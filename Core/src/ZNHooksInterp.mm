// Publication of interpreters: through the process's receptionist.
#import <Foundation/Foundation.h>

#include "ZNHooks.h"

#import <KelCore/ZNReceptionist.h>

extern "C" void ZNHook_VendObject(id object, id key) {
    [[ZNReceptionist sharedReceptionist] setObject:object forKey:key];
}
