// The per-bundle cache of library directories, a side table keyed by the
// bundle object.
#import "ZNBundleScan.h"

#import <Foundation/Foundation.h>

#include <unordered_map>

namespace {
// bundle -> (language -> directory or ZNNilObject); both retained for good.
std::unordered_map<NSBundle *, NSMutableDictionary *> &table() {
    static auto *t = new std::unordered_map<NSBundle *, NSMutableDictionary *>;
    return *t;
}
} // namespace

id ZNBundleCache_Get(NSBundle *bundle, NSString *language) {
    if (!bundle || !language)
        return nil;
    auto found = table().find(bundle);
    return found == table().end() ? nil : [found->second objectForKey:language];
}

void ZNBundleCache_Set(NSBundle *bundle, NSString *language, id value) {
    if (!bundle || !language || !value)
        return;
    NSMutableDictionary *&entry = table()[bundle];
    if (!entry) {
        [bundle retain];
        entry = [[NSMutableDictionary alloc] init];
    }
    [entry setObject:value forKey:language];
}
