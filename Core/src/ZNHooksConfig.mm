// The library root and class autoload: the hooks and start-up step of this unit.
#include "ZNHooks.h"
#include "ZNInitSteps.h"

#include <KelCore/KelCore.h>

#import <Foundation/Foundation.h>

#include <string.h>

extern "C" char *ZNHook_LibraryPath(const char *relativePath) {
    NSAutoreleasePool *pool = [NSAutoreleasePool new];
    NSString *path = ZNConfig_GetLibraryPath4(relativePath, Nil);
    char *copy = path ? strdup([path fileSystemRepresentation]) : nullptr;
    [pool release];
    return copy;
}
