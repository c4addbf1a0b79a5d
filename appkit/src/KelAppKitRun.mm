// Bringing up an application with its nib.
#include "KelAppKitPrivate.h"

#include <KelCore/ZNLog.h>

#include <objc/runtime.h>

namespace {
bool isApplicationClass(Class cls, Class application) {
    for (Class c = cls; c; c = class_getSuperclass(c))
        if (c == application)
            return true;
    return false;
}
} // namespace

void KelAppKit_Run(NSString *nibName, NSString *className) {
    if (!nibName)
        nibName = @"ZNApplication";
    Class znApplication = objc_lookUpClass("ZNApplication");
    Class nsApplication = objc_lookUpClass("NSApplication");
    if (!znApplication || !nsApplication)
        [NSException raise:NSGenericException format:@"AppKit not loaded"];

    Class appClass = znApplication;
    if (className) {
        appClass = NSClassFromString(className);
        if (!appClass)
            [NSException raise:NSGenericException format:@"no class %@", className];
        if (class_isMetaClass(appClass) || !isApplicationClass(appClass, nsApplication))
            [NSException raise:NSGenericException
                        format:@"class %@ is not a subclass of NSApplication", className];
    }

    id *variable = static_cast<id *>(ZNKelSys_AppVariable());
    ZNAssert(variable != nullptr);
    if (!variable)
        variable = &NSApp;

    if (!*variable) {
        bool loaded;
        {
            ZNPoolScope pool;
            id application = [(id)appClass sharedApplication];
            loaded = KelAppKit_LoadApplicationNib(nibName, application);
        }
        if (!loaded)
            [NSException raise:NSGenericException format:@"could not load nib %@", nibName];
    }
    NSApplication *application = *variable;
    if (![application isRunning]) {
        KelAppKit_TakeTestName();
        [application run];
    }
}
