// The per-bundle cache of library directories, held in extra variables of
// the bundle under the language name.
#import "bundles/ZNBundleScan.h"

#import <Foundation/Foundation.h>

#include <KelCore/ZNVars.h>

id ZNBundleCache_Get(NSBundle *bundle, NSString *language) {
    if (!bundle || !language)
        return nil;
    return ZNXVar_Lookup(bundle, nullptr, language);
}

void ZNBundleCache_Set(NSBundle *bundle, NSString *language, id value) {
    if (!bundle || !language || !value)
        return;
    ZNXVar_Set(bundle, nullptr, value, language);
}
