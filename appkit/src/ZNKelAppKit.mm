// The framework object.  The system's menu itself comes with the framework
// menu; until then it is an empty menu.
#include "KelAppKitPrivate.h"

@implementation ZNKelAppKit

+ (void)initialize {
    KelAppKit_Init();
}

+ (id)sharedKelAppKit {
    static ZNKelAppKit *shared = nil;
    if (!shared) {
        ZNUnregisteredScope unregistered;
        shared = [[ZNKelAppKit alloc] init];
    }
    return shared;
}

+ (void)runApplication:(NSString *)name {
    KelAppKit_Run(name, name);
}

- (NSMenu *)vantorMenu {
    static NSMenu *menu = nil;
    if (!menu) {
        ZNUnregisteredScope unregistered;
        menu = [[NSMenu alloc] initWithTitle:@"Vantor"];
    }
    return menu;
}

- (void)populateScriptMenu {
}

@end
