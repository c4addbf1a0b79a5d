// The application class that brings the system in when it has launched.
#include "KelAppKitPrivate.h"

@implementation ZNApplication

- (void)finishLaunching {
    [super finishLaunching];
    [self initVantorStuff];
}

@end
